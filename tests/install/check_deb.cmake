# cpack -G DEB of this build into a scratch folder, then what Debian asks of
# the package (deb_checks.cmake).
#
# With -DARCHITECTURE=..., the package's Architecture field must be that.
#
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DCPACK=... -DLICENSE=... [-DARCHITECTURE=...] -P check_deb.cmake

include(${CMAKE_CURRENT_LIST_DIR}/deb_checks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/cpack_scratch.cmake)
cpack_into_scratch(DEB)
file(GLOB deb "${SCRATCH}/*.deb")
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .deb files: ${deb}")
endif()

if(ARCHITECTURE)
  execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Architecture OUTPUT_VARIABLE architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT architecture STREQUAL ARCHITECTURE)
    message(FATAL_ERROR "the package is for \"${architecture}\", not ${ARCHITECTURE}")
  endif()
endif()

check_deb_package("${deb}" "${SCRATCH}" "${LICENSE}")
file(REMOVE_RECURSE "${SCRATCH}")
