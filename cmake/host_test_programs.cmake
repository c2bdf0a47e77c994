# The Linux build's end-to-end and fault test programs, run by a cross build
# against its own programs: the Windows build's under Wine, the AArch64
# build's under qemu-user. The test programs start cijfermenger and
# fault_program through the runner (runner.hpp in tests/support) and check
# their reports with this build's binutils.
#
#   host_test_programs(LABEL windows RUNNER path [ENVIRONMENT VAR=value...]
#                      PROGRAMS name test_program...)
#
# adds the test LABEL_name for each pair, with the label LABEL, and sets
# LABEL_tests in the caller to their names. CIJFERMENGER_HOST_BUILD names the
# Linux build: build it first (scripts/run-tests does).
include_guard(GLOBAL)

set(CIJFERMENGER_HOST_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "The Linux build whose test programs run a cross build's programs")

# A test program none of whose cases could run against this build's programs
# shows as skipped, not passed: its summary ends in a pass of none and the
# list of skips, with no failure behind them. (Brief output would not do:
# it leaves the failures out of the summary, and a run whose every case
# failed or skipped would show as skipped.)
set(every_case_skipped
    "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*\n*$")

# What a Linux build for another processor runs (tests/arm64, tests/i386):
# every end-to-end program and the fault tests.
set(LINUX_HOST_TEST_PROGRAMS
  e2e_dialogue e2e/e2e_dialogue
  e2e_report e2e/e2e_report
  e2e_channels e2e/e2e_channels
  e2e_output_timing e2e/e2e_output_timing
  e2e_terminal e2e/e2e_terminal
  e2e_load e2e/e2e_load
  e2e_system_calls e2e/e2e_system_calls
  faults faults/fault_report_tests)

function(host_test_programs)
  cmake_parse_arguments(arg "" "LABEL;RUNNER" "ENVIRONMENT;PROGRAMS" ${ARGN})
  set(environment
    "CIJFERMENGER_PROGRAM=$<TARGET_FILE:cijfermenger>"
    "CIJFERMENGER_FAULT_PROGRAM=$<TARGET_FILE:fault_program>"
    "CIJFERMENGER_RUNNER=${arg_RUNNER}"
    "CIJFERMENGER_ADDR2LINE=${CMAKE_ADDR2LINE}"
    "CIJFERMENGER_STRIP=${CMAKE_STRIP}"
    "CIJFERMENGER_OBJCOPY=${CMAKE_OBJCOPY}"
    ${arg_ENVIRONMENT})
  set(names)
  while(arg_PROGRAMS)
    list(POP_FRONT arg_PROGRAMS name program)
    add_test(NAME ${arg_LABEL}_${name}
             COMMAND ${CIJFERMENGER_HOST_BUILD}/tests/${program})
    set_tests_properties(${arg_LABEL}_${name} PROPERTIES
      ENVIRONMENT "${environment}" LABELS ${arg_LABEL} TIMEOUT 1200
      SKIP_REGULAR_EXPRESSION "${every_case_skipped}")
    list(APPEND names ${arg_LABEL}_${name})
  endwhile()
  set(${arg_LABEL}_tests ${names} PARENT_SCOPE)
endfunction()
