#!/bin/sh
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# Every file that the repository tracks names its licence and its copyright
# holder as packagers' tools read them: `reuse lint` passes on a copy of
# those files as they are in the work tree. What git does not track (a
# packager's debian/, debhelper's obj-*/ tree, someone's notes) is not the
# project's and is not checked. Where reuse or git is missing the check is
# skipped with exit code 77 and the reason; QUARRE_REQUIRE_ALL_TOOLS=1 (the
# test command sets it) makes that a failure.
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
# Which files are the project's only git can say: a copy of the source
# without its history cannot be told from what was added to it.
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIP: $source_dir is not a git work tree that git can read here"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarre-licences.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A tracked file deleted in the work tree is no longer there to check.
(cd "$source_dir" && git ls-files -z --cached | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -c) | tar -x -C "$scratch"
# reuse reads its files through git where it can.
git -C "$scratch" init -q
git -C "$scratch" add -A
reuse --root "$scratch" lint
