// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What an emulated terminal shows at one moment, as a value: compared to tell
// when two programs, or two moments, show the same screen.
#pragma once

#include <vector>

#include "terminal_screen.h"

namespace quarre::bench {

struct ScreenShot {
    e2e::TerminalSize size;
    std::vector<e2e::TerminalCell> cells;  // row by row
    e2e::CursorState cursor;

    const e2e::TerminalCell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * size.columns + column - 1)];
    }
};

ScreenShot take_shot(const e2e::TerminalScreen& screen);

// A blank that is neither reversed nor underlined: its foreground is not seen.
bool shows_only_background(const e2e::TerminalCell& cell);

// Whether two cells look the same.
bool same_cell(const e2e::TerminalCell& a, const e2e::TerminalCell& b);
bool same_screen(const ScreenShot& a, const ScreenShot& b);

}  // namespace quarre::bench
