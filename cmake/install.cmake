# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# What `cmake --install` puts in place, laid out as Debian's policy wants a
# game's files: the program in games/, its manual page in section 6 and
# compressed, and in share/doc/quarre-setup/ the licence as Debian's
# machine-readable copyright file and the changelog, compressed.

include(GNUInstallDirs)
set(QUARRE_INSTALL_GAMESDIR games CACHE STRING "Where the program is installed, under the prefix")
install(TARGETS quarre-setup RUNTIME DESTINATION ${QUARRE_INSTALL_GAMESDIR})

# A copy of SOURCE (under the source tree) in the build tree, compressed with
# gzip -9n: the best compression and no name or time stamp inside, so the same
# sources always give the same bytes.
find_program(QUARRE_GZIP gzip REQUIRED)
function(quarre_compressed source compressed)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/compressed/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
                     COMMAND ${QUARRE_GZIP} -9nf ${copy}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source}
                     VERBATIM)
  set(${compressed} ${copy}.gz PARENT_SCOPE)
endfunction()
quarre_compressed(man/quarre-setup.6 QUARRE_COMPRESSED_MAN_PAGE)
quarre_compressed(packaging/changelog QUARRE_COMPRESSED_CHANGELOG)
add_custom_target(quarre_compressed ALL DEPENDS ${QUARRE_COMPRESSED_MAN_PAGE} ${QUARRE_COMPRESSED_CHANGELOG})
install(FILES ${QUARRE_COMPRESSED_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${QUARRE_COMPRESSED_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The copyright file: LICENSE's copyright line and text in Debian's format,
# so the licence is written down once.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUARRE_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${QUARRE_LICENSE}")
set(QUARRE_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(FIND "${QUARRE_LICENSE}" "Permission is hereby granted" start)
string(SUBSTRING "${QUARRE_LICENSE}" ${start} -1 QUARRE_LICENSE_TEXT)
string(STRIP "${QUARRE_LICENSE_TEXT}" QUARRE_LICENSE_TEXT)
# Each line indented by a blank, an empty line as " .".
string(REPLACE "\n\n" "\n.\n" QUARRE_LICENSE_TEXT "${QUARRE_LICENSE_TEXT}")
string(REPLACE "\n" "\n " QUARRE_LICENSE_TEXT " ${QUARRE_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

