# SPDX-License-Identifier: MIT
# Run by CPack between its install into the staging folder and the packing.
# CPack makes the staging prefix (usr/) itself, before the install runs, with
# the packager's umask. Every folder of the staging tree is the package's
# own, so each is opened to all, as Debian's packages have them.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
