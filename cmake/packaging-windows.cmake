# Installation and the ZIP archive of cijfermenger for Windows:
#
#   cpack -G ZIP    (in the Windows build folder)
#
# gives cijfermenger-<version>-win64.zip (x64) or -win32.zip (32-bit x86):
# the program, how to play it and the licence, the texts with CR LF line ends as Windows editors expect. Nothing
# is stripped: the error report reads the program's own debug information to
# name the routine, line and source file of an error address.

if(NOT CMAKE_CONFIGURATION_TYPES AND NOT CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  message(WARNING "Build type '${CMAKE_BUILD_TYPE}' has no debug information: "
                  "the installed cijfermenger.exe reports errors without routine and line")
endif()

# The texts are kept with LF in the source tree and given CR LF here.
configure_file(${PROJECT_SOURCE_DIR}/docs/how-to-play.txt ${CMAKE_CURRENT_BINARY_DIR}/how-to-play.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)

install(TARGETS cijfermenger RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/how-to-play.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "cijfermenger")
set(CPACK_PACKAGE_VENDOR "Cijfermenger")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dutch number puzzle for the console")
# Named as Windows downloads are: win32 for 32-bit x86, win64 for x64.
if(CIJFERMENGER_PROCESSOR STREQUAL "i386")
  set(CPACK_PACKAGE_FILE_NAME "cijfermenger-${PROJECT_VERSION}-win32")
else()
  set(CPACK_PACKAGE_FILE_NAME "cijfermenger-${PROJECT_VERSION}-win64")
endif()
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/staging_modes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/zip_archive.cmake")

include(${CMAKE_CURRENT_LIST_DIR}/package_build.cmake)

include(CPack)
