#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The layers above the back ends know no operating system, and no layer
# reaches another around the include roots.
#
#   check_layers.sh names SOURCE_ROOT
#       console/, dialogue/, the seam (platform/platform.h), platform/shared/
#       and platform/vt/ name no header, error code, signal or type of POSIX
#       or of Windows; the lines that do are printed.
#   check_layers.sh includes SOURCE_ROOT
#       no include line of the product (app/, console/, dialogue/, platform/)
#       has a path with "..": the compiler looks for a quoted include beside
#       the file first, so "../platform/posix/waiting.h" would reach a back
#       end from the dialogue past the include roots that keep the layers
#       apart (cmake/layers.cmake). The lines that do are printed.
#   check_layers.sh windows-compile COMPILER INCLUDE_DIRS SOURCE...
#       each SOURCE compiles for Windows as it is, with the include roots
#       INCLUDE_DIRS (a CMake list: separated by ';'); warnings are errors.
#
# A check whose tool is missing is skipped with exit code 77 and the reason;
# QUARRE_REQUIRE_ALL_TOOLS=1 makes that a failure instead.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# POSIX: its headers, the errno constants the back end maps (read from its
# table in SOURCE_ROOT, below) and those it answers itself, errno itself and
# the signals.
posix='<(unistd|fcntl|termios|poll|langinfo|csignal|signal|cerrno|errno|dirent|pwd|grp|spawn|pthread)(\.h)?>|<sys/'
posix+='|\bE(INTR|BADF|AGAIN)\b|\bSIG[A-Z]{2,}\b|\berrno\b'
fault_table=platform/posix/file_faults.cpp
# Windows: its headers (of any case, as Windows finds them), its types and
# the macros that tell a Windows build.
windows_headers='<(windows|winbase|wincon|winnt)\.h>'
windows_names='\b(HANDLE|DWORD|WINAPI|_WIN32|_WIN64)\b'
# An include whose path has a component "..", with either kind of slash.
dot_dot_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*[/\\])?\.\.[/\\">]'

case "${1:-}" in
    names)
        root=${2:?usage: check_layers.sh names SOURCE_ROOT}
        cd "$root"
        layers=(console dialogue platform/platform.h platform/shared platform/vt)
        for layer in "${layers[@]}"; do
            [ -e "$layer" ] || fail "$layer is not in $root"
        done
        # The rows of the back end's table of errno constants: {EROFS, ...}.
        [ -e "$fault_table" ] || fail "$fault_table is not in $root"
        mapped=$(grep -oE '\{E[A-Z0-9]+,' "$fault_table" | tr -d '{,' | paste -sd '|') ||
            fail "no errno constant found in the table of $fault_table"
        posix+="|\\b($mapped)\\b"
        status=0
        if grep -rnE "$posix" "${layers[@]}"; then
            echo "POSIX named above platform/posix/ (the lines above)" >&2
            status=1
        fi
        windows_found=0
        grep -rniE "$windows_headers" "${layers[@]}" && windows_found=1
        grep -rnE "$windows_names" "${layers[@]}" && windows_found=1
        if [ "$windows_found" -eq 1 ]; then
            echo "Windows named above platform/windows/ (the lines above)" >&2
            status=1
        fi
        exit "$status"
        ;;
    includes)
        root=${2:?usage: check_layers.sh includes SOURCE_ROOT}
        cd "$root"
        product=(app console dialogue platform)
        for folder in "${product[@]}"; do
            [ -d "$folder" ] || fail "$folder is not in $root"
        done
        if grep -rnE "$dot_dot_include" "${product[@]}"; then
            echo "an include leaves its layer's folder by .. (the lines above): name the layer instead" >&2
            exit 1
        fi
        exit 0
        ;;
    windows-compile)
        compiler=${2:?usage: check_layers.sh windows-compile COMPILER INCLUDE_DIRS SOURCE...}
        include_dirs=${3:?usage: check_layers.sh windows-compile COMPILER INCLUDE_DIRS SOURCE...}
        shift 3
        if ! command -v "$compiler" >/dev/null; then
            [ "${QUARRE_REQUIRE_ALL_TOOLS:-0}" = 1 ] && fail "$compiler (g++-mingw-w64-x86-64-posix) is not installed"
            echo "SKIP: $compiler (g++-mingw-w64-x86-64-posix) is not installed"
            exit 77
        fi
        includes=()
        IFS=';' read -r -a dirs <<<"$include_dirs"
        for dir in "${dirs[@]}"; do includes+=("-I$dir"); done
        [ $# -gt 0 ] || fail "no source to compile"
        status=0
        for source in "$@"; do
            "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror "${includes[@]}" -c "$source" -o /dev/null ||
                { echo "does not compile for Windows: $source" >&2; status=1; }
        done
        exit "$status"
        ;;
    *)
        echo "usage: check_layers.sh names SOURCE_ROOT | includes SOURCE_ROOT | windows-compile COMPILER INCLUDE_DIRS SOURCE..." >&2
        exit 2
        ;;
esac
