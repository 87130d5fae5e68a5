// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Texts between the program's bytes (code page 437, as the PC had them) and
// the UTF-16 of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace quarre::windows {

// In the console's OEM code page; a character it lacks becomes '?'.
[[nodiscard]] std::string oem_text(std::wstring_view text);
// An ASCII name such as "QUARRE.CFG" as UTF-16.
[[nodiscard]] std::wstring wide_text(std::string_view ascii);

}  // namespace quarre::windows
