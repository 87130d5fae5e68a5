// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A picture of an emulated terminal's screen, as a PC text display would
// show it: every cell's background, its character in its colour, the cursor.
// Made from the screen that the program drew, so a picture is never drawn by
// hand; written out as SVG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_screen.h"

namespace quarre::screenshot {

using Rgb = std::uint32_t;  // 0xRRGGBB

// The PC text palette, by PC colour number 0-15.
Rgb pc_colour(int number);

// The size of one cell in the picture: the PC's 9x16 character box.
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;

// A run of cells on one row with the same background.
struct BackgroundRun {
    int row = 1;  // 1-based
    int column = 1;
    int length = 1;
    Rgb colour = 0;
    friend bool operator==(const BackgroundRun&, const BackgroundRun&) = default;
};

// A run of characters on one row in the same colour and style; blanks and
// box glyphs end it.
struct TextRun {
    int row = 1;
    int column = 1;
    std::u32string text;
    Rgb colour = 0;
    bool blink = false;
    bool underline = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// One of the double-line frame glyphs, drawn as lines rather than taken from
// a font, so that a frame's strokes meet from cell to cell in any viewer.
struct BoxGlyph {
    int row = 1;
    int column = 1;
    char32_t code_point = U'\u2550';
    Rgb colour = 0;
    friend bool operator==(const BoxGlyph&, const BoxGlyph&) = default;
};

// Whether `code_point` is one of the glyphs that BoxGlyph draws.
bool is_box_glyph(char32_t code_point);

// The PC's underline cursor, in the colour of its cell's character.
struct CursorMark {
    int row = 1;
    int column = 1;
    Rgb colour = 0;
    friend bool operator==(const CursorMark&, const CursorMark&) = default;
};

struct Picture {
    e2e::TerminalSize size;
    Rgb screen_colour = 0;                   // what lies under every cell
    std::vector<BackgroundRun> backgrounds;  // only those that differ from it
    std::vector<TextRun> texts;
    std::vector<BoxGlyph> box_glyphs;
    std::optional<CursorMark> cursor;  // when the cursor is shown
};

Picture picture_of(const e2e::TerminalScreen& screen);

// A standalone SVG document; `title` describes the picture for readers that
// cannot see it.
std::string to_svg(const Picture& picture, std::string_view title);

}  // namespace quarre::screenshot
