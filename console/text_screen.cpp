// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The 25x80 cell grid. Rules it keeps:
// - A glyph written in column 80 moves the cursor to column 1 of the next row
//   at once; a line break on row 24 scrolls, on row 25 it moves to row 24 and
//   scrolls.
// - Scrolling moves rows 2-24 up and blanks row 24 in the current colours;
//   row 25 never moves.
#include <algorithm>

#include "console/console.h"

namespace quarre {

namespace {
constexpr int kScrollBottom = 24;
}

void TextScreen::move_cursor(int row, int column) {
    ++changes_;
    image_.cursor_row = row;
    image_.cursor_column = column;
}

void TextScreen::put_glyph(std::uint8_t character) {
    ++changes_;
    image_.at(image_.cursor_row, image_.cursor_column) = ScreenCell{character, colours_};
    if (++image_.cursor_column > kScreenColumns) line_break();
}

void TextScreen::line_break() {
    ++changes_;
    image_.cursor_column = 1;
    if (image_.cursor_row < kScrollBottom) {
        ++image_.cursor_row;
        return;
    }
    image_.cursor_row = kScrollBottom;
    scroll();
}

void TextScreen::cursor_left() {
    ++changes_;
    if (image_.cursor_column > 1) {
        --image_.cursor_column;
    } else if (image_.cursor_row > 1) {
        --image_.cursor_row;
        image_.cursor_column = kScreenColumns;
    }
}

void TextScreen::clear() {
    ++changes_;
    image_.cells.fill(ScreenCell{' ', colours_});
    move_cursor(1, 1);
}

void TextScreen::scroll() {
    auto first = image_.cells.begin();
    auto row_start = [&](int row) { return first + (row - 1) * kScreenColumns; };
    std::copy(row_start(2), row_start(kScrollBottom + 1), row_start(1));
    std::fill(row_start(kScrollBottom), row_start(kScrollBottom + 1), ScreenCell{' ', colours_});
}

}  // namespace quarre
