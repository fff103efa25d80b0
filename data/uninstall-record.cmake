# SPDX-License-Identifier: MIT
# Run as the install's last step but one. `cmake --install` keeps its
# manifest in the build folder, where the next install from that folder, into
# another prefix or a package's staging tree, writes over it; so the record of
# what went into a prefix is kept in the prefix itself, as a script that
# removes exactly that: the files, then each folder the install made, once it
# is empty again. A second install into the same prefix keeps what the first
# recorded, so the folders the first made still go: each of its paths that
# lies in the prefix, read back and quoted anew, never its lines as they are.
# A staged install (DESTDIR) is a package's, which its package manager
# removes; it gets no record.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(script "${CMAKE_INSTALL_PREFIX}/${zendrith_record_folder}/uninstall.sh")

# Single-quoted for sh, whatever the path holds.
function(quoted path variable)
  string(REPLACE "'" "'\\''" path "${path}")
  set(${variable} "'${path}'" PARENT_SCOPE)
endfunction()

# The paths of an old record's lines that start with the words given, each
# in the prefix (a folder's: or the prefix, or above it) once any '..' is
# resolved, and holding none of the
# characters that the install refuses in a prefix.
set(refused ";")
foreach(code RANGE 1 31)
  string(ASCII ${code} character)
  string(APPEND refused "${character}")
endforeach()
string(ASCII 127 character)
string(APPEND refused "${character}")
function(recorded words variable)
  set(paths)
  file(STRINGS "${script}" lines REGEX "^${words} '")
  foreach(line IN LISTS lines)
    if(line MATCHES "^${words} '(.*)'( 2>/dev/null \\|\\| :)?$")
      string(REPLACE "'\\''" "'" path "${CMAKE_MATCH_1}")
      get_filename_component(resolved "${path}" ABSOLUTE)
      string(FIND "${path}" "${CMAKE_INSTALL_PREFIX}/" at)
      # The folders that the first install made include the prefix itself
      # and those above it that it made.
      string(FIND "${CMAKE_INSTALL_PREFIX}/" "${path}/" above)
      if(words STREQUAL "rmdir --" AND above EQUAL 0)
        set(at 0)
      endif()
      if(at EQUAL 0 AND resolved STREQUAL path AND NOT path MATCHES "[${refused}]|\\[|]|\\\\")
        list(APPEND paths "${path}")
      endif()
    endif()
  endforeach()
  set(${variable} "${paths}" PARENT_SCOPE)
endfunction()

set(files)
set(folders)
# A link at the record's place is not followed.
if(EXISTS "${script}" AND NOT IS_SYMLINK "${script}")
  recorded("remove" files)
  # A record of an earlier release's form.
  recorded("rm -f --" earlier)
  list(APPEND files ${earlier})
  recorded("rmdir --" folders)
endif()
set(removals)
foreach(file IN LISTS files CMAKE_INSTALL_MANIFEST_FILES ITEMS "${script}")
  quoted("${file}" file)
  list(APPEND removals "remove ${file}")
endforeach()
set(rmdirs)
foreach(folder IN LISTS folders zendrith_made_folders)
  quoted("${folder}" folder)
  list(APPEND rmdirs "rmdir -- ${folder} 2>/dev/null || :")
endforeach()
list(REMOVE_DUPLICATES removals)
list(REMOVE_DUPLICATES rmdirs)
# A folder's line sorts after every line of the folders within it, the
# quote that ends its name coming before the slash that goes on into them.
list(SORT rmdirs ORDER DESCENDING)
list(JOIN removals "\n" removals)
list(JOIN rmdirs "\n" rmdirs)
# Written whole beside the record, then renamed over it: a reader never
# sees half of it, and a link there is replaced, not followed.
file(REMOVE "${script}.new")
file(WRITE "${script}.new" "#!/bin/sh
# SPDX-License-Identifier: MIT
# Removes what cmake --install put into ${CMAKE_INSTALL_PREFIX} for Zendrith,
# and the folders it made there, those that are empty again; nothing else.
removed=0
remove() {
  if [ -e \"$1\" ] || [ -L \"$1\" ]; then rm -f -- \"$1\" && removed=$((removed + 1)); fi
}
${removals}
${rmdirs}
echo \"removed $removed files\"
")
file(CHMOD "${script}.new" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME "${script}.new" "${script}")
message(STATUS "Recorded: ${script}, which removes this install again")
