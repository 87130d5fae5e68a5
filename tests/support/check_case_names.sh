#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Checks that every parametrised case of the test programs given has a name
# made from its data: none numbered by gtest, no parameter shown as a dump of
# its memory, which changes from build to build.
#
#   check_case_names.sh [RUNNER...] -- TEST_PROGRAM...
#
# RUNNER: the command that runs a program of the build, e.g. the emulator of a
# cross build; none for a native one.
set -euo pipefail

runner=()
while [ "${1:-}" != -- ]; do
    [ $# -gt 0 ] || { echo "usage: check_case_names.sh [RUNNER...] -- TEST_PROGRAM..." >&2; exit 2; }
    runner+=("$1")
    shift
done
shift

status=0
for program in "$@"; do
    listing=$("${runner[@]}" "$program" --gtest_list_tests)
    if unnamed=$(grep -E '^  [^ ]*/[0-9]+( |$)|byte object' <<<"$listing"); then
        echo "FAIL: cases of $program without a name from their data:" >&2
        echo "$unnamed" >&2
        status=1
    fi
done
exit "$status"
