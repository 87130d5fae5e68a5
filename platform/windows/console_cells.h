// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// How the model's cells become cells of a Windows console: the glyph as a
// UTF-16 character, the PC attribute as the console's own (the same bits), the
// blink emulated, and the runs of cells that changed.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace quarre::windows {

// The Unicode character of code page 437 that shows `code`; 0 and 255 are blanks.
[[nodiscard]] wchar_t cp437_utf16(std::uint8_t code);

enum class Look : std::uint8_t {
    Colour,      // the PC attribute as it is
    Monochrome,  // as a monochrome PC display: bright, reverse video, blink
};

// The look for the environment's NO_COLOR (null when unset).
[[nodiscard]] Look look_for(const char* no_color);

// How often blinking cells show and hide.
inline constexpr std::chrono::milliseconds kBlinkPhase{250};

// Whether blinking cells are hidden at `now`: the phases run on the clock,
// so that every frame agrees on them.
[[nodiscard]] bool blink_hidden_at(TimePoint now);
// When the phase after the one of `now` begins.
[[nodiscard]] TimePoint next_blink_change(TimePoint now);

// The console attribute of a PC attribute. The console reads bit 7 as a
// bright background, so blink is left out; a blinking cell in its hidden
// phase is drawn in its background colour.
[[nodiscard]] WORD console_attribute(std::uint8_t attribute, Look look, bool blink_hidden);

// The cells of the console that show `image`, row by row, 80 a row.
using ConsoleCells = std::array<CHAR_INFO, kScreenRows * kScreenColumns>;
void console_cells(const ScreenImage& image, Look look, bool blink_hidden, ConsoleCells& cells);
[[nodiscard]] bool any_blinking(const ScreenImage& image);

// A run of cells in one row that differ between two pictures: columns
// [first, last], 0-based.
struct [[nodiscard]] ChangedRun {
    int row;
    int first;
    int last;
    friend bool operator==(ChangedRun, ChangedRun) = default;
};
// The first run of changed cells at or after (row, column) within the first
// `rows` rows, none when the pictures agree there.
[[nodiscard]] std::optional<ChangedRun> next_changed_run(const ConsoleCells& shown,
                                                         const ConsoleCells& wanted, int rows, int row,
                                                         int column);

}  // namespace quarre::windows
