# SPDX-FileCopyrightText: 2026 the quarre-setup authors
# SPDX-License-Identifier: MIT

# What the build does where a library or tool that only tests need is
# missing. A plain build goes on without the tests that need it and says
# which they are and which Debian packages bring it; where every test must
# run (QUARRE_REQUIRE_ALL_TOOLS=1 in the environment, as the test command
# sets it), configuring fails.
#
#   quarre_test_tool_missing(WHAT LEFT_OUT PACKAGES)
#     WHAT: the missing piece; LEFT_OUT: the tests left out without it;
#     PACKAGES: the Debian packages that bring it
function(quarre_test_tool_missing what left_out packages)
  if("$ENV{QUARRE_REQUIRE_ALL_TOOLS}" STREQUAL "1")
    message(FATAL_ERROR "${what} is missing, which ${left_out} need; Debian: apt-get install ${packages} "
                        "(QUARRE_REQUIRE_ALL_TOOLS=1: every test must run)")
  endif()
  message(WARNING "${what} is missing: ${left_out} are left out. "
                  "Debian: apt-get install ${packages} (scripts/install-deps test installs every test's)")
endfunction()
