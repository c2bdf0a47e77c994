# Installation and the Debian package of cijfermenger.
#
# The program goes where a Debian user looks for a game (<prefix>/games, so
# /usr/games in the package) and its manual page into section 6. Nothing is
# stripped: the error report reads the program's own debug information to
# name the routine, line and source file of an error address.

include(GNUInstallDirs)

# GCC gives the runtime and the program -g1 whatever the build type
# (console_flags); a distribution's build (type None) brings its own -g.
if(NOT CMAKE_CONFIGURATION_TYPES AND NOT CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$"
   AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CXX_FLAGS MATCHES "(^| )-g")
  message(WARNING "Build type '${CMAKE_BUILD_TYPE}' has no debug information: "
                  "the installed cijfermenger reports errors without routine and line")
endif()

install(TARGETS cijfermenger
        RUNTIME DESTINATION games)
install(FILES ${PROJECT_SOURCE_DIR}/docs/cijfermenger.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The licence in Debian's machine-readable form, made from LICENSE: its
# copyright line, and its text from "Permission" on, each line indented by
# one blank and an empty line written " .". The changelog beside it.
set(CIJFERMENGER_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/cijfermenger)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <year> <holder>\"")
endif()
set(holder "${CMAKE_MATCH_1}")
if(NOT licence MATCHES "Permission .*[^\n]")
  message(FATAL_ERROR "LICENSE has no text from \"Permission\" on")
endif()
set(permission "${CMAKE_MATCH_0}")
string(REPLACE "\n" "\n " permission "${permission}")
string(REPLACE "\n \n" "\n .\n" permission "${permission}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/copyright CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: cijfermenger

Files: *
Copyright: ${holder}
License: Expat

License: Expat
 ${permission}
]])
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CIJFERMENGER_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG DESTINATION ${CIJFERMENGER_DOCDIR} RENAME changelog)

# ---------------------------------------------------------------- CPack: DEB
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "cijfermenger")
set(CPACK_PACKAGE_VENDOR "Cijfermenger")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dutch number puzzle for the console")
set(CPACK_PACKAGE_DESCRIPTION
    "De Cijfermenger asks for natural numbers, one at a time, and answers each\n"
    "with its mixing result. The player's task is to find out what the\n"
    "Cijfermenger does to a number. The dialogue is in Dutch and runs on a\n"
    "text console or through a pipe.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

set(CIJFERMENGER_MAINTAINER "Cijfermenger maintainers <maintainers@cijfermenger.invalid>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${CIJFERMENGER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CIJFERMENGER_MAINTAINER}")

set(CPACK_DEBIAN_PACKAGE_NAME "cijfermenger")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

# The architecture of the program, not of the machine that built it (cpack
# would ask dpkg, which names the build machine's).
if(CIJFERMENGER_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CIJFERMENGER_PROCESSOR STREQUAL "i386")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()

# The package ships the program as built, debug information included.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)

# Dependencies: computed from the program's shared libraries where the tool
# for it is at hand, else the C library, the only one the program links.
# (A cross build's program is no program of this machine: dpkg-shlibdeps finds
# no libraries of its architecture here.)
find_program(CIJFERMENGER_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(CIJFERMENGER_DPKG_SHLIBDEPS)
if(CIJFERMENGER_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()

# The staging tree of the package gets its last touches from deb_staging.cmake:
# the manual page and the changelog compressed as Debian installs them
# (gzip -9n; `cmake --install` keeps them plain), and lintian overrides for
# the unstripped program and, built with _FORTIFY_SOURCE, its unchecked calls.
find_program(CIJFERMENGER_GZIP gzip REQUIRED)
mark_as_advanced(CIJFERMENGER_GZIP)
set(CPACK_CIJFERMENGER_GZIP "${CIJFERMENGER_GZIP}")
set(CPACK_CIJFERMENGER_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_CIJFERMENGER_DOCDIR "${CIJFERMENGER_DOCDIR}")
set(CPACK_CIJFERMENGER_FORTIFIED "${CIJFERMENGER_FORTIFIED}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake"
                             "${CMAKE_CURRENT_LIST_DIR}/staging_modes.cmake")
# The .deb's own ar headers made free of the umask (deb_archive.cmake).
find_program(CIJFERMENGER_AR ar REQUIRED)
mark_as_advanced(CIJFERMENGER_AR)
set(CPACK_CIJFERMENGER_AR "${CIJFERMENGER_AR}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_archive.cmake")

include(${CMAKE_CURRENT_LIST_DIR}/package_build.cmake)

include(CPack)
