# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for i386 (32 bits) with Debian's cross compiler
# (g++-i686-linux-gnu). This machine runs its programs itself, with the
# 32-bit C and C++ libraries (libc6-i386, lib32stdc++6): no emulator.
#   cmake --preset cross-i386
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARRE_CROSS_TRIPLET i686-linux-gnu)
set(QUARRE_CROSS_DEBIAN_ARCH i386)
set(QUARRE_CROSS_MULTIARCH i386-linux-gnu)
set(QUARRE_CROSS_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
