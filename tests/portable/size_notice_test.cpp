// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What a terminal or a console window smaller than the model can show, and
// the notice that takes the model's place where it cannot: the rules both
// back ends draw by.
#include "platform/shared/size_notice.h"

#include <gtest/gtest.h>

#include "support/sample_image.h"

namespace quarre::shared {
namespace {

using quarre::test_images::sample_image;

TEST(ImageFits, WhenTheRowsThatDoNotFitHoldOnlyBlanks) {
    struct Case {
        const char* name;
        int rows;
        int columns;
        int row;  // where a glyph is put, 0: none
        bool cursor_in_row_25;
        bool fits;
    } cases[] = {
        {"the model's size", 25, 80, 25, true, true},
        {"larger both ways", 50, 120, 25, false, true},
        {"a row short", 24, 80, 0, false, true},
        {"a row short, the row before the last used", 24, 80, 24, false, true},
        {"a row short, the last row used", 24, 80, 25, false, false},
        {"a row short, the cursor in the last row", 24, 80, 0, true, true},
        {"two rows short, the row before the last used", 23, 80, 24, false, false},
        {"two rows short, a row that fits used", 23, 80, 23, false, true},
        {"one row only, the panel below it", 1, 80, 1, false, false},
        {"wider and shorter", 20, 132, 0, false, true},
        {"a column short", 25, 79, 0, false, false},
    };
    for (const Case& c : cases) {
        ScreenImage image = sample_image();
        // Blanks of every kind, in colour, fill the last rows.
        for (int column = 1; column <= 80; ++column) {
            image.at(24, column) = Cell{static_cast<std::uint8_t>(column % 2 == 0 ? 0 : 255), 0x70};
            image.at(25, column) = Cell{' ', 0x1F};
        }
        if (c.row != 0) image.at(c.row, 80).character = 'x';
        image.cursor_visible = true;
        image.cursor_row = c.cursor_in_row_25 ? 25 : 17;
        EXPECT_EQ(image_fits(image, c.rows, c.columns), c.fits) << c.name;
    }
}

TEST(SizeNotice, SaysWhatItNeedsAndHasInTheLongestFormThatFits) {
    EXPECT_EQ(size_notice(12, 60), "quarre-setup needs 80x25; this terminal is 60x12");
    EXPECT_EQ(size_notice(24, 100), "quarre-setup needs 80x25; this terminal is 100x24");
    EXPECT_EQ(size_notice(12, 48), "quarre-setup needs 80x25; this terminal is 48x12");
    EXPECT_EQ(size_notice(12, 47), "quarre-setup needs 80x25, has 47x12");
    EXPECT_EQ(size_notice(12, 40), "quarre-setup needs 80x25, has 40x12");
    EXPECT_EQ(size_notice(12, 30), "needs 80x25, has 30x12");
    EXPECT_EQ(size_notice(5, 15), "80x25 > 15x5");
    EXPECT_EQ(size_notice(5, 8), "80x25 > ");
    EXPECT_EQ(size_notice(5, 0), "");
}

// The Windows console's notice names the console window; its shorter forms
// are the terminal's.
TEST(SizeNotice, NamesTheConsoleWindowWhereItFits) {
    struct Case {
        int rows;
        int columns;
        std::string_view notice;
    };
    for (const Case& c : {Case{24, 80, "quarre-setup needs 80x25; this console window is 80x24"},
                          Case{12, 54, "quarre-setup needs 80x25; this console window is 54x12"},
                          Case{12, 53, "quarre-setup needs 80x25, has 53x12"},
                          Case{12, 30, "needs 80x25, has 30x12"}, Case{5, 8, "80x25 > "}}) {
        EXPECT_EQ(size_notice(c.rows, c.columns, Screen::ConsoleWindow), c.notice) << c.columns;
    }
    EXPECT_EQ(size_notice(24, 80, Screen::Terminal), "quarre-setup needs 80x25; this terminal is 80x24");
}

}  // namespace
}  // namespace quarre::shared
