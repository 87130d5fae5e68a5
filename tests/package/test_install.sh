#!/usr/bin/env bash
# Checks what a user gets from installing quarre-setup: the files that
# `cmake --install` puts in place, the Debian package that CPack makes (its
# fields, its files, the program in it answering from a pipe, and what
# lintian says of it), and the man page as man shows it. Works on copies in a
# scratch directory only; never installs into the running system.
#
#   test_install.sh install  BUILD_DIR MAN_PAGE
#   test_install.sh deb      BUILD_DIR VERSION
#   test_install.sh lintian  BUILD_DIR
#   test_install.sh man-page MAN_PAGE VERSION
#   test_install.sh piped-run PROGRAM [RUNNER...]
#
# piped-run: the program alone answering from a pipe; RUNNER, e.g. the
# emulator of a cross build, runs it.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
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

# Makes the .deb of BUILD_DIR with cpack in the scratch directory; sets deb.
make_deb() {
    local build=$1 packages=$scratch/packages
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$packages" >"$scratch/cpack.log" 2>&1 ||
        fail "cpack failed: $(cat "$scratch/cpack.log")"
    local debs=("$packages"/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: $(ls "$packages")"
    deb=${debs[0]}
}

# cpack makes a .deb with the package's fields; unpacked into a scratch root,
# its program runs and writes the configuration file.
check_deb() {
    local build=$1 version=$2 root=$scratch/root deb
    make_deb "$build"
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
    # A dynamically linked program depends on the libraries it loads; a static one on none.
    local depends
    depends=$(field "$deb" Depends)
    if readelf -d "$root/usr/games/quarre-setup" 2>/dev/null | grep -q NEEDED; then
        for library in libc6 libstdc++6; do
            [[ ",$depends," =~ [,\ ]"$library"[\ ,\(] ]] || fail "Depends lacks $library: $depends"
        done
    fi
    [ -x "$root/usr/games/quarre-setup" ] || fail "the package has no executable /usr/games/quarre-setup"
    check_documents "$root/usr"
    [[ "$(zcat "$root/usr/share/doc/quarre-setup/changelog.gz" | head -1)" == "quarre-setup ($version) "* ]] ||
        fail "the changelog's last entry is not version $version"
    check_piped_run "$root/usr/games/quarre-setup"
}

# Lintian finds no error and no warning in the .deb.
check_lintian() {
    local build=$1 deb
    command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
    make_deb "$build"
    lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
        fail "lintian: $(cat "$scratch/lintian.log")"
}

# The man page formats without a warning, and its header names this version.
check_man_page() {
    local man_page=$1 version=$2 changelog=$3
    local warnings
    warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1) || fail "groff failed: $warnings"
    [ -z "$warnings" ] || fail "groff warns: $warnings"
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
    deb) check_deb "$2" "$3" ;;
    lintian) check_lintian "$2" ;;
    man-page) check_man_page "$2" "$3" "$4" ;;
    piped-run) check_piped_run "${@:2}" ;;
    *) fail "usage: $0 install BUILD_DIR MAN_PAGE | deb BUILD_DIR VERSION | lintian BUILD_DIR | man-page MAN_PAGE VERSION CHANGELOG | piped-run PROGRAM [RUNNER...]" ;;
esac
