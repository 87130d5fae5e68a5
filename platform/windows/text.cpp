// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/text.h"

#include <windows.h>

#include <algorithm>

namespace quarre::windows {

// Converts UTF-16 to OEM bytes with one call that measures and one that fills, and widens ASCII
// unit by unit.
std::string oem_text(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_OEMCP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    // A measuring call that fails gives 0, and so an empty string.
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) WideCharToMultiByte(CP_OEMCP, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

// Plain widening holds for ASCII only.
std::wstring wide_text(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace quarre::windows
