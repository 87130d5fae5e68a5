#!/bin/sh
# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# The licence check looks at what the repository tracks, and at all of it:
# in a clone of SOURCE_DIR's tracked files, untracked files without a
# licence (a packager's debian/, debhelper's build tree, notes) leave it
# passing, and one tracked file without one fails it.
#
#   check_licences_test.sh CHECK SOURCE_DIR
set -eu
check=$1 source_dir=$2

for tool in reuse git; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [ "${QUARRE_REQUIRE_ALL_TOOLS:-0}" = 1 ]; then
        echo "FAIL: $tool ($tool) is not installed" >&2
        exit 1
    fi
    echo "SKIP: $tool ($tool) is not installed"
    exit 77
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarre-licences-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
clone=$scratch/clone
mkdir "$clone"
(cd "$source_dir" && git ls-files -z --cached | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -c) | tar -x -C "$clone"
git -C "$clone" init -q
git -C "$clone" add -A

mkdir -p "$clone/debian/source" "$clone/obj-x86_64-linux-gnu/CMakeFiles"
echo "3.0 (quilt)" >"$clone/debian/source/format"
echo "a packager's rules" >"$clone/debian/rules"
echo "built" >"$clone/obj-x86_64-linux-gnu/CMakeFiles/Makefile.cmake"
echo "to do" >"$clone/notes.txt"
"$check" "$clone" >"$scratch/untracked.log" 2>&1 || {
    cat "$scratch/untracked.log" >&2
    echo "FAIL: untracked files without a licence fail the check" >&2
    exit 1
}

git -C "$clone" add notes.txt
if "$check" "$clone" >"$scratch/tracked.log" 2>&1; then
    cat "$scratch/tracked.log" >&2
    echo "FAIL: a tracked file without a licence passes the check" >&2
    exit 1
fi
grep -q 'notes.txt' "$scratch/tracked.log" || {
    cat "$scratch/tracked.log" >&2
    echo "FAIL: the check does not name the tracked file without a licence" >&2
    exit 1
}
echo "untracked files are left alone; a tracked one without a licence is named"
