// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// draw_frame on its own: the glyphs, the cleared interior and the odd sizes.
#include <gtest/gtest.h>

#include "dialogue/dialogue.h"
#include "support/fake_platform.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::row_text;

// Draws frames on a fake machine and compares cells, rows as text, colours and the cursor. The
// fixture opens the console, since the tests call draw_frame without running the dialogue. After
// the step block come top row, left column, height and width: 5, 7, 9, 66 covers rows 5 to 13 and
// columns 7 to 72. row() gives the frame glyphs as +, = and |, so a test that must tell one corner
// from another reads the cell's code.
class Frame : public ::testing::Test {
protected:
    Frame() { run.console().open_console(); }
    const ScreenImage& shown() { return testing::shown(machine, run.console()); }
    std::string row(int r) { return row_text(shown(), r); }

    FakeMachine machine;
    Platform platform = machine.platform();
    // GoogleTest's Test class has a member function called Run, which would hide the class without
    // the qualifier.
    quarre::Run run{platform, {}};
};

TEST_F(Frame, GlyphsAndCursorOfTheTitleFrame) {
    draw_frame(run, StepBlock::MonochromeTitleFrame, 5, 7, 9, 66);
    const ScreenImage& screen = shown();
    EXPECT_EQ(screen.at(5, 7).character, 201);
    // ASSERT_EQ ends the test at the first wrong cell, where EXPECT_EQ could report 64 of them.
    for (int column = 8; column <= 71; ++column) ASSERT_EQ(screen.at(5, column).character, 205);
    EXPECT_EQ(screen.at(5, 72).character, 187);
    for (int r = 6; r <= 12; ++r) {
        EXPECT_EQ(screen.at(r, 7).character, 186);
        EXPECT_EQ(screen.at(r, 72).character, 186);
    }
    EXPECT_EQ(screen.at(13, 7).character, 200);
    EXPECT_EQ(screen.at(13, 40).character, 205);
    EXPECT_EQ(screen.at(13, 72).character, 188);
    EXPECT_EQ(screen.cursor_row, 14);
    EXPECT_EQ(screen.cursor_column, 1);
    // The colours in force: a text written now takes them.
    run.console().write_text("#");
    EXPECT_EQ(shown().at(14, 1).attribute, make_attribute(7, 0));
}

TEST_F(Frame, DrawnOverTextLeavesTheInteriorBlank) {
    run.console().locate(3, 1);
    run.console().write_text(std::string(80, 'x'));
    draw_frame(run, StepBlock::MonochromeTitleFrame, 2, 10, 4, 20);
    // Index 8 is column 9: an x outside, the sides in columns 10 and 29 with 18 blanks between
    // them, and an x again in column 30.
    EXPECT_EQ(row(3).substr(8, 22), "x|                  |x");
}

TEST_F(Frame, SmallSizes) {
    draw_frame(run, StepBlock::MonochromeTitleFrame, 2, 1, 2, 5);  // no side rows
    EXPECT_EQ(row(2).substr(0, 5), "+===+");
    EXPECT_EQ(row(3).substr(0, 5), "+===+");
    EXPECT_EQ(shown().at(3, 1).character, 200);
    draw_frame(run, StepBlock::MonochromeTitleFrame, 6, 1, 1, 4);  // the bottom row replaces the top row
    EXPECT_EQ(shown().at(6, 1).character, 200);
    EXPECT_EQ(shown().at(6, 4).character, 188);
    EXPECT_EQ(shown().cursor_row, 7);
    draw_frame(run, StepBlock::MonochromeTitleFrame, 10, 1, 3, 2);  // width 2: only corners and sides
    EXPECT_EQ(row(10).substr(0, 3), "++ ");
    EXPECT_EQ(row(11).substr(0, 3), "|| ");
    EXPECT_EQ(row(12).substr(0, 3), "++ ");
}

TEST_F(Frame, ColourFollowsTheSchemeAtTheCall) {
    run.state().colour_scheme = true;
    draw_frame(run, StepBlock::MonochromeTitleFrame, 2, 1, 3, 10);
    // The step block is the same as in the other tests, so the colour comes from the flag in the
    // state.
    EXPECT_EQ(shown().at(3, 10).attribute, make_attribute(6, 0));
    run.console().write_text("#");  // in the colours in force
    EXPECT_EQ(shown().at(5, 1).attribute, make_attribute(6, 0));
}

TEST_F(Frame, ABottomRowOnRow24ScrollsTheFrameUp) {
    draw_frame(run, StepBlock::MonochromeTitleFrame, 22, 1, 3, 10);
    // The frame is drawn on rows 22 to 24, and the line break after its bottom row scrolls it up
    // to rows 21 to 23.
    EXPECT_EQ(row(21).substr(0, 10), "+========+");
    EXPECT_EQ(row(23).substr(0, 10), "+========+");
    EXPECT_EQ(row(24).substr(0, 10), std::string(10, ' '));
}

}  // namespace
}  // namespace quarre
