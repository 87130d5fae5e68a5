# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for mips64el (signal numbers of their own:
# SIGEMT, no SIGSTKFLT) with Debian's cross compiler
# (g++-mips64el-linux-gnuabi64); its tests run under qemu-user:
#   cmake --preset cross-mips64el
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(QUARRE_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(QUARRE_CROSS_DEBIAN_ARCH mips64el)
set(QUARRE_CROSS_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
