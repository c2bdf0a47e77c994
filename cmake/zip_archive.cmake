# CPack post-build script for the ZIP archive. cpack's own archive lists its
# members in the order the file system gives them and records the user and
# group of whoever built it; it is made again here with zip: the members
# sorted by name, no owner and no extra time fields (zip -X), each dated at
# SOURCE_DATE_EPOCH (package_time.cmake) in UTC, the best compression.
find_program(zip zip)
if(NOT zip)
  message(FATAL_ERROR "zip not found: scripts/windows-tools installs it")
endif()

set(top "${CPACK_PACKAGE_FILE_NAME}")
file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
     "${CPACK_TOPLEVEL_DIRECTORY}/${top}/*")
list(SORT members)
if(NOT members)
  message(FATAL_ERROR "nothing staged under ${CPACK_TOPLEVEL_DIRECTORY}/${top}")
endif()

execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" ${members}
                WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "touch of the staged files failed: ${status}")
endif()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${archive}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${zip}" -X -D -9 -q "${archive}" ${members}
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zip failed on ${archive}: ${status}")
  endif()
endforeach()
