# CPack pre-build script for the Debian package: finishes the staging tree
# the way Debian lays out an installed package.
#
# - Manual pages and the changelog are compressed with gzip -9n: best
#   compression, and no name or time stamp, so the package's bytes do not
#   depend on when it was built.
# - Lintian is told that the program is unstripped on purpose: its error
#   report reads the program's own debug information; and, when it was
#   built with _FORTIFY_SOURCE, that none of its libc calls can be checked:
#   glibc checks a call only where the buffer's size is known when it is
#   compiled, and the program's reads and polls are given theirs at run time.

set(staging "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB pages LIST_DIRECTORIES false "${staging}/${CPACK_CIJFERMENGER_MANDIR}/man*/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
if(NOT pages)
  message(FATAL_ERROR "No manual page to compress under ${staging}/${CPACK_CIJFERMENGER_MANDIR}")
endif()
set(changelog "${staging}/${CPACK_CIJFERMENGER_DOCDIR}/changelog")
if(NOT EXISTS "${changelog}")
  message(FATAL_ERROR "No changelog at ${changelog}")
endif()
foreach(file IN LISTS pages changelog)
  execute_process(COMMAND "${CPACK_CIJFERMENGER_GZIP}" -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}: ${status}")
  endif()
endforeach()

file(WRITE "${staging}/share/lintian/overrides/${CPACK_DEBIAN_PACKAGE_NAME}"
     "# The error report names routine, line and source file from this debug information.\n"
     "${CPACK_DEBIAN_PACKAGE_NAME}: unstripped-binary-or-object [usr/games/cijfermenger]\n")
if(CPACK_CIJFERMENGER_FORTIFIED)
  file(APPEND "${staging}/share/lintian/overrides/${CPACK_DEBIAN_PACKAGE_NAME}"
       "# Built with _FORTIFY_SOURCE; read and poll get buffers whose size is known only at run time.\n"
       "${CPACK_DEBIAN_PACKAGE_NAME}: hardening-no-fortify-functions [usr/games/cijfermenger]\n")
endif()
