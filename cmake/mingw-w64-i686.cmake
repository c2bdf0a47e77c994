# Cross build for Windows on 32-bit x86 with MinGW-w64 (POSIX threads), tested under
# 32-bit Wine (Wine's loader wine, beside wine64):
#
#   cmake -S . -B build-windows-i686 --toolchain cmake/mingw-w64-i686.cmake
#
# Programs of the build run through scripts/wine-run (ctest, custom commands
# with a target as command, gtest_discover_tests), with a Wine prefix inside
# the build folder. scripts/windows-tools installs the compilers and Wine.
# Wine's 32-bit loader is a 32-bit Linux program: where the kernel runs none,
# configure with -DCIJFERMENGER_WINE_TESTS=OFF (cmake/wine-tests.cmake), and
# nothing runs under Wine, at build time or in ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_TRIPLET i686-w64-mingw32)

# The POSIX-threads flavour: std::thread and friends work. Debian installs the
# compilers as <triplet>-gcc-posix; other systems may have them plain.
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLET}-gcc-posix ${MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-posix ${MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${MINGW_TRIPLET}-gcc-ar-posix ${MINGW_TRIPLET}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${MINGW_TRIPLET}-gcc-ranlib-posix ${MINGW_TRIPLET}-ranlib REQUIRED)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time libraries (libgcc, libstdc++, winpthread) linked
# in: the .exe then needs only the DLLs every Windows has (KERNEL32, msvcrt),
# under Wine as on a Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every program of the build runs under Wine, with the build folder's prefix.
# (In try_compile projects CMAKE_BINARY_DIR is a scratch folder; try_run uses
# the emulator of the calling project, so that does not matter.)
get_filename_component(_mingw32_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_mingw32_wine_run};--prefix;${CMAKE_BINARY_DIR}/wine-prefix")
