// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The command text of a Windows program: what follows the program's name on
// its command line, as typed.
#pragma once

#include <string>
#include <string_view>

namespace quarre::windows {

// `command_line` less the program's name as Windows reads it (up to the
// closing quote when it starts with one, else up to the first blank or tab).
[[nodiscard]] std::wstring_view command_tail(std::wstring_view command_line);

// The tail of this process's command line in the console's code page (437 on
// a PC), for the run to make its command text of.
[[nodiscard]] std::string command_tail_of_process();

}  // namespace quarre::windows
