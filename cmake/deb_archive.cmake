# CPack post-build script for the Debian package. cpack gives the three
# members of the .deb (an ar archive) the modes of the files it wrote, which
# follow the umask of whoever built it; ar makes the archive again in its
# deterministic mode: the same members in the same order, each with mode 644,
# owner 0 and time 0.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/deb_archive")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${CPACK_CIJFERMENGER_AR}" t "${deb}" WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE listed OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND "${CPACK_CIJFERMENGER_AR}" x "${deb}" WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE unpacked)
  string(REPLACE "\n" ";" members "${members}")
  if(NOT listed EQUAL 0 OR NOT unpacked EQUAL 0 OR NOT members MATCHES "^debian-binary;")
    message(FATAL_ERROR "${deb} does not unpack with ${CPACK_CIJFERMENGER_AR}: ${members}")
  endif()
  file(REMOVE "${deb}")
  execute_process(COMMAND "${CPACK_CIJFERMENGER_AR}" rcD "${deb}" ${members} WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_CIJFERMENGER_AR} could not make ${deb} again: ${status}")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
