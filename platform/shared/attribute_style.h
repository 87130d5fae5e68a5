// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// How a PC attribute looks on a display that is no PC: the palette, the
// colour modes and the style of an attribute in each.
#pragma once

#include <array>
#include <cstdint>

namespace quarre::shared {

enum class ColourMode : std::uint8_t {
    Ansi16,      // SGR 30-37, 90-97, 40-47
    TrueColour,  // the exact PC palette as 24-bit RGB
    Monochrome,  // bold, reverse video and blink only
};

// The standard PC text palette.
struct Rgb {
    int red;
    int green;
    int blue;
};
inline constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// How a cell is drawn: a colour index (-1: the terminal's default) and flags.
struct Style {
    std::int8_t foreground = -1;
    std::int8_t background = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    friend bool operator==(Style, Style) = default;
};

// The look of a PC attribute in `mode`.
Style style_of(std::uint8_t attribute, ColourMode mode);

// Whether the environment's NO_COLOR (null when unset) asks for no colour:
// set and not empty. Every back end keeps this rule.
bool asks_for_no_colour(const char* no_color);

}  // namespace quarre::shared
