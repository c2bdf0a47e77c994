# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): every time stamp
# in the package is the time of the last commit, given to cpack as
# SOURCE_DATE_EPOCH, so that the same commit gives the same bytes whenever it
# is packed. One set by a distribution's build is kept. Without a repository
# (a source archive) the changelog's modification time stands in.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(_epoch "")
if(CPACK_CIJFERMENGER_GIT)
  # safe.directory: a tree owned by another user is still only read.
  execute_process(COMMAND "${CPACK_CIJFERMENGER_GIT}" -c safe.directory=* log -1 --format=%ct
                  WORKING_DIRECTORY "${CPACK_CIJFERMENGER_SOURCE_DIR}"
                  RESULT_VARIABLE _status OUTPUT_VARIABLE _epoch ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _status EQUAL 0)
    set(_epoch "")
  endif()
endif()
if(NOT _epoch MATCHES "^[0-9]+$")
  file(TIMESTAMP "${CPACK_CIJFERMENGER_SOURCE_DIR}/CHANGELOG" _epoch "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
