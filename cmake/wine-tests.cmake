# Tests of the Windows build under Wine, with one Wine server kept alive for
# the whole ctest run: a program then starts in about 60 ms instead of 1-3 s.
#
#   include(cmake/wine-tests.cmake)
#   wine_tests_require_server(test...)                   # tests that start Windows programs
#   wine_gtest_discover_tests(my_gtest_exe [gtest_discover_tests options])
#
# The ctest fixture ${WINE_TESTS_FIXTURE} has a set-up test (wine_server_start:
# makes the build's Wine prefix if missing, starts the server and Wine's
# helper processes detached from ctest) and a clean-up test (wine_server_stop:
# ends them and fails if a server is left). ctest runs them around any
# selection of tests that needs Wine, also with -R or -j.
#
# The build makes the Wine prefix once (target wine_prefix, 15-20 s), so that
# no test program run at build time (gtest_discover_tests) or by ctest pays
# for it inside its own time-out.
#
# WINE_TESTS_RUNNER and WINE_TESTS_PREFIX name scripts/wine-run and the
# build's Wine prefix, for tests that start Windows programs by other means
# (wine-run takes the prefix from WINEPREFIX).
#
# In a build that is not cross-compiled through scripts/wine-run, the
# functions add plain tests and no fixture.
#
# With CIJFERMENGER_WINE_AT_TEST_TIME=ON nothing runs under Wine at build
# time, and each unit program is one test that runs all its cases in one Wine
# start: for a build whose tests run elsewhere than it was built, where a Wine
# start is dear (the 32-bit build in the emulated machine of scripts/x86-vm,
# where a start costs seconds, not milliseconds). The server fixture makes
# the Wine prefix when the tests start.
#
# With CIJFERMENGER_WINE_TESTS=OFF nothing runs under Wine, at build time or
# in ctest: for a machine where Wine cannot run the build's programs at all
# (the 32-bit build where the kernel runs no 32-bit programs, outside the
# emulated machine). The test programs are
# still built, but not listed (no gtest_discover_tests, no Wine prefix), and
# the tests that need the Wine server are disabled: ctest shows them as not
# run, and runs what needs no Wine (the package checks).
include_guard(GLOBAL)
include(GoogleTest)

option(CIJFERMENGER_WINE_TESTS
       "Run the Windows build's test programs under Wine (at build time to list their tests, and in ctest)" ON)
option(CIJFERMENGER_WINE_AT_TEST_TIME
       "Run nothing under Wine at build time: each unit program is one test, the prefix is made when the tests start" OFF)

# The fixture's name, for gtest_discover_tests(... PROPERTIES FIXTURES_REQUIRED ...);
# the functions below call it so (set_property(TEST) works on the tests of the
# calling folder only, so call them where the tests are made).
set(WINE_TESTS_FIXTURE wine_server)

set(_wine_tests_enabled FALSE)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _wine_tests_runner)
  get_filename_component(_wine_tests_runner_name "${_wine_tests_runner}" NAME)
  if(_wine_tests_runner_name STREQUAL "wine-run")
    set(_wine_tests_enabled TRUE)
  endif()
endif()

set(_wine_tests_off FALSE)
if(_wine_tests_enabled AND NOT CIJFERMENGER_WINE_TESTS)
  set(_wine_tests_off TRUE)
  message(STATUS "Windows test programs built, not run: CIJFERMENGER_WINE_TESTS is OFF")
endif()

if(_wine_tests_enabled)
  list(FIND CMAKE_CROSSCOMPILING_EMULATOR --prefix _wine_tests_at)
  if(_wine_tests_at LESS 0)
    message(FATAL_ERROR "wine-tests.cmake: CMAKE_CROSSCOMPILING_EMULATOR names no --prefix")
  endif()
  math(EXPR _wine_tests_at "${_wine_tests_at} + 1")
  list(GET CMAKE_CROSSCOMPILING_EMULATOR ${_wine_tests_at} _wine_tests_prefix)
  set(WINE_TESTS_RUNNER "${_wine_tests_runner}")
  set(WINE_TESTS_PREFIX "${_wine_tests_prefix}")
endif()

set(_wine_at_test_time FALSE)
if(_wine_tests_enabled AND NOT _wine_tests_off AND CIJFERMENGER_WINE_AT_TEST_TIME)
  set(_wine_at_test_time TRUE)
endif()

if(_wine_tests_enabled AND NOT _wine_tests_off AND NOT _wine_at_test_time)
  # scripts/wine-run marks a finished prefix with this file.
  add_custom_command(OUTPUT "${_wine_tests_prefix}/.wine-run-ready"
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --make-prefix
    COMMENT "Making the Wine prefix of the build"
    VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS "${_wine_tests_prefix}/.wine-run-ready")
endif()

if(_wine_tests_enabled AND NOT _wine_tests_off)
  # The emulator with its --prefix: the fixture talks to the same prefix.
  add_test(NAME wine_server_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
  add_test(NAME wine_server_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
  set_tests_properties(wine_server_start PROPERTIES
    FIXTURES_SETUP ${WINE_TESTS_FIXTURE}
    # The first run of a build folder makes the Wine prefix: 15-20 s.
    TIMEOUT 900)
  set_tests_properties(wine_server_stop PROPERTIES
    FIXTURES_CLEANUP ${WINE_TESTS_FIXTURE}
    TIMEOUT 120)
endif()
# Seen by the functions wherever they are called from.
set_property(GLOBAL PROPERTY WINE_TESTS_ENABLED ${_wine_tests_enabled})
set_property(GLOBAL PROPERTY WINE_TESTS_OFF ${_wine_tests_off})
set_property(GLOBAL PROPERTY WINE_AT_TEST_TIME ${_wine_at_test_time})

# Attaches the Wine server to tests made by other means; with the Wine tests
# off, disables them.
function(wine_tests_require_server)
  get_property(enabled GLOBAL PROPERTY WINE_TESTS_ENABLED)
  get_property(wine_off GLOBAL PROPERTY WINE_TESTS_OFF)
  if(wine_off AND ARGN)
    set_property(TEST ${ARGN} PROPERTY DISABLED TRUE)
  elseif(enabled AND ARGN)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED ${WINE_TESTS_FIXTURE})
  endif()
endfunction()

# gtest_discover_tests for a program that runs under Wine: the program is
# built after the Wine prefix, its discovery may take longer (a Wine start
# without the kept-alive server costs 1-3 s, more on a busy machine), and the
# tests it finds need the Wine server. Options are those of
# gtest_discover_tests; a DISCOVERY_TIMEOUT given here wins, and so would a
# FIXTURES_REQUIRED among the PROPERTIES (then name wine_server in it too).
# With the Wine tests off, the program is built and lists no test.
function(wine_gtest_discover_tests target)
  get_property(enabled GLOBAL PROPERTY WINE_TESTS_ENABLED)
  get_property(wine_off GLOBAL PROPERTY WINE_TESTS_OFF)
  if(wine_off)
    # Listing the tests would run the program under Wine after each build.
    return()
  endif()
  if(NOT enabled)
    gtest_discover_tests(${target} ${ARGN})
    return()
  endif()
  get_property(at_test_time GLOBAL PROPERTY WINE_AT_TEST_TIME)
  if(at_test_time)
    # The whole program as one test, under the name the cases' prefix gives.
    cmake_parse_arguments(arg "" "TEST_PREFIX" "PROPERTIES" ${ARGN})
    string(REGEX REPLACE "\\.$" "" name "${arg_TEST_PREFIX}")
    if(name STREQUAL "")
      set(name ${target})
    endif()
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
    # All the cases of a program under one time-out, which was each case's.
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED ${WINE_TESTS_FIXTURE})
    return()
  endif()
  add_dependencies(${target} wine_prefix)
  # The fixture joins the test properties the caller gives, if any.
  set(args ${ARGN})
  list(FIND args PROPERTIES at)
  if(at LESS 0)
    list(APPEND args PROPERTIES FIXTURES_REQUIRED ${WINE_TESTS_FIXTURE})
  else()
    math(EXPR at "${at} + 1")
    list(INSERT args ${at} FIXTURES_REQUIRED ${WINE_TESTS_FIXTURE})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${args})
endfunction()
