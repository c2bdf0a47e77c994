# Two builds of the same sources, each configured afresh and made by cpack
# alone as a user would, give the same bytes: the program and the package.
# The second build lies in another folder, comes a build's time later and
# runs under another umask, so a build path, a time stamp or a file mode that
# gets into the bytes shows. cpack must build what goes into the package and
# nothing more: no object file of a test or a benchmark.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH=... -DCPACK=... -DGENERATOR=DEB|ZIP
#         -DPROGRAM=cijfermenger[.exe] -DPACKAGE=<glob>
#         [-DTOOLCHAIN=<file>] [-DCONFIGURE=<one option>] -P check_reproducible.cmake
#
# The scratch folder is kept when the bytes differ, for a closer look.

file(REMOVE_RECURSE "${SCRATCH}")

# What cpack may build: the program, the runtime beneath it, and the MinGW
# build's libbacktrace.
set(package_objects "/(cijfermenger|console|console_platform|console_program)\\.dir/|/_deps/libbacktrace-mingw/")

set(configure ${CONFIGURE})
if(TOOLCHAIN)
  list(APPEND configure --toolchain "${TOOLCHAIN}")
endif()

function(build name umask)
  set(dir "${SCRATCH}/${name}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" ${configure}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the ${name} build failed (${status}):\n${out}")
  endif()
  # The time stamps must come from the project, not from the caller.
  execute_process(COMMAND sh -c "umask ${umask} && exec \"$@\"" sh
                          "${CMAKE_COMMAND}" -E env --unset=SOURCE_DATE_EPOCH "${CPACK}" -G "${GENERATOR}"
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack -G ${GENERATOR} in the ${name} build failed (${status}):\n${out}")
  endif()

  file(GLOB_RECURSE objects "${dir}/*.o" "${dir}/*.obj")
  list(FILTER objects EXCLUDE REGEX "${package_objects}")
  if(objects)
    message(FATAL_ERROR "cpack built more than the package holds:\n  ${objects}")
  endif()

  file(GLOB packages "${dir}/${PACKAGE}")
  list(LENGTH packages count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the ${name} build made ${count} packages ${PACKAGE}: ${packages}")
  endif()
  set(${name}_program "${dir}/${PROGRAM}" PARENT_SCOPE)
  set(${name}_package "${packages}" PARENT_SCOPE)
endfunction()

build(first 022)
build(second 077)

set(differ "")
foreach(what IN ITEMS program package)
  file(SHA256 "${first_${what}}" first_hash)
  file(SHA256 "${second_${what}}" second_hash)
  if(NOT first_hash STREQUAL second_hash)
    string(APPEND differ "\n  ${first_${what}} ${first_hash}\n  ${second_${what}} ${second_hash}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "two builds of the same sources differ (kept in ${SCRATCH}):${differ}")
endif()
message(STATUS "the same bytes twice: ${PROGRAM} and ${first_package}")
file(REMOVE_RECURSE "${SCRATCH}")
