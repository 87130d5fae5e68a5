// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The size of a terminal window, in cells.
#pragma once

namespace quarre::e2e {

struct TerminalSize {
    int rows = 25;
    int columns = 80;
    friend bool operator==(TerminalSize, TerminalSize) = default;
};

}  // namespace quarre::e2e
