// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// UTF-8 to and from code points, for the tests and tools that read a
// terminal's cells or compare texts with them. Input is taken to be valid
// UTF-8; nothing here checks it.
#pragma once

#include <string>
#include <string_view>

namespace quarre::e2e {

void append_utf8(std::string& out, char32_t code_point);
std::string to_utf8(std::u32string_view code_points);
std::u32string from_utf8(std::string_view utf8);

// How many bytes at the end of `bytes` begin a character whose last bytes
// have not come yet; 0 when the last character is whole. Any bytes may come:
// a stray continuation byte is nobody's beginning.
std::size_t unfinished_character_length(std::string_view bytes);

}  // namespace quarre::e2e
