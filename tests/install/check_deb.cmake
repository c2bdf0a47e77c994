# cpack -G DEB of this build into a scratch folder, then what Debian asks of
# the package: lintian with no error and no warning (an override only with
# its reason), a changelog whose newest entry is the package's version, and the
# licence of LICENSE in the copyright file.
#
# With -DARCHITECTURE=..., the package's Architecture field must be that.
#
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DCPACK=... -DLICENSE=... [-DARCHITECTURE=...] -P check_deb.cmake

find_program(LINTIAN lintian)
find_program(DPKG_DEB dpkg-deb)
if(NOT LINTIAN OR NOT DPKG_DEB)
  message(FATAL_ERROR "lintian or dpkg-deb missing: scripts/ensure-packages lintian dpkg-dev")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../support/cpack_scratch.cmake)
cpack_into_scratch(DEB)
file(GLOB deb "${SCRATCH}/*.deb")
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .deb files: ${deb}")
endif()

if(ARCHITECTURE)
  execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Architecture OUTPUT_VARIABLE architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT architecture STREQUAL ARCHITECTURE)
    message(FATAL_ERROR "the package is for \"${architecture}\", not ${ARCHITECTURE}")
  endif()
endif()

# Every tag of level info and up is shown; errors and warnings fail.
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --display-level ">=info" "${deb}"
                RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE lintian_errors)
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" bad "${tags}")
if(NOT status EQUAL 0 OR bad)
  message(FATAL_ERROR "lintian (${status}):\n${tags}${lintian_errors}")
endif()
message(STATUS "lintian:\n${tags}")

file(MAKE_DIRECTORY "${SCRATCH}/tree")
execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${SCRATCH}/tree" RESULT_VARIABLE status)
execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(doc "${SCRATCH}/tree/usr/share/doc/cijfermenger")
if(NOT status EQUAL 0 OR NOT EXISTS "${doc}/changelog.gz" OR NOT EXISTS "${doc}/copyright")
  message(FATAL_ERROR "no changelog.gz or copyright in ${doc} (dpkg-deb -x: ${status})")
endif()

# Each override has its reason on the comment line above it.
file(STRINGS "${SCRATCH}/tree/usr/share/lintian/overrides/cijfermenger" overrides)
set(previous "")
foreach(line IN LISTS overrides)
  if(NOT line MATCHES "^#" AND NOT previous MATCHES "^# .")
    message(FATAL_ERROR "a lintian override without its reason above it: ${line}")
  endif()
  set(previous "${line}")
endforeach()

execute_process(COMMAND gzip -dc "${doc}/changelog.gz" OUTPUT_VARIABLE changelog)
string(REGEX MATCH "^[^\n]*" newest "${changelog}")
if(NOT newest MATCHES "^cijfermenger \\(([^)]+)\\) " OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "the changelog's newest entry, \"${newest}\", is not version ${version}")
endif()

# Each line of the licence, from its copyright line on, is in the copyright
# file: the holder as its Copyright field, the text indented by one blank.
file(READ "${doc}/copyright" copyright)
file(STRINGS "${LICENSE}" lines)
set(missing "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  elseif(line MATCHES "^Copyright \\(c\\) (.*)")
    set(line "Copyright: ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Permission" OR started)
    set(started TRUE)
    set(line " ${line}")
  else()
    continue()
  endif()
  string(FIND "${copyright}" "\n${line}\n" at)
  if(at EQUAL -1)
    string(APPEND missing "\n  ${line}")
  endif()
endforeach()
if(NOT started OR missing)
  message(FATAL_ERROR "the copyright file lacks lines of LICENSE:${missing}\n${copyright}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
