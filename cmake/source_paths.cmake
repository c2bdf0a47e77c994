# How the debug information names the sources. Source files are recorded
# relative to the project, so the report reads the same everywhere; the
# project's folder is recorded as the compilation directory, so that
# addr2line and gdb find those files. Anything else in the build folder (the
# headers of a library built there) is recorded under /build, so that the
# program's bytes do not depend on where it was built.
include_guard(GLOBAL)

# Where two maps match, GCC takes the last given, clang 14 the longest (and of
# two alike the first): the build folder's map is given only to targets in a
# folder below it, so that both choose the target's folder's map for the
# compilation directory.
set(_below_build_folder "$<NOT:$<STREQUAL:$<TARGET_PROPERTY:BINARY_DIR>,${CMAKE_BINARY_DIR}>>")
set(_folder_maps
  "$<${_below_build_folder}:-fdebug-prefix-map=${CMAKE_BINARY_DIR}=/build>"
  "-fdebug-prefix-map=$<TARGET_PROPERTY:BINARY_DIR>=${PROJECT_SOURCE_DIR}")

string(TOUPPER "${CMAKE_BUILD_TYPE}" _build_type)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
   (CMAKE_INTERPROCEDURAL_OPTIMIZATION OR
    " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_build_type}} " MATCHES " -flto[= ]"))
  # GCC's link-time optimisation compiles the code again in the folder of the
  # link, and moves every source name that is relative by then from the
  # folder of its compilation to that one (console/startup.cpp becomes
  # ../../console/startup.cpp in tests/faults). The names stay whole until
  # that last compilation, which makes them relative itself: whole even where
  # the build's own flags map the project's folder (a distribution's, to .).
  add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/="
                      "-fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=${PROJECT_SOURCE_DIR}/" ${_folder_maps})
  add_link_options("-fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=" ${_folder_maps})
else()
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" ${_folder_maps})
endif()

# Clang's DWARF 5 names a unit's own source beside the compilation directory
# (its file 0), so the report would print that directory in front of it; in
# DWARF 4 the source's folder is an entry of its own, relative, as GCC records
# every source. Only the default: a build that asks for a version keeps it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fdebug-default-version=4)
endif()
