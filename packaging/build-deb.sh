#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Builds the Debian package of the source tree this script is in, as Debian
# builds a package: build type None, the flags of dpkg-buildflags with every
# hardening feature (PIE, bindnow), linked dynamically, no test built. The
# build tree is build-package/ (build-package-ARCH/ for another machine),
# always at the same place under the source, and the time stamps are those of
# SOURCE_DATE_EPOCH, so that two builds of one commit give the same bytes
# wherever the source is. Installs nothing; scripts/package and the package
# tests call it. QUARRE_WARNINGS_AS_ERRORS=ON makes warnings errors;
# QUARRE_JOBS caps the jobs of the build.
#
#   build-deb.sh OUTPUT_DIR [ARCH]    ARCH: a Debian architecture of the table
#                                     below; this machine's unless given
#
# SOURCE_DATE_EPOCH, where not set, is the time of the last commit, or where
# there is no git history, that of the changelog's last entry.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=$(mkdir -p "$1" && cd "$1" && pwd)
arch=${2:-}
cd "$root"

# Debian's names of the machines a package can be cross-built for, and
# their tool chains.
declare -A toolchains=([arm64]=cmake/aarch64-linux-gnu.cmake [armel]=cmake/arm-linux-gnueabi.cmake
    [armhf]=cmake/arm-linux-gnueabihf.cmake [i386]=cmake/i686-linux-gnu.cmake
    [mips64el]=cmake/mips64el-linux-gnuabi64.cmake [ppc64el]=cmake/powerpc64le-linux-gnu.cmake
    [riscv64]=cmake/riscv64-linux-gnu.cmake [s390x]=cmake/s390x-linux-gnu.cmake)
build=build-package
cross=()
if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
    toolchain=${toolchains[$arch]:-}
    [ -n "$toolchain" ] || {
        echo "build-deb: no tool chain for $arch (${!toolchains[*]})" >&2
        exit 2
    }
    [ -f "$toolchain" ] || {
        echo "build-deb: $toolchain is missing" >&2
        exit 2
    }
    build=build-package-$arch
    cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch")
    # dpkg-buildflags gives the flags of the machine built for.
    export DEB_HOST_ARCH=$arch
fi

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l packaging/changelog -STimestamp)
fi
export SOURCE_DATE_EPOCH
# The files' modes in the package come from those of the build.
umask 022

# dpkg-buildflags maps the current directory, the source, to "." in what the
# compiler records (fixfilepath): the same paths in every copy.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Each step's output in a log of the build tree, shown when it fails; only
# the package's path goes to standard output.
mkdir -p "$build"
log=$build/build-deb.log
step() {
    "$@" >"$log" 2>&1 || {
        cat "$log" >&2
        echo "build-deb: failed: $*" >&2
        exit 1
    }
}
# No switch of the project's own: a packager's plain build is dynamic and
# takes the flags it is given, which the package tests check.
step cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="${QUARRE_WARNINGS_AS_ERRORS:-OFF}" "${cross[@]}"
step cmake --build "$build" -j "${QUARRE_JOBS:-$(nproc)}"
rm -rf "$build/packages"
step cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/packages"
debs=("$build"/packages/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "build-deb: cpack made no single .deb" >&2
    exit 1
}
cp "${debs[0]}" "$output/"
echo "$output/$(basename "${debs[0]}")"
