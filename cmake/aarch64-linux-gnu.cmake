# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for arm64 (unsigned char) with Debian's cross
# compiler (g++-aarch64-linux-gnu); its tests run under qemu-user:
#   cmake --preset cross-arm64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARRE_CROSS_TRIPLET aarch64-linux-gnu)
set(QUARRE_CROSS_DEBIAN_ARCH arm64)
set(QUARRE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
