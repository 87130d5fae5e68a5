// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/command_line.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/text.h"

namespace quarre::windows {

// The blank after the program's name stays in the result: `"a b.exe" /x` gives ` /x`.
std::wstring_view command_tail(std::wstring_view command_line) {
    std::size_t end = 0;
    if (command_line.starts_with(L'"')) {
        end = command_line.find(L'"', 1);
        // With no closing quote the whole line counts as the name, and the tail is empty.
        end = end == std::wstring_view::npos ? command_line.size() : end + 1;
    } else {
        // npos is the largest size_t, so min() turns "no blank found" into the line's length.
        end = std::min(command_line.find_first_of(L" \t"), command_line.size());
    }
    return command_line.substr(end);
}

std::string command_tail_of_process() { return oem_text(command_tail(GetCommandLineW())); }

}  // namespace quarre::windows
