#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Checks what a user gets from installing quarre-setup: the files that
# `cmake --install` puts in place, the Debian package as Debian builds it
# (the same bytes from two builds, its fields, its files, the program in it
# answering from a pipe, and what lintian says of it), and the man page as
# man shows it. Works on copies in a scratch directory only; never installs
# into the running system.
#
#   test_install.sh install      BUILD_DIR MAN_PAGE
#   test_install.sh reproducible SOURCE_DIR DEB_DIR   builds twice, keeps the .deb in DEB_DIR
#   test_install.sh deb          DEB_DIR VERSION
#   test_install.sh lintian      DEB_DIR
#   test_install.sh man-page     MAN_PAGE VERSION CHANGELOG
#   test_install.sh no-tests     SOURCE_DIR
#   test_install.sh no-test-libraries SOURCE_DIR
#   test_install.sh piped-run    PROGRAM [RUNNER...]
#   test_install.sh cross-deb    BUILD_DIR ARCH
#
# piped-run: the program alone answering from a pipe; RUNNER, e.g. the
# emulator of a cross build, runs it.
#
# A check whose tool is missing is skipped with exit code 77 and the reason,
# so that a build with fewer tools passes; QUARRE_REQUIRE_ALL_TOOLS=1 (the
# test command sets it) makes that a failure.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Skips the check unless TOOL, of Debian's PACKAGE, is installed.
need() {
    local tool=$1 package=$2
    command -v "$tool" >/dev/null 2>&1 && return 0
    [ "${QUARRE_REQUIRE_ALL_TOOLS:-0}" = 1 ] && fail "$tool ($package) is not installed"
    echo "SKIP: $tool ($package) is not installed"
    exit 77
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarre-package.XXXXXX")
# Restore the write bit first: a failed check may leave a read-only file behind.
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

# One answer to each of the nine questions, each normalised in its own way,
# and the file those answers must give: 37 bytes, every line ended by CR LF.
piped_answers='no\ncom2\n2400\neven\n7\n2\natdt\npulse\nann\n'
expected_config='NO\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n'

# Runs PROGRAM with the answers piped in, in a fresh directory, by RUNNER if
# given, and checks the exit code, the file it wrote and that no temporary
# file is left.
check_piped_run() {
    local program=$1 directory=$scratch/run
    shift
    mkdir "$directory"
    local status=0
    (cd "$directory" && printf "$piped_answers" | timeout 60 "$@" "$program" >"$scratch/run.out" 2>"$scratch/run.err") ||
        status=$?
    [ "$status" -eq 0 ] || fail "$program with piped answers exited with $status; stderr: $(cat "$scratch/run.err")"
    [ -f "$directory/QUARRE.CFG" ] || fail "$program with piped answers wrote no QUARRE.CFG"
    printf "$expected_config" >"$scratch/expected.cfg"
    cmp -s "$scratch/expected.cfg" "$directory/QUARRE.CFG" ||
        fail "QUARRE.CFG differs: $(od -c "$directory/QUARRE.CFG")"
    local leftover
    leftover=$(find "$directory" -name '.QUARRE.CFG.*')
    [ -z "$leftover" ] || fail "temporary file left behind: $leftover"
}

# A file as gzip -n makes it: gzip's magic number, and neither a file name
# nor a time stamp in the header.
is_gzip_without_name() {
    local header
    header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "${header:0:4}" = 1f8b ] && (((16#${header:6:2} & 8) == 0)) && [ "${header:8:8}" = 00000000 ]
}

# The documents installed under ROOT/share: the man page compressed (gzip -9n,
# so without a name or time stamp inside), the copyright file in Debian's
# machine-readable format, and the changelog compressed.
check_documents() {
    local share=$1/share
    local man=$share/man/man6/quarre-setup.6.gz doc=$share/doc/quarre-setup
    [ -f "$man" ] || fail "no share/man/man6/quarre-setup.6.gz"
    for compressed in "$man" "$doc/changelog.gz"; do
        [ -f "$compressed" ] || fail "no $compressed"
        is_gzip_without_name "$compressed" || fail "$compressed is not gzip -n output"
    done
    [ "$(head -1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "the copyright file is not in Debian's format: $(head -1 "$doc/copyright")"
    grep -q '^License: Expat$' "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
}

# cmake --install into a scratch prefix puts the program where a game's goes
# and its documents beside it.
check_install() {
    local build=$1 man_page=$2 prefix=$scratch/prefix
    cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
        fail "cmake --install failed: $(cat "$scratch/install.log")"
    [ -x "$prefix/games/quarre-setup" ] || fail "no executable games/quarre-setup under the prefix"
    check_documents "$prefix"
    zcat "$prefix/share/man/man6/quarre-setup.6.gz" | cmp -s "$man_page" - ||
        fail "the installed man page is not the one in the tree"
}

# The value of one control field of the package.
field() {
    dpkg-deb -f "$1" "$2"
}

# The one .deb in DEB_DIR; sets deb.
find_deb() {
    local debs=("$1"/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $1: $(ls "$1" 2>&1)"
    deb=${debs[0]}
}

# A copy of the source tree at SOURCE in DESTINATION: the files git knows of
# and those it would add; without git, all but build trees and packages.
copy_source() {
    local source=$1 destination=$2
    mkdir -p "$destination"
    if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
            tar --null -T - -c) | tar -x -C "$destination"
    else
        tar -C "$source" --exclude='./build*' --exclude=./dist --exclude=./.git -c . | tar -x -C "$destination"
    fi
}

# Two builds of one commit, from copies of the source at different paths,
# give the same .deb byte for byte; the first is kept in DEB_DIR for the
# checks of its contents.
check_reproducible() {
    local source=$1 kept=$2 first=$scratch/first second=$scratch/second-build/elsewhere
    need dpkg-buildflags dpkg-dev
    need dpkg-shlibdeps dpkg-dev
    need cpack cmake
    if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$source" rev-parse HEAD >/dev/null 2>&1; then
        SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
        export SOURCE_DATE_EPOCH
    fi
    copy_source "$source" "$first"
    copy_source "$source" "$second"
    local one two
    one=$("$first/packaging/build-deb.sh" "$scratch/one") || fail "the first package build failed"
    two=$("$second/packaging/build-deb.sh" "$scratch/two") || fail "the second package build failed"
    if ! cmp "$one" "$two"; then
        (cd "$scratch" && mkdir a b && (cd a && ar x "$one") && (cd b && ar x "$two") &&
            for member in a/*; do cmp "$member" "b/${member#a/}" || true; done) >&2 || true
        fail "two builds of one source gave different packages"
    fi
    rm -rf "$kept"
    mkdir -p "$kept"
    cp "$one" "$kept/"
}

# The package has its fields, its program is built as Debian builds
# programs (dynamic, position-independent, relocations read-only and bound
# at start), and unpacked into a scratch root the program runs and writes
# the configuration file.
check_deb() {
    local debs=$1 version=$2 root=$scratch/root deb
    # The package is the one the reproducible check built.
    need dpkg-buildflags dpkg-dev
    need dpkg-deb dpkg
    need readelf binutils
    find_deb "$debs"
    [ "$(basename "$deb")" = "quarre-setup_${version}_$(dpkg --print-architecture).deb" ] ||
        fail "unexpected package file name $(basename "$deb")"

    dpkg-deb -I "$deb" >"$scratch/info" || fail "dpkg-deb -I cannot read $deb"
    [ "$(field "$deb" Package)" = quarre-setup ] || fail "Package: $(field "$deb" Package)"
    [ "$(field "$deb" Version)" = "$version" ] || fail "Version: $(field "$deb" Version), expected $version"
    [ "$(field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "Architecture: $(field "$deb" Architecture)"
    [ "$(field "$deb" Section)" = games ] || fail "Section: $(field "$deb" Section)"
    [[ "$(field "$deb" Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
        fail "Maintainer is not a name and an address: $(field "$deb" Maintainer)"
    [ -n "$(field "$deb" Description)" ] || fail "no Description"
    dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
    local program=$root/usr/games/quarre-setup
    [ -x "$program" ] || fail "the package has no executable /usr/games/quarre-setup"

    local header dynamic segments
    header=$(readelf -h "$program") dynamic=$(readelf -d "$program") segments=$(readelf -lW "$program")
    grep -q 'Type: *DYN' <<<"$header" || fail "the program is not position-independent: $header"
    grep -q 'INTERP' <<<"$segments" || fail "the program is not linked dynamically"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "the program has no read-only relocations (relro)"
    grep -qE '\(FLAGS(_1)?\).*\bNOW\b' <<<"$dynamic" || fail "the program is not bound at start (bindnow)"
    local symbols
    symbols=$(readelf -sW --dyn-syms "$program")
    grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "the program's stack is not protected"
    grep -E ' __[a-z]+_chk@' <<<"$symbols" | grep -vq stack_chk ||
        fail "the program calls no checked function (_FORTIFY_SOURCE)"
    # A dynamic program depends on the libraries it loads, with the versions it needs.
    local depends
    depends=$(field "$deb" Depends)
    for library in libc6 libstdc++6; do
        [[ ",$depends," =~ [,\ ]"$library"\ \(\>=\ [0-9] ]] || fail "Depends lacks $library (>= version): $depends"
    done
    check_documents "$root/usr"
    [[ "$(zcat "$root/usr/share/doc/quarre-setup/changelog.gz" | head -1)" == "quarre-setup ($version) "* ]] ||
        fail "the changelog's last entry is not version $version"
    check_piped_run "$program"
}

# Lintian, pedantic, finds no error and no warning in the package, and none
# of its findings is overridden.
check_lintian() {
    local debs=$1 deb
    need dpkg-buildflags dpkg-dev
    need lintian lintian
    find_deb "$debs"
    lintian -EvIL +pedantic --show-overrides "$deb" >"$scratch/lintian.log" 2>&1 ||
        fail "lintian failed: $(cat "$scratch/lintian.log")"
    if grep -E '^(E|W|O): ' "$scratch/lintian.log"; then
        fail "lintian: $(cat "$scratch/lintian.log")"
    fi
}

# A packager's build with the tests switched off by CTest's switch
# configures no test and no test program, and still the program and what is
# installed with it.
check_no_tests() {
    local source=$1 switch tree targets
    for switch in -DBUILD_TESTING=OFF; do
        tree=$scratch/tree${switch%%=*}
        cmake -S "$source" -B "$tree" "$switch" >"$scratch/configure.log" 2>&1 ||
            fail "configuring with $switch failed: $(cat "$scratch/configure.log")"
        targets=$(cmake --build "$tree" --target help)
        grep -q '\bquarre-setup\b' <<<"$targets" || fail "with $switch there is no quarre-setup to build"
        grep -q '\bquarre_compressed\b' <<<"$targets" || fail "with $switch the installed documents are not built"
        if grep -E '_tests?\b|gtest|screenshot' <<<"$targets"; then
            fail "with $switch test programs are still built (above)"
        fi
        [ "$(ctest --test-dir "$tree" -N | sed -n 's/^Total Tests: //p')" = 0 ] ||
            fail "with $switch ctest still has tests: $(ctest --test-dir "$tree" -N)"
    done
}

# On a machine with cmake and a compiler only, a plain configure builds the
# program and names the tests it leaves out and the Debian packages that
# bring what they need; where every test must run, that is an error. The
# find modules are switched off to stand in for the missing libraries.
check_no_test_libraries() {
    local source=$1 tree=$scratch/plain log=$scratch/plain-configure.log
    local hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
    env -u QUARRE_REQUIRE_ALL_TOOLS cmake -S "$source" -B "$tree" "${hidden[@]}" >"$log" 2>&1 ||
        fail "a plain configure without GoogleTest and libvterm failed: $(cat "$log")"
    for package in libgtest-dev libvterm-dev; do
        grep -q "$package" "$log" || fail "configure does not name $package: $(cat "$log")"
    done
    grep -q 'GoogleTest is missing: the unit, dialogue and end-to-end tests' "$log" ||
        fail "configure does not say which tests are left out: $(cat "$log")"
    cmake --build "$tree" -j "${QUARRE_JOBS:-$(nproc)}" --target quarre-setup >"$scratch/plain-build.log" 2>&1 ||
        fail "the program does not build without the tests' libraries: $(cat "$scratch/plain-build.log")"
    [ -x "$tree/quarre-setup" ] || fail "no $tree/quarre-setup"
    check_piped_run "$tree/quarre-setup"
    if QUARRE_REQUIRE_ALL_TOOLS=1 cmake -S "$source" -B "$scratch/required" "${hidden[@]}" >"$log" 2>&1; then
        fail "with QUARRE_REQUIRE_ALL_TOOLS=1 a missing GoogleTest is no error"
    fi
    grep -qE 'libgtest-dev|libvterm-dev' "$log" || fail "the error names no package to install: $(cat "$log")"
}

# The .deb of a cross build is for its machine and depends on the libraries
# its program loads, each with the least version it needs, under the names
# of that machine's packages (not of Debian's cross packages).
check_cross_deb() {
    local build=$1 arch=$2 deb
    need cpack cmake
    need dpkg-deb dpkg
    need readelf binutils
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
        fail "cpack failed: $(cat "$scratch/cpack.log")"
    find_deb "$scratch/packages"
    [ "$(field "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(field "$deb" Architecture), expected $arch"
    local depends
    depends=$(field "$deb" Depends)
    for library in libc6 libstdc++6; do
        [[ ",$depends," =~ [,\ ]"$library"\ \(\>=\ [0-9] ]] || fail "Depends lacks $library (>= version): $depends"
    done
    if [[ "$depends" == *-cross* ]]; then fail "Depends names a cross package: $depends"; fi
    # The least version of libc6 is the highest GLIBC_ version the program needs.
    local needed
    needed=$(readelf -V --wide "$build/quarre-setup" | sed -n 's/.*Name: GLIBC_\([0-9.]*\) .*/\1/p' | sort -V | tail -1)
    [[ "$depends" == *"libc6 (>= $needed)"* ]] || fail "Depends: $depends, but the program needs GLIBC_$needed"
}

# The man page formats without a warning, and its header names this version.
check_man_page() {
    local man_page=$1 version=$2 changelog=$3
    need groff groff-base
    local warnings
    warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1) || fail "groff failed: $warnings"
    [ -z "$warnings" ] || fail "groff warns: $warnings"
    # The NAME line is the summary whatis and apropos show: its words stay
    # whole at every width man may lay it out in.
    local width name
    for width in $(seq 40 120); do
        name=$(groff -man -Tutf8 -P-cbou -rLL="${width}n" "$man_page" 2>/dev/null | sed -n '/^NAME/,/^SYNOPSIS/p')
        if grep -q -- '‐$' <<<"$name"; then
            fail "the NAME line is hyphenated at $width columns: $name"
        fi
    done
    grep -q "^\.TH QUARRE-SETUP 6 [^ ]* \"quarre-setup $version\"" "$man_page" ||
        fail "the man page's .TH line does not name quarre-setup $version: $(grep '^\.TH' "$man_page")"
    # The page is dated as the changelog's entry of this version.
    local stamp date
    stamp=$(sed -n "/^quarre-setup ($version)/,/^ -- /s/^ -- .*>  //p" "$changelog")
    [ -n "$stamp" ] || fail "the changelog has no entry of $version"
    date=$(date -u -d "$stamp" +%Y-%m-%d) || fail "the changelog's date cannot be read: $stamp"
    grep -q "^\.TH QUARRE-SETUP 6 $date " "$man_page" ||
        fail "the man page is not dated $date as the changelog's $version: $(grep '^\.TH' "$man_page")"
}

case "${1:-}" in
    install) check_install "$2" "$3" ;;
    reproducible) check_reproducible "$2" "$3" ;;
    deb) check_deb "$2" "$3" ;;
    lintian) check_lintian "$2" ;;
    man-page) check_man_page "$2" "$3" "$4" ;;
    no-tests) check_no_tests "$2" ;;
    no-test-libraries) check_no_test_libraries "$2" ;;
    piped-run) check_piped_run "${@:2}" ;;
    cross-deb) check_cross_deb "$2" "$3" ;;
    *) fail "usage: $0 install BUILD_DIR MAN_PAGE | reproducible SOURCE_DIR DEB_DIR | deb DEB_DIR VERSION | lintian DEB_DIR | man-page MAN_PAGE VERSION CHANGELOG | no-tests SOURCE_DIR | no-test-libraries SOURCE_DIR | piped-run PROGRAM [RUNNER...] | cross-deb BUILD_DIR ARCH" ;;
esac
