// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "screen_shot.h"

#include <algorithm>

namespace quarre::bench {

// Turns an emulated terminal into a plain value and decides whether two such values look alike.
// Cells are copied row by row from position 1,1, the order ScreenShot::at counts on: with 80
// columns, row 2 column 1 is index 80. Sizes and cursors must match before cells are compared.
ScreenShot take_shot(const e2e::TerminalScreen& screen) {
    ScreenShot shot;
    shot.size = screen.size();
    shot.cursor = screen.cursor();
    shot.cells.reserve(static_cast<std::size_t>(shot.size.rows * shot.size.columns));
    for (int row = 1; row <= shot.size.rows; ++row)
        for (int column = 1; column <= shot.size.columns; ++column)
            shot.cells.push_back(screen.cell(row, column));
    return shot;
}

bool shows_only_background(const e2e::TerminalCell& cell) {
    return cell.code_point == U' ' && !cell.reverse && !cell.underline;
}

// Two plain blanks differ only by background, so a bold blank equals a normal one.
bool same_cell(const e2e::TerminalCell& a, const e2e::TerminalCell& b) {
    if (shows_only_background(a) && shows_only_background(b)) return a.background == b.background;
    return a.code_point == b.code_point && a.foreground == b.foreground && a.background == b.background &&
           a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse && a.underline == b.underline &&
           a.italic == b.italic;
}

bool same_screen(const ScreenShot& a, const ScreenShot& b) {
    return a.size == b.size && a.cursor == b.cursor &&
           std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), b.cells.end(), same_cell);
}

}  // namespace quarre::bench
