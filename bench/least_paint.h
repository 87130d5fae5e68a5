// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The fewest bytes that paint a screen on a terminal whose contents are
// unknown: the screen cleared in its commonest blank, then every cell that
// differs from that blank in UTF-8, with the shortest cursor move between runs
// of such cells (or the blanks between them, where fewer) and the shortest
// SGR where the colours change. It is the yardstick for a program's first
// frame and the screen the floor program writes.
#pragma once

#include <cstddef>
#include <string>

#include "screen_shot.h"

namespace quarre::bench {

struct Paint {
    std::string bytes;
    std::size_t clear_bytes = 0;   // the blank's colours and the erase
    std::size_t glyph_bytes = 0;   // the cells, in UTF-8
    std::size_t move_bytes = 0;    // cursor moves, and blanks written in place of one
    std::size_t colour_bytes = 0;  // SGR changes
};

// `line_feed_moves`: LF only moves the cursor down, as on a terminal without
// output processing (raw mode); otherwise a move down is spelt ESC [ n B.
Paint least_paint(const ScreenShot& screen, bool line_feed_moves);

}  // namespace quarre::bench
