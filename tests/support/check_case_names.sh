#!/usr/bin/env bash
# Checks that every parametrised case of the test programs given has a name
# made from its data: none numbered by gtest, no parameter shown as a dump of
# its memory, which changes from build to build.
#
#   check_case_names.sh TEST_PROGRAM...
set -euo pipefail

status=0
for program in "$@"; do
    listing=$("$program" --gtest_list_tests)
    if unnamed=$(grep -E '^  [^ ]*/[0-9]+( |$)|byte object' <<<"$listing"); then
        echo "FAIL: cases of $program without a name from their data:" >&2
        echo "$unnamed" >&2
        status=1
    fi
done
exit "$status"
