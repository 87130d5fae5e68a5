# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for armhf (32-bit ARM, hard float) with Debian's
# cross compiler (g++-arm-linux-gnueabihf); its tests run under qemu-user:
#   cmake --preset cross-armhf
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUARRE_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUARRE_CROSS_DEBIAN_ARCH armhf)
set(QUARRE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
