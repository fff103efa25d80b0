# SPDX-License-Identifier: MIT
# Run as the install's last step but one. `cmake --install` keeps its
# manifest in the build folder, where the next install from that folder, into
# another prefix or a package's staging tree, writes over it; so the record of
# what went into a prefix is kept in the prefix itself, as a script that
# removes exactly that: the files, then each folder the install made, once it
# is empty again. A second install into the same prefix keeps what the first
# recorded, so the folders the first made still go. A staged install (DESTDIR)
# is a package's, which its package manager removes; it gets no record.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(script "${CMAKE_INSTALL_PREFIX}/${zendrith_record_folder}/uninstall.sh")

# Single-quoted for sh, whatever the path holds.
function(quoted path variable)
  string(REPLACE "'" "'\\''" path "${path}")
  set(${variable} "'${path}'" PARENT_SCOPE)
endfunction()

set(removals)
set(folders)
if(EXISTS "${script}")
  file(STRINGS "${script}" removals REGEX "^(rm -f --|remove) ")
  # A record of an earlier release's form.
  list(TRANSFORM removals REPLACE "^rm -f -- " "remove ")
  file(STRINGS "${script}" folders REGEX "^rmdir -- ")
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES ITEMS "${script}")
  quoted("${file}" file)
  list(APPEND removals "remove ${file}")
endforeach()
foreach(folder IN LISTS zendrith_made_folders)
  quoted("${folder}" folder)
  list(APPEND folders "rmdir -- ${folder} 2>/dev/null || :")
endforeach()
list(REMOVE_DUPLICATES removals)
list(REMOVE_DUPLICATES folders)
# A folder's line sorts after every line of the folders within it, the
# quote that ends its name coming before the slash that goes on into them.
list(SORT folders ORDER DESCENDING)
list(JOIN removals "\n" removals)
list(JOIN folders "\n" folders)
file(WRITE "${script}" "#!/bin/sh
# SPDX-License-Identifier: MIT
# Removes what cmake --install put into ${CMAKE_INSTALL_PREFIX} for Zendrith,
# and the folders it made there, those that are empty again; nothing else.
removed=0
remove() {
  if [ -e \"$1\" ] || [ -L \"$1\" ]; then rm -f -- \"$1\" && removed=$((removed + 1)); fi
}
${removals}
${folders}
echo \"removed $removed files\"
")
file(CHMOD "${script}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Recorded: ${script}, which removes this install again")
