# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup.exe for 64-bit Windows on Debian with mingw-w64
# (g++-mingw-w64-x86-64-posix) and runs its tests under wine:
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix flavour: std::thread and friends need its threading model.
set(QUARRE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARRE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARRE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARRE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARRE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build's own paths stay out of the program (its debugging data, any
# __FILE__), so that two builds of one commit give the same bytes wherever
# they are made. The build tree's mapping comes last: it may lie in the source.
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")

# Every program of the build, the tests too, is linked statically: it then
# needs nothing but KERNEL32 and msvcrt. (-static-pie would link libstdc++
# dynamically and fail to start.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under wine, in a prefix of this build tree that the wrapper
# creates on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
