# GoogleTest for the cross build, compiled from the sources of Debian's
# googletest package with the build's own compiler: the usual targets
#
#   GTest::gtest  GTest::gtest_main  GTest::gmock  GTest::gmock_main
#
#   include(cmake/googletest-cross.cmake)
#   target_link_libraries(my_test PRIVATE GTest::gtest_main)
#
# After the include, find_package(GTest) finds these targets (the
# find_package redirection of CMake 3.24+), so a tests/CMakeLists.txt written
# for the native build works unchanged. On Windows GoogleTest has only its
# simple regular expressions (no [...], no (...|...)) for death tests and
# matchers.
include_guard(GLOBAL)

set(GOOGLETEST_CROSS_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for the target (Debian package googletest)")
if(NOT EXISTS "${GOOGLETEST_CROSS_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${GOOGLETEST_CROSS_SOURCE_DIR} "
                      "(apt-get install googletest)")
endif()

# A library for the tests, not part of what is installed; static, so that the
# test programs need no DLL of their own under Wine.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(_googletest_shared ${BUILD_SHARED_LIBS})
set(BUILD_SHARED_LIBS OFF)
add_subdirectory("${GOOGLETEST_CROSS_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                 EXCLUDE_FROM_ALL SYSTEM)
set(BUILD_SHARED_LIBS ${_googletest_shared})
get_directory_property(_googletest_version DIRECTORY "${GOOGLETEST_CROSS_SOURCE_DIR}"
                       DEFINITION GOOGLETEST_VERSION)

# Without debug information, as the system's package on the host: the tests
# that read their own program's look at the project's code, not GoogleTest's.
foreach(_googletest_target gtest gtest_main gmock gmock_main)
  target_compile_options(${_googletest_target} PRIVATE -g0)
endforeach()

foreach(_googletest_target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_googletest_target})
    message(FATAL_ERROR "GoogleTest in ${GOOGLETEST_CROSS_SOURCE_DIR} made no "
                        "GTest::${_googletest_target}")
  endif()
endforeach()

# find_package(GTest) and find_package(GTest CONFIG) both land here.
file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake" [=[
# Written by googletest-cross.cmake: GoogleTest is built inside this build.
if(NOT TARGET GTest::GTest)
  add_library(GTest::GTest INTERFACE IMPORTED)
  target_link_libraries(GTest::GTest INTERFACE GTest::gtest)
endif()
if(NOT TARGET GTest::Main)
  add_library(GTest::Main INTERFACE IMPORTED)
  target_link_libraries(GTest::Main INTERFACE GTest::gtest_main)
endif()
set(GTEST_FOUND TRUE)
set(GTEST_LIBRARIES GTest::gtest)
set(GTEST_MAIN_LIBRARIES GTest::gtest_main)
set(GTEST_BOTH_LIBRARIES GTest::gtest GTest::gtest_main)
]=])
file(WRITE "${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config-version.cmake"
     "set(PACKAGE_VERSION \"${_googletest_version}\")\n"
     "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
     "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
     "else()\n"
     "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
     "  if(PACKAGE_FIND_VERSION STREQUAL PACKAGE_VERSION)\n"
     "    set(PACKAGE_VERSION_EXACT TRUE)\n"
     "  endif()\n"
     "endif()\n")
