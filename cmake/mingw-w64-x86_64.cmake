# Cross build for Windows x64 with MinGW-w64 (POSIX threads), tested under
# 64-bit Wine:
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
#
# Programs of the build run through scripts/wine-run (ctest, custom commands
# with a target as command, gtest_discover_tests), with a Wine prefix inside
# the build folder. scripts/windows-tools installs the compilers and Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
