#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Wine's set-up of a new prefix through scripts/wine-run writes nothing into
# HOME: its menus and desktop entries go to the folders beside the prefix.
#   wine_home_test.sh WINE-RUN WORK-DIRECTORY
set -euo pipefail
wine_run=$1
work=$2
rm -rf "$work"
mkdir -p "$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export HOME="$work/home" WINEPREFIX="$work/prefix"
# The new prefix has a server of its own: ended on every way out.
trap 'wineserver -k 2>/dev/null || true' EXIT
"$wine_run" cmd /c exit </dev/null
written=$(find "$HOME" -mindepth 1)
if [ -n "$written" ]; then
    printf 'written into HOME:\n%s\n' "$written"
    exit 1
fi
# Where the set-up's desktop files went instead: so the set-up did run.
if [ -z "$(find "$WINEPREFIX.home" -mindepth 1 -print -quit)" ]; then
    echo "nothing beside the prefix: did wine's set-up run?"
    exit 1
fi
