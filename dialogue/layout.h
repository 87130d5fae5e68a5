// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Where the dialogue writes, and in which colours: the places and colours
// that several of its screens share, and the shapes its tables of texts take.
#pragma once

#include <string_view>

namespace quarre {

// A text and where it goes: 1-based row and column.
struct PlacedText {
    int row;
    int column;
    std::string_view text;
};

// The question line, inside the question frame: every question is asked on
// it, and the run's messages after the questions are shown on it.
inline constexpr int kQuestionRow = 17;
inline constexpr int kQuestionColumn = 6;
// The modem question's row, below its warning on the question line.
inline constexpr int kModemQuestionRow = 18;
// The blanks that clear the question line: between questions (columns 6-70),
// and once the file is written.
inline constexpr int kQuestionLineBlanks = 65;
inline constexpr int kWrittenLineBlanks = 59;

// A foreground and a background colour.
struct Colours {
    int foreground;
    int background;
};
// The colours the error trap restores and writes its last report in.
inline constexpr Colours kNormalColours{7, 0};
// The error screen's: black on white.
inline constexpr Colours kErrorScreenColours{0, 7};

// A foreground colour for each scheme. kKeepColour: no colour is set, the
// colours in force stay.
inline constexpr int kKeepColour = -1;
struct SchemeColour {
    int monochrome_scheme;
    int colour_scheme;
};
constexpr int colour_in_scheme(SchemeColour colours, bool colour_scheme) {
    return colour_scheme ? colours.colour_scheme : colours.monochrome_scheme;
}

}  // namespace quarre
