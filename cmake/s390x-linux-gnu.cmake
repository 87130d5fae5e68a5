# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Cross-builds quarre-setup for s390x, a big-endian machine with unsigned
# char, with Debian's cross compiler (g++-s390x-linux-gnu); its tests run
# under qemu-user:
#   cmake --preset cross-s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUARRE_CROSS_TRIPLET s390x-linux-gnu)
set(QUARRE_CROSS_DEBIAN_ARCH s390x)
set(QUARRE_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
