# What Debian asks of a .deb of the program, for the package checks run with
# cmake -P, whichever way the package was made (cpack, dpkg-buildpackage):
# lintian with no error, no warning and no hardening tag (an override only
# with its reason), the program built with a stack protector, a changelog
# whose newest entry is the package's version, and the licence of LICENSE in
# the copyright file. The package is unpacked into <scratch>/tree.
#
#   include(deb_checks.cmake)
#   check_deb_package(<deb> <scratch> <LICENSE file>)

find_program(LINTIAN lintian)
find_program(DPKG_DEB dpkg-deb)
find_program(READELF readelf)
if(NOT LINTIAN OR NOT DPKG_DEB OR NOT READELF)
  message(FATAL_ERROR "lintian, dpkg-deb or readelf missing: scripts/ensure-packages lintian dpkg-dev binutils")
endif()

function(check_deb_package deb scratch licence)
  # Every tag of level info and up is shown; errors and warnings fail, and so
  # does any tag of the hardening check (relro, bind-now, fortify, PIE), at
  # any level.
  execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --display-level ">=info" "${deb}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE lintian_errors)
  string(REGEX MATCHALL "(^|\n)([EW]: |[A-Z]: [^\n]* hardening-)[^\n]*" bad "${tags}")
  if(NOT status EQUAL 0 OR bad)
    message(FATAL_ERROR "lintian (${status}):\n${tags}${lintian_errors}")
  endif()
  message(STATUS "lintian:\n${tags}")

  set(tree "${scratch}/tree")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${tree}" RESULT_VARIABLE status)
  execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Version OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(doc "${tree}/usr/share/doc/cijfermenger")
  if(NOT status EQUAL 0 OR NOT EXISTS "${doc}/changelog.gz" OR NOT EXISTS "${doc}/copyright")
    message(FATAL_ERROR "no changelog.gz or copyright in ${doc} (dpkg-deb -x: ${status})")
  endif()

  # lintian has no tag for a missing stack protector: the canary's check
  # fails through the C library's __stack_chk_fail.
  execute_process(COMMAND "${READELF}" --dyn-syms -W "${tree}/usr/games/cijfermenger"
                  RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
  if(NOT status EQUAL 0 OR NOT symbols MATCHES " UND __stack_chk_fail")
    message(FATAL_ERROR "the program calls no __stack_chk_fail: built without a stack protector "
                        "(readelf: ${status})")
  endif()

  # Each override has its reason on the comment line above it.
  file(STRINGS "${tree}/usr/share/lintian/overrides/cijfermenger" overrides)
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
  file(STRINGS "${licence}" lines)
  set(missing "")
  set(started FALSE)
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
endfunction()
