# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for armel (32-bit ARM, soft float) with Debian's
# cross compiler (g++-arm-linux-gnueabi); its tests run under qemu-user:
#   cmake --preset cross-armel
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUARRE_CROSS_TRIPLET arm-linux-gnueabi)
set(QUARRE_CROSS_DEBIAN_ARCH armel)
set(QUARRE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
