// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Finding and reading the compiled terminfo entry of the terminal, as the
// terminal libraries do, without one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vt/terminfo.h"

namespace quarre::posix {

// The directories searched for an entry, in order, from TERMINFO, HOME and
// TERMINFO_DIRS (null when unset): TERMINFO, ~/.terminfo, each directory of
// TERMINFO_DIRS (an empty one is /usr/share/terminfo), then /etc/terminfo,
// /lib/terminfo and /usr/share/terminfo; each once.
std::vector<std::string> terminfo_directories(const char* terminfo, const char* home,
                                              const char* terminfo_dirs);

// Where the entry of `term` lies below a terminfo directory: under its first
// letter ("x/xterm") or, on systems that cannot tell case apart, under that
// letter's number in hex ("78/xterm"). Empty for a name that cannot be one.
[[nodiscard]] std::vector<std::string> terminfo_entry_paths(std::string_view term);

// The first readable entry of `term` in `directories`; nullopt when there is
// none.
std::optional<vt::TerminfoEntry> find_terminfo_entry(std::string_view term,
                                                     const std::vector<std::string>& directories);

// The entry of the terminal `term` (null when TERM is unset), searched where
// TERMINFO, HOME and TERMINFO_DIRS say.
[[nodiscard]] std::optional<vt::TerminfoEntry> terminfo_entry_of(const char* term);

}  // namespace quarre::posix
