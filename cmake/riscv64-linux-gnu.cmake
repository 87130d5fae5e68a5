# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for riscv64 with Debian's cross compiler
# (g++-riscv64-linux-gnu); its tests run under qemu-user:
#   cmake --preset cross-riscv64
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(QUARRE_CROSS_TRIPLET riscv64-linux-gnu)
set(QUARRE_CROSS_DEBIAN_ARCH riscv64)
set(QUARRE_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
