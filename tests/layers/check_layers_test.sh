#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The layer check finds each kind of name it knows and each way of leaving a
# layer's folder by "..", planted in each layer of a copy of the sources, and
# passes the copy as it is.
#
#   check_layers_test.sh CHECK SOURCE_ROOT
set -euo pipefail
check=${1:?usage: check_layers_test.sh CHECK SOURCE_ROOT}
root=${2:?usage: check_layers_test.sh CHECK SOURCE_ROOT}

work=$(mktemp -d "${TMPDIR:-/tmp}/quarre-layers.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$root/app" "$root/console" "$root/dialogue" "$root/platform" "$work/"

for mode in names includes; do
    "$check" "$mode" "$work" >/dev/null || {
        echo "FAIL: the sources as they are do not pass '$mode'" >&2
        exit 1
    }
done

# The check that must refuse it, the file a line is planted in, and the line.
cases=(
    'names|console/console.cpp|#include <unistd.h>'
    'names|console/console.h|#include <sys/stat.h>'
    'names|dialogue/run.cpp|#include <cerrno>'
    'names|dialogue/config_file.cpp|    if (error == ENOSPC) return;'
    'names|platform/platform.h|    int saved = errno;'
    'names|platform/shared/key_decoder.cpp|// raise(SIGINT) ends the run'
    'names|platform/vt/frame_encoder.cpp|#include <termios.h>'
    'names|console/line_input.cpp|#include <windows.h>'
    'names|dialogue/panel.cpp|#include <Windows.h>'
    'names|dialogue/dialogue.h|    HANDLE file = nullptr;'
    'names|platform/platform.h|using Error = DWORD;'
    'names|platform/shared/cp437.cpp|#ifdef _WIN32'
    'names|platform/vt/terminfo.cpp|BOOL WINAPI on_control(DWORD);'
    'includes|dialogue/run.cpp|#include "../platform/posix/waiting.h"'
    'includes|console/console.h|  #  include "console/../platform/vt/frame_encoder.h"'
    'includes|platform/vt/terminfo.cpp|#include <../posix/terminal_mode.h>'
    'includes|platform/posix/posix_display.cpp|#include "..\..\dialogue\dialogue.h"'
    'includes|app/main.cpp|#include "platform/windows/.."'
)
failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r mode file line <<<"$case"
    cp "$work/$file" "$work/$file.kept"
    printf '%s\n' "$line" >>"$work/$file"
    if "$check" "$mode" "$work" >/dev/null 2>&1; then
        echo "FAIL: '$mode' passes '$line' in $file" >&2
        failed=1
    fi
    mv "$work/$file.kept" "$work/$file"
done
exit "$failed"
