# The Debian source package (debian/) built as Debian builds it: the sources
# the repository would hold (tracked files and new ones it does not ignore)
# copied into a scratch folder, `dpkg-buildpackage -us -uc -b` there, with
# DEB_BUILD_MAINT_OPTIONS as given (optimize=+lto, say). It must make one
# package, no -dbgsym beside it, that passes deb_checks.cmake, and whose
# program, stopped by a word at its first prompt, names the read statement
# in main and the start-up routine's call of main, and then an empty line.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -DLICENSE=... [-DMAINT_OPTIONS=...] -P check_debian_source.cmake

include(${CMAKE_CURRENT_LIST_DIR}/deb_checks.cmake)
find_program(GIT git)
find_program(DPKG_BUILDPACKAGE dpkg-buildpackage)
find_program(DH dh)
if(NOT GIT OR NOT DPKG_BUILDPACKAGE OR NOT DH)
  message(FATAL_ERROR "git, dpkg-buildpackage or dh missing: scripts/ensure-packages git dpkg-dev debhelper")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
set(tree "${SCRATCH}/cijfermenger")
file(MAKE_DIRECTORY "${tree}")

# safe.directory: a tree owned by another user is still only read.
execute_process(COMMAND "${GIT}" -c safe.directory=* ls-files --cached --others --exclude-standard
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE listed)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git ls-files in ${SOURCE_DIR} failed: ${status}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")
set(files "")
foreach(file IN LISTS listed)
  # A tracked file deleted in the working tree is not there to copy.
  if(EXISTS "${SOURCE_DIR}/${file}")
    string(APPEND files "${file}\n")
  endif()
endforeach()
file(WRITE "${SCRATCH}/files" "${files}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${SCRATCH}/sources.tar" --files-from=${SCRATCH}/files
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE packed)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${SCRATCH}/sources.tar"
                WORKING_DIRECTORY "${tree}" RESULT_VARIABLE unpacked)
if(NOT packed EQUAL 0 OR NOT unpacked EQUAL 0 OR NOT EXISTS "${tree}/debian/rules")
  message(FATAL_ERROR "copying the sources into ${tree} failed (${packed}, ${unpacked})")
endif()

# The build's own options only: none of the caller's.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DEB_BUILD_OPTIONS --unset=MAKEFLAGS
                        "DEB_BUILD_MAINT_OPTIONS=${MAINT_OPTIONS}"
                        "${DPKG_BUILDPACKAGE}" -us -uc -b
                WORKING_DIRECTORY "${tree}" RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-buildpackage failed (${status}):\n${log}")
endif()

# A -dbgsym package beside it counts too (a .deb here, a .ddeb in some releases).
file(GLOB debs "${SCRATCH}/*.deb" "${SCRATCH}/*.ddeb")
list(LENGTH debs count)
if(NOT count EQUAL 1 OR NOT debs MATCHES "/cijfermenger_[^/]*\\.deb$")
  message(FATAL_ERROR "dpkg-buildpackage made ${count} packages, not cijfermenger alone: ${debs}")
endif()
check_deb_package("${debs}" "${SCRATCH}" "${LICENSE}")

# The source lines the report must name: the first read statement of main,
# and the start-up routine's call of main.
function(line_of source text out)
  file(STRINGS "${tree}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(FIND "${line}" "${text}" at)
    if(NOT at EQUAL -1)
      set(${out} ${number} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no line with \"${text}\" in ${source}")
endfunction()
line_of(scrambler/Cijfermenger.cpp "read_sint(" read_line)
line_of(console/startup.cpp "program::main();" start_line)

file(WRITE "${SCRATCH}/abc" "abc\n")
execute_process(COMMAND "${SCRATCH}/tree/usr/games/cijfermenger" INPUT_FILE "${SCRATCH}/abc"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(address "\\$[0-9A-F]+")
set(report "Runtime error 106 at ${address}\r?\n"
           "  ${address}  main,  line ${read_line} of scrambler/Cijfermenger\\.cpp\r?\n"
           "  ${address}  start_program,  line ${start_line} of console/startup\\.cpp\r?\n\r?\n$")
string(CONCAT report ${report})
if(NOT status EQUAL 106 OR NOT output MATCHES "${report}" OR NOT errors STREQUAL "")
  message(FATAL_ERROR "the installed program, given \"abc\", did not stop with a report naming line "
                      "${read_line} of scrambler/Cijfermenger.cpp and line ${start_line} of "
                      "console/startup.cpp (exit status ${status}):\n${output}${errors}")
endif()
message(STATUS "the installed program's report:\n${output}")
file(REMOVE_RECURSE "${SCRATCH}")
