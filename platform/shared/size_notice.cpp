// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/shared/size_notice.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"
#include "platform/shared/cp437.h"

namespace quarre::shared {

// Words a size message to fit the width at hand, and separately decides whether an image loses
// anything visible to missing rows. The two functions share no state; both measure against
// kScreenRows and kScreenColumns.
std::string size_notice(int rows, int columns, Screen screen) {
    // The longest form that fits the row; the last is cut if even it does not.
    struct Form {
        std::string_view before_needed;
        std::string_view before_actual;
    };
    constexpr std::array<Form, 4> kTerminalForms = {{
        {"quarre-setup needs ", "; this terminal is "},
        {"quarre-setup needs ", ", has "},
        {"needs ", ", has "},
        {"", " > "},
    }};
    constexpr std::array<Form, 4> kConsoleWindowForms = {{
        {"quarre-setup needs ", "; this console window is "},
        {"quarre-setup needs ", ", has "},
        {"needs ", ", has "},
        {"", " > "},
    }};
    const auto& forms = screen == Screen::ConsoleWindow ? kConsoleWindowForms : kTerminalForms;
    std::string needed = std::to_string(kScreenColumns) + "x" + std::to_string(kScreenRows);
    std::string actual = std::to_string(columns) + "x" + std::to_string(rows);
    // A negative count would wrap to a huge size_t and let the longest form through; taken as 0,
    // it ends in an empty notice.
    auto width = static_cast<std::size_t>(std::max(columns, 0));
    std::string notice;
    for (const Form& form : forms) {
        notice = std::string(form.before_needed) + needed + std::string(form.before_actual) + actual;
        if (notice.size() <= width) return notice;
    }
    // Reached only when even the last form is too long, so this cuts and never pads.
    notice.resize(width);
    return notice;
}

bool image_fits(const ScreenImage& image, int rows, int columns) {
    if (columns < kScreenColumns) return false;
    // Starts at the first missing row: 20 rows give 21, a negative count gives 1.
    for (int row = std::max(rows + 1, 1); row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            // Comparing glyphs, not codes, lets 0 and 255 pass as blanks too.
            if (cp437_utf8(image.at(row, column).character) != " ") return false;
        }
    }
    return true;
}

}  // namespace quarre::shared
