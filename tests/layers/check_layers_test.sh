#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The layer check finds each kind of name it knows, planted in each layer of a
# copy of the sources, and passes the copy as it is.
#
#   check_layers_test.sh CHECK SOURCE_ROOT
set -euo pipefail
check=${1:?usage: check_layers_test.sh CHECK SOURCE_ROOT}
root=${2:?usage: check_layers_test.sh CHECK SOURCE_ROOT}

work=$(mktemp -d "${TMPDIR:-/tmp}/quarre-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/platform"
cp -r "$root/console" "$root/dialogue" "$work/"
cp -r "$root/platform/platform.h" "$root/platform/shared" "$root/platform/vt" "$work/platform/"

"$check" names "$work" >/dev/null || {
    echo "FAIL: the sources as they are do not pass" >&2
    exit 1
}

# The file a line is planted in, and the line.
cases=(
    'console/console.cpp|#include <unistd.h>'
    'console/console.h|#include <sys/stat.h>'
    'dialogue/run.cpp|#include <cerrno>'
    'dialogue/config_file.cpp|    if (error == ENOSPC) return;'
    'platform/platform.h|    int saved = errno;'
    'platform/shared/key_decoder.cpp|// raise(SIGINT) ends the run'
    'platform/vt/frame_encoder.cpp|#include <termios.h>'
    'console/line_input.cpp|#include <windows.h>'
    'dialogue/panel.cpp|#include <Windows.h>'
    'dialogue/dialogue.h|    HANDLE file = nullptr;'
    'platform/platform.h|using Error = DWORD;'
    'platform/shared/cp437.cpp|#ifdef _WIN32'
    'platform/vt/terminfo.cpp|BOOL WINAPI on_control(DWORD);'
)
failed=0
for case in "${cases[@]}"; do
    file=${case%%|*}
    line=${case#*|}
    cp "$work/$file" "$work/$file.kept"
    printf '%s\n' "$line" >>"$work/$file"
    if "$check" names "$work" >/dev/null 2>&1; then
        echo "FAIL: not found: '$line' in $file" >&2
        failed=1
    fi
    mv "$work/$file.kept" "$work/$file"
done
exit "$failed"
