# SPDX-License-Identifier: MIT
# Read by CPack before each package it makes. For the release tarball
# (package_source) it lays out, in a folder of the build tree, exactly the
# files of the release: those git tracks in a checkout, or, in an unpacked
# release with no git, every file of the tree but those of build folders.
# CPack packs that folder alone, so no build tree, no .git and nothing made
# from the sources goes in, wherever the build folder is.
if(NOT CPACK_INSTALLED_DIRECTORIES) # a binary package
  return()
endif()
set(source ${CPACK_ZENDRITH_SOURCE_DIR})
set(tree ${CPACK_ZENDRITH_RELEASE_TREE})
file(REMOVE_RECURSE ${tree})

find_program(git git)
set(top "")
if(git)
  execute_process(COMMAND ${git} -C ${source} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(top STREQUAL source)
  execute_process(COMMAND ${git} -C ${source} ls-files
    OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" files "${files}")
else()
  file(GLOB_RECURSE caches RELATIVE ${source} ${source}/CMakeCache.txt ${source}/*/CMakeCache.txt)
  set(builds)
  foreach(cache ${caches})
    get_filename_component(folder ${cache} DIRECTORY)
    list(APPEND builds "${folder}/")
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${source} ${source}/*)
  list(FILTER files EXCLUDE REGEX "^\\.git/")
  foreach(build ${builds})
    string(LENGTH "${build}" length)
    foreach(file ${files})
      string(SUBSTRING "${file}" 0 ${length} start)
      if(start STREQUAL build OR build STREQUAL "/")
        list(REMOVE_ITEM files "${file}")
      endif()
    endforeach()
  endforeach()
endif()

foreach(file ${files})
  get_filename_component(folder ${file} DIRECTORY)
  file(COPY ${source}/${file} DESTINATION ${tree}/${folder})
endforeach()
