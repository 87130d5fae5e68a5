# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# What a cross build with Debian's cross compilers shares; a toolchain file
# sets CMAKE_SYSTEM_PROCESSOR, QUARRE_CROSS_TRIPLET, QUARRE_CROSS_DEBIAN_ARCH
# (Debian's name of the architecture), QUARRE_CROSS_QEMU (empty where this
# machine runs the target's programs itself) and, where it is not the
# triplet, QUARRE_CROSS_MULTIARCH (the folder of the target's libraries
# under /usr/lib), and includes this.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT QUARRE_CROSS_MULTIARCH)
  set(QUARRE_CROSS_MULTIARCH ${QUARRE_CROSS_TRIPLET})
endif()

set(CMAKE_C_COMPILER ${QUARRE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUARRE_CROSS_TRIPLET}-g++)

# Debian puts the target's libraries and headers under /usr/<triplet>, where
# the cross compilers look on their own; so this is no --sysroot, only where
# CMake is to find the target's files.
set(QUARRE_CROSS_ROOT /usr/${QUARRE_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${QUARRE_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds the target's libraries only, as Debian's
# <triplet>-pkg-config does: never the build machine's.
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "/usr/lib/${QUARRE_CROSS_MULTIARCH}/pkgconfig:${QUARRE_CROSS_ROOT}/lib/pkgconfig:/usr/share/pkgconfig")

# The target's programs, the tests among them, run under qemu-user with the
# target's dynamic loader and libraries from Debian's cross packages; where
# this machine runs them itself, as they are.
if(QUARRE_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARRE_CROSS_QEMU} -L ${QUARRE_CROSS_ROOT})
endif()

# The package is for the target: CPack would take the build machine's
# architecture (dpkg --print-architecture).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUARRE_CROSS_DEBIAN_ARCH})
