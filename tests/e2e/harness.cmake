# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The end-to-end harness, declared once for every user: the tests here, the
# renderer's tests, the screenshot tool and the benchmark.
#
# quarre_terminal_screen: the emulated terminal (libvterm) and UTF-8.
# quarre_e2e_harness: the pseudo-terminal, the program's sessions and every
# other source of this directory that is not a test.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

set(QUARRE_TERMINAL_SCREEN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp)
add_library(quarre_terminal_screen STATIC ${QUARRE_TERMINAL_SCREEN_SOURCES})
target_include_directories(quarre_terminal_screen PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quarre_terminal_screen PUBLIC PkgConfig::VTERM PRIVATE quarre_warnings)

file(GLOB QUARRE_E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
file(GLOB QUARRE_E2E_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
list(REMOVE_ITEM QUARRE_E2E_SOURCES ${QUARRE_E2E_TEST_SOURCES} ${QUARRE_TERMINAL_SCREEN_SOURCES})
add_library(quarre_e2e_harness STATIC ${QUARRE_E2E_SOURCES})
target_link_libraries(quarre_e2e_harness PUBLIC quarre_terminal_screen util PRIVATE quarre_warnings)
# It owns its descriptors through the POSIX back end's own owner (a header
# alone): the back end's include root, not the source tree's, so that the
# tests reach no header of a layer they do not name.
target_include_directories(quarre_e2e_harness PUBLIC $<TARGET_PROPERTY:quarre_posix,INTERFACE_INCLUDE_DIRECTORIES>)
