# A variant of the Linux build, made as a packager makes it (another
# compiler, link-time optimisation, a distribution's flags): its
# cijfermenger and fault_program alone, which the Linux build's own test
# programs run, as they run the cross builds' (cmake/host_test_programs.cmake):
# the report, the faults and the dialogue. CIJFERMENGER_VARIANT names the
# variant and labels its tests; scripts/build-matrix makes each variant.
include_guard(GLOBAL)

if(CIJFERMENGER_TESTS)
  message(FATAL_ERROR "A variant build runs the test programs of ${CIJFERMENGER_HOST_BUILD}: "
                      "configure it with -DCIJFERMENGER_TESTS=OFF")
endif()

enable_testing()
add_subdirectory(tests/faults)
include(${PROJECT_SOURCE_DIR}/cmake/host_test_programs.cmake)
# The tests look the report's addresses up, and make copies of the program
# without its debug information, with the Linux build's own tools: the
# variant's (LLVM's, beside clang) would be what is judged, not the program.
load_cache(${CIJFERMENGER_HOST_BUILD} READ_WITH_PREFIX host_ CMAKE_ADDR2LINE CMAKE_STRIP CMAKE_OBJCOPY)
host_test_programs(LABEL ${CIJFERMENGER_VARIANT} RUNNER ""
  ENVIRONMENT "CIJFERMENGER_ADDR2LINE=${host_CMAKE_ADDR2LINE}" "CIJFERMENGER_STRIP=${host_CMAKE_STRIP}"
              "CIJFERMENGER_OBJCOPY=${host_CMAKE_OBJCOPY}"
  PROGRAMS e2e_report e2e/e2e_report
           e2e_dialogue e2e/e2e_dialogue
           faults faults/fault_report_tests)
