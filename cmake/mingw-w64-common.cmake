# What the MinGW-w64 toolchain files share (cmake/mingw-w64-x86_64.cmake,
# cmake/mingw-w64-i686.cmake): the compilers of MINGW_TRIPLET, the target's
# own headers and libraries, static run-time libraries, and Wine as the
# emulator. The including file sets CMAKE_SYSTEM_PROCESSOR and MINGW_TRIPLET.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)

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
get_filename_component(_mingw_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_mingw_wine_run};--prefix;${CMAKE_BINARY_DIR}/wine-prefix")
