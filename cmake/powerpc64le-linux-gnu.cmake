# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for ppc64el with Debian's cross compiler
# (g++-powerpc64le-linux-gnu); its tests run under qemu-user:
#   cmake --preset cross-ppc64el
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(QUARRE_CROSS_TRIPLET powerpc64le-linux-gnu)
set(QUARRE_CROSS_DEBIAN_ARCH ppc64el)
set(QUARRE_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
