// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The model's cells as console cells: glyphs, attributes in colour and in
// monochrome, the blink's phases and the runs of changed cells.
#include "platform/windows/console_cells.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/test_names.h"

namespace quarre::windows {
namespace {

using std::chrono::milliseconds;

TEST(ConsoleCells, GlyphsAreTheUnicodeCharactersOfCodePage437) {
    EXPECT_EQ(cp437_utf16('A'), L'A');
    EXPECT_EQ(cp437_utf16(201), L'\u2554');
    EXPECT_EQ(cp437_utf16(205), L'\u2550');
    EXPECT_EQ(cp437_utf16(187), L'\u2557');
    EXPECT_EQ(cp437_utf16(186), L'\u2551');
    EXPECT_EQ(cp437_utf16(200), L'\u255A');
    EXPECT_EQ(cp437_utf16(188), L'\u255D');
    EXPECT_EQ(cp437_utf16(1), L'\u263A');
    EXPECT_EQ(cp437_utf16(0), L' ');
    EXPECT_EQ(cp437_utf16(255), L' ');
}

struct AttributeCase {
    const char* name;
    std::uint8_t attribute;
    Look look;
    WORD shown;
    WORD hidden;  // in the blink's hidden phase
};

void PrintTo(const AttributeCase& c, std::ostream* out) { *out << c.name; }

class Attributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(Attributes, AsTheConsoleShowsThem) {
    EXPECT_EQ(console_attribute(GetParam().attribute, GetParam().look, false), GetParam().shown);
    EXPECT_EQ(console_attribute(GetParam().attribute, GetParam().look, true), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(Looks, Attributes,
                         ::testing::Values(
                             // The PC's bits are the console's: only blink has no place there.
                             AttributeCase{"grey_on_black", 0x07, Look::Colour, 0x07, 0x07},
                             AttributeCase{"yellow_on_blue", 0x1E, Look::Colour, 0x1E, 0x1E},
                             AttributeCase{"bright_white_on_red", 0x4F, Look::Colour, 0x4F, 0x4F},
                             AttributeCase{"blinking_yellow_on_blue", 0x9E, Look::Colour, 0x1E, 0x11},
                             AttributeCase{"blinking_grey_on_black", 0x87, Look::Colour, 0x07, 0x00},
                             // Monochrome: bright for 8-15, reverse video for a dark foreground
                             // on a light background.
                             AttributeCase{"mono_normal", 0x07, Look::Monochrome, 0x07, 0x07},
                             AttributeCase{"mono_bright", 0x0F, Look::Monochrome, 0x0F, 0x0F},
                             AttributeCase{"mono_yellow_on_blue", 0x1E, Look::Monochrome, 0x0F, 0x0F},
                             AttributeCase{"mono_black_on_grey", 0x70, Look::Monochrome, 0x70, 0x70},
                             AttributeCase{"mono_blinking", 0x87, Look::Monochrome, 0x07, 0x00},
                             AttributeCase{"mono_blinking_reverse", 0xF0, Look::Monochrome, 0x70, 0x77}),
                         named_by(&AttributeCase::name));

TEST(ConsoleCells, LookIsMonochromeWhereNoColorIsSetAndNotEmpty) {
    EXPECT_EQ(look_for(nullptr), Look::Colour);
    EXPECT_EQ(look_for(""), Look::Colour);
    EXPECT_EQ(look_for("1"), Look::Monochrome);
}

TEST(ConsoleCells, BlinkPhasesAreQuarterSecondsOfTheClock) {
    EXPECT_FALSE(blink_hidden_at(milliseconds(0)));
    EXPECT_FALSE(blink_hidden_at(milliseconds(249)));
    EXPECT_TRUE(blink_hidden_at(milliseconds(250)));
    EXPECT_TRUE(blink_hidden_at(milliseconds(499)));
    EXPECT_FALSE(blink_hidden_at(milliseconds(500)));
    EXPECT_EQ(next_blink_change(milliseconds(0)), milliseconds(250));
    EXPECT_EQ(next_blink_change(milliseconds(260)), milliseconds(500));
    EXPECT_EQ(next_blink_change(milliseconds(500)), milliseconds(750));
}

TEST(ConsoleCells, OnlyAVisibleBlinkingCellBlinks) {
    ScreenImage image;
    EXPECT_FALSE(any_blinking(image));
    image.at(25, 80) = Cell{' ', 0x9E};  // a blank shows the same in both phases
    EXPECT_FALSE(any_blinking(image));
    image.at(17, 22) = Cell{'R', 0x9E};
    EXPECT_TRUE(any_blinking(image));
}

TEST(ConsoleCells, ChangedRunsJoinAcrossAFewUnchangedCells) {
    ScreenImage before;
    ScreenImage after;
    after.at(1, 1).character = 'a';
    after.at(1, 6).character = 'b';   // four unchanged between: one run
    after.at(1, 20).character = 'c';  // far off: a run of its own
    after.at(3, 80).attribute = 0x1F;
    ConsoleCells shown;
    ConsoleCells wanted;
    console_cells(before, Look::Colour, false, shown);
    console_cells(after, Look::Colour, false, wanted);
    std::vector<ChangedRun> runs;
    int row = 0;
    int column = 0;
    while (auto run = next_changed_run(shown, wanted, kScreenRows, row, column)) {
        runs.push_back(*run);
        row = run->row;
        column = run->last + 1;
    }
    EXPECT_EQ(runs, (std::vector<ChangedRun>{{0, 0, 5}, {0, 19, 19}, {2, 79, 79}}));
    // Rows past the window are not looked at.
    EXPECT_FALSE(next_changed_run(shown, wanted, 2, 1, 0).has_value());
}

}  // namespace
}  // namespace quarre::windows
