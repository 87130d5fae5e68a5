# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The Windows package: `cpack -G ZIP` in a mingw build directory makes
# quarre-setup-<version>-win64.zip with quarre-setup.exe, a short README and
# the licence, as text files of Windows (CR LF).
set(QUARRE_VERSION ${PROJECT_VERSION})
configure_file(packaging/windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# What Windows reads from the program file (Explorer's Details tab, the
# loader): a version resource of the project's version and the application
# manifest, compiled by the tool chain's windres.
enable_language(RC)
set(QUARRE_DESCRIPTION "set-up utility of the Modem Quarrendel game")
file(STRINGS LICENSE QUARRE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(QUARRE_VERSION_PATCH 0)
else()
  set(QUARRE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
set(QUARRE_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${QUARRE_VERSION_PATCH}.0)
set(QUARRE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/quarre-setup.exe.manifest)
configure_file(packaging/windows/quarre-setup.exe.manifest ${QUARRE_MANIFEST} @ONLY)
configure_file(packaging/windows/quarre-setup.rc.in quarre-setup.rc @ONLY)
target_sources(quarre-setup PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/quarre-setup.rc)
set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/quarre-setup.rc APPEND PROPERTY OBJECT_DEPENDS ${QUARRE_MANIFEST})

# Two builds of one commit give the same .exe: no link time in its header.
target_link_options(quarre-setup PRIVATE LINKER:--no-insert-timestamp)

install(TARGETS quarre-setup RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

# And the same ZIP, whatever the builder's clock and time zone: cpack reads
# this as it starts. Its entries get the time of SOURCE_DATE_EPOCH, where not
# set the last commit's (as for the .deb), and a ZIP's entry times, which are
# local times, are taken in UTC.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/windows-package-times.cmake @ONLY CONTENT [=[
set(ENV{TZ} UTC0)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
endif()
]=])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/windows-package-times.cmake)

set(CPACK_PACKAGE_NAME quarre-setup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
