// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The glyphs of code page 437, as a terminal is sent them.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarre::shared {

// The UTF-8 bytes of the Unicode character that shows `code`; 0 and 255,
// blank on the PC, are sent as a blank.
std::string_view cp437_utf8(std::uint8_t code);

// The ASCII stand-in for `code` on a terminal that is not UTF-8: 32-126 as
// they are, line-drawing glyphs as '+', '-', '=' and '|', blanks as blanks,
// every other glyph '?'.
char cp437_ascii(std::uint8_t code);

}  // namespace quarre::shared
