// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The notice shown in place of the model on a terminal that is too small.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quarre::shared {

// What the user calls the window the program runs in.
enum class Screen : std::uint8_t {
    Terminal,       // a terminal emulator
    ConsoleWindow,  // the Windows console
};

// The notice for a screen of `rows` by `columns`, cut to its width.
[[nodiscard]] std::string size_notice(int rows, int columns, Screen screen = Screen::Terminal);

// Whether a terminal of `rows` x `columns` has room for all there is to see
// of `image`: it is at least as wide as the model, and the rows it lacks hold
// only blanks, whatever their colours.
bool image_fits(const ScreenImage& image, int rows, int columns);

}  // namespace quarre::shared
