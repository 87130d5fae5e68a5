#!/bin/sh
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Every file of the source tree names its licence and its copyright holder
# as packagers' tools read them: `reuse lint` passes. Where reuse or git is
# missing the check is skipped with exit code 77 and the reason;
# QUARRE_REQUIRE_ALL_TOOLS=1 (the test command sets it) makes that a failure.
#
#   check_licences.sh SOURCE_DIR
set -eu
source_dir=$1

for tool in reuse git; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [ "${QUARRE_REQUIRE_ALL_TOOLS:-0}" = 1 ]; then
        echo "FAIL: $tool ($tool) is not installed" >&2
        exit 1
    fi
    echo "SKIP: $tool ($tool) is not installed"
    exit 77
done
# reuse tells the build trees from the sources by what git ignores: a copy
# of the source without its history cannot be told apart.
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIP: $source_dir is not a git work tree that git can read here"
    exit 77
fi
cd "$source_dir"
exec reuse lint
