# GCC's libbacktrace for the MinGW-w64 target, built from GCC's source during
# the build (MinGW ships none), as the imported static library
#
#   libbacktrace_mingw   (include <backtrace.h> and <backtrace-supported.h>)
#
#   include(cmake/libbacktrace-mingw.cmake)
#   target_link_libraries(app PRIVATE libbacktrace_mingw)
#
# It is built once, about 25 s, when it is missing (or when the GCC source or
# the build script changes), not on every build or reconfigure.
#
# On this target libbacktrace has no mmap: it takes its memory with malloc
# (BACKTRACE_USES_MALLOC is 1), and it reads debug sections into the heap.
# pecoff.c also takes the addresses it is given as addresses in the image as
# linked (preferred image base), not as loaded.
include_guard(GLOBAL)

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows" OR NOT MINGW)
  message(FATAL_ERROR "libbacktrace-mingw.cmake is for a MinGW cross build "
                      "(--toolchain cmake/mingw-w64-x86_64.cmake)")
endif()

# The source of the cross-compiler's own GCC: Debian's gcc-<major>-source puts
# its tarball in /usr/src/gcc-<major>.
string(REGEX MATCH "^[0-9]+" _libbacktrace_gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
file(GLOB _libbacktrace_tarballs /usr/src/gcc-${_libbacktrace_gcc_major}/gcc-*.tar.*)
list(FILTER _libbacktrace_tarballs EXCLUDE REGEX "/gm2-")
list(SORT _libbacktrace_tarballs COMPARE NATURAL ORDER DESCENDING)
set(_libbacktrace_default_tarball "")
if(_libbacktrace_tarballs)
  list(GET _libbacktrace_tarballs 0 _libbacktrace_default_tarball)
endif()
set(LIBBACKTRACE_MINGW_TARBALL "${_libbacktrace_default_tarball}" CACHE FILEPATH
    "GCC source tarball whose libbacktrace is built for MinGW")
if(NOT EXISTS "${LIBBACKTRACE_MINGW_TARBALL}")
  message(FATAL_ERROR "No GCC source tarball for libbacktrace (LIBBACKTRACE_MINGW_TARBALL); "
                      "scripts/windows-tools installs gcc-${_libbacktrace_gcc_major}-source")
endif()
set(LIBBACKTRACE_MINGW_CFLAGS "-O2" CACHE STRING "C flags for the MinGW libbacktrace")

# The C compiler of the toolchain, also for a project of C++ alone.
if(CMAKE_C_COMPILER)
  set(_libbacktrace_cc "${CMAKE_C_COMPILER}")
else()
  find_program(_libbacktrace_cc NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc REQUIRED)
endif()

set(_libbacktrace_dir "${CMAKE_BINARY_DIR}/_deps/libbacktrace-mingw")
set(_libbacktrace_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-libbacktrace-mingw")
cmake_path(NORMAL_PATH _libbacktrace_script)
set(_libbacktrace_lib "${_libbacktrace_dir}/lib/libbacktrace.a")

add_custom_command(
  OUTPUT "${_libbacktrace_lib}"
         "${_libbacktrace_dir}/include/backtrace.h"
         "${_libbacktrace_dir}/include/backtrace-supported.h"
         "${_libbacktrace_dir}/include/gstdint.h"
  COMMAND "${_libbacktrace_script}" "${LIBBACKTRACE_MINGW_TARBALL}" "${_libbacktrace_dir}"
          "${_libbacktrace_cc}" "${LIBBACKTRACE_MINGW_CFLAGS}"
  DEPENDS "${LIBBACKTRACE_MINGW_TARBALL}" "${_libbacktrace_script}"
  COMMENT "Building GCC's libbacktrace for MinGW-w64"
  VERBATIM)
add_custom_target(libbacktrace_mingw_build DEPENDS "${_libbacktrace_lib}")

# The include folder must exist when the build is generated.
file(MAKE_DIRECTORY "${_libbacktrace_dir}/include")
add_library(libbacktrace_mingw STATIC IMPORTED GLOBAL)
set_target_properties(libbacktrace_mingw PROPERTIES
  IMPORTED_LOCATION "${_libbacktrace_lib}"
  INTERFACE_INCLUDE_DIRECTORIES "${_libbacktrace_dir}/include")
add_dependencies(libbacktrace_mingw libbacktrace_mingw_build)
