// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The whole run on the fake machine: the panels, the endings, the command
// text, the break key and the signals.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dialogue/dialogue.h"
#include "support/fake_platform.h"
#include "support/test_names.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::picture;
using testing::row_text;
using testing::rtrim;
using testing::run_dialogue;
using testing::trimmed_picture;

// Plays the whole dialogue on a FakeMachine and compares how the run ended and what the last
// screen image holds. Keys, breaks and signals have to be set up before the run starts, since a
// single call carries it through to its end. Nine answers lead to one of two endings: the hand-off
// when the command text is exactly "/S", the banner otherwise; when the keys run out, the run ends
// as a break. The panel below is shared by the first two tests, and its element 16 is screen row
// 17, because rows and columns count from 1.
const std::vector<std::string> kMonochromePanelWithColourQuestion = {
    "",
    "",
    "",
    "",
    "      +================================================================+",
    "      |                                                                |",
    "      |                     Modem Quarrendel Ver 2.1                   |",
    "      |                        By Tobin Vaskeray                       |",
    "      |                                                                |",
    "      |                 Configuration program underway!                |",
    "      |           Defaults are indicated by [bracketed] items          |",
    "      |An ATZ is sent to the modem first then the Initialization String|",
    "      +================================================================+",
    "",
    "",
    "    +====================================================================+",
    "    |Do you want colour? [Y]es (N)o ?                                    |",
    "    |                                                                    |",
    "    +====================================================================+",
    "",
    "",
    "",
    "",
    "",
    "",
};

// Answers for all nine questions, each an empty line.
const std::string kNineEnters(9, '\r');

// The picture shows frames as '+', '=' and '|', so it cannot tell a double-line corner from
// another character. The raw codes and the attributes are therefore checked cell by cell as well.
TEST(WholeRun, MonochromePanelWithTheColourQuestion) {
    FakeMachine machine;
    EXPECT_EQ(run_dialogue(machine), EndOfRun::break_key());  // the input ends at the first question
    const ScreenImage& screen = machine.display.last;
    EXPECT_EQ(trimmed_picture(screen), kMonochromePanelWithColourQuestion);
    struct At {
        int row, column, attribute;
    };
    // Frame corners, ordinary text and the screen's outer corners are all 0x07; only the title and
    // the author line, sampled at the first letter (7,29) and the last (8,48), are bright, 0x0F.
    for (At at : {At{5, 7, 0x07}, At{9, 72, 0x07}, At{13, 40, 0x07}, At{7, 29, 0x0F}, At{8, 48, 0x0F},
                  At{10, 25, 0x07}, At{12, 71, 0x07}, At{16, 5, 0x07}, At{19, 74, 0x07}, At{17, 6, 0x07},
                  At{1, 1, 0x07}, At{25, 80, 0x07}}) {
        EXPECT_EQ(screen.at(at.row, at.column).attribute, at.attribute) << at.row << "," << at.column;
    }
    EXPECT_EQ(screen.at(5, 7).character, 201);
    EXPECT_EQ(screen.at(5, 8).character, 205);
    EXPECT_EQ(screen.at(5, 72).character, 187);
    EXPECT_EQ(screen.at(6, 7).character, 186);
    EXPECT_EQ(screen.at(13, 7).character, 200);
    EXPECT_EQ(screen.at(13, 72).character, 188);
    // The question fills columns 6 to 37 of row 17; the cursor waits at 39, one blank after the
    // question mark.
    EXPECT_EQ(screen.cursor_row, 17);
    EXPECT_EQ(screen.cursor_column, 39);
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_TRUE(machine.display.closed);
}

// An empty answer takes the bracketed default, [Y], so the same panel has to reappear in colour.
// Only row 17 differs in text, as it already holds the second question, where the input runs out.
TEST(WholeRun, ColourPanelAfterAnEmptyColourAnswer) {
    FakeMachine machine;
    machine.keyboard.type("\r");
    EXPECT_EQ(run_dialogue(machine), EndOfRun::break_key());
    const ScreenImage& screen = machine.display.last;
    std::vector<std::string> expected = kMonochromePanelWithColourQuestion;
    expected[16] = "    |What Com Port  i.e. [COM1], COM2 ?                                  |";
    EXPECT_EQ(trimmed_picture(screen), expected);
    struct At {
        int row, column, attribute;
    };
    // Column 70 of row 17 has the question's colour, but 73, still inside the frame, has the
    // frame's: the question's colour stops short of the right border at column 74.
    for (At at : {At{5, 7, 0x06}, At{13, 72, 0x06}, At{16, 5, 0x06}, At{19, 74, 0x06}, At{7, 29, 0x0B},
                  At{8, 32, 0x03}, At{10, 25, 0x0A}, At{11, 19, 0x0D}, At{12, 8, 0x0E}, At{17, 6, 0x03},
                  At{17, 70, 0x03}, At{17, 73, 0x06}}) {
        EXPECT_EQ(screen.at(at.row, at.column).attribute, at.attribute) << at.row << "," << at.column;
    }
}

TEST(WholeRun, BannerEndingMonochrome) {
    FakeMachine machine;
    // One typed answer and eight empty ones make the nine that a complete run reads; with one
    // fewer it would end as a break.
    machine.keyboard.type("n\r" + std::string(8, '\r'));
    EXPECT_EQ(run_dialogue(machine), EndOfRun::finished(0));
    const ScreenImage& screen = machine.display.last;
    std::vector<std::string> expected(25, "");
    expected[1] = "Modem Quarrendel Ver 2.0 by Tobin Vaskeray,  03/88";
    EXPECT_EQ(trimmed_picture(screen), expected);
    EXPECT_EQ(screen.at(2, 1).attribute, 0x0F);
    // A cell far from the banner shows that the clearing itself used the bright attribute, not
    // just the text.
    EXPECT_EQ(screen.at(20, 20).attribute, 0x0F);
    EXPECT_EQ(screen.cursor_row, 3);
    EXPECT_EQ(screen.cursor_column, 1);
    EXPECT_TRUE(screen.cursor_visible);
}

TEST(WholeRun, BannerEndingInColourIsYellow) {
    FakeMachine machine;
    machine.keyboard.type(kNineEnters);
    EXPECT_EQ(run_dialogue(machine), EndOfRun::finished(0));
    // The banner says 2.0 where the panel says 2.1. CommandText tells the two endings apart by
    // this text on row 2, so a change to it must be made there too.
    EXPECT_EQ(row_text(machine.display.last, 2).substr(0, 24), "Modem Quarrendel Ver 2.0");
    EXPECT_EQ(machine.display.last.at(2, 1).attribute, 0x0E);
    EXPECT_EQ(machine.display.last.at(10, 10).attribute, 0x0D);  // cleared in the completion colours
}

TEST(WholeRun, HandOffEndingBlinksOnRow17AndWaitsFourSeconds) {
    for (bool colour : {false, true}) {
        FakeMachine machine;
        machine.keyboard.type(colour ? "y\r" : "n\r");
        machine.keyboard.type(std::string(8, '\r'));
        TimePoint start = machine.timer.time;
        EXPECT_EQ(run_dialogue(machine, {"/S"}), EndOfRun::finished(0));
        const ScreenImage& screen = machine.display.last;
        std::string row17 = row_text(screen, 17);
        // Offset 4 is column 5, the left border, and 70 characters reach the right one at column
        // 74, so leftovers of an earlier message would show.
        EXPECT_EQ(row17.substr(4, 70),
                  "|                Returning to Main Quarrendel Program!               |")
            << colour;
        // Bit 0x80 makes a cell blink: 0x0E becomes 0x8E in colour, 0x07 becomes 0x87 in
        // monochrome. Columns 22 and 58 are the first and last letters of the message.
        std::uint8_t blinking = colour ? 0x8E : 0x87;
        EXPECT_EQ(screen.at(17, 22).attribute, blinking);
        EXPECT_EQ(screen.at(17, 58).attribute, blinking);
        EXPECT_EQ(row_text(screen, 7).substr(28, 24), "Modem Quarrendel Ver 2.1");
        EXPECT_EQ(screen.cursor_row, 18);
        // One second after the file, four for the message: 18 and 73 ticks.
        double waited = std::chrono::duration<double>(machine.timer.time - start).count();
        // A tick of the PC timer is about 54.9 ms, and a wait may begin partway through one. So 18
        // ticks last 0.934 to 0.989 s and 73 last 3.955 to 4.010 s, which puts the sum between
        // 4.889 and 4.999 s on the fake clock.
        EXPECT_GT(waited, 0.934 + 3.955);
        EXPECT_LT(waited, 0.989 + 4.010);
    }
}

// One command line: the arguments as passed, the text they must be joined to, and whether that
// text selects the hand-off.
struct CommandCase {
    std::vector<std::string> arguments;
    const char* text;
    bool hand_off;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase; a failing case then prints readably.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << "arguments " << ::testing::PrintToString(c.arguments) << " are "
         << ::testing::PrintToString(c.text) << (c.hand_off ? ", the hand-off" : ", the banner");
}

// The arguments with every blank and sign spelled out: " /S" is not "/S".
std::string arguments_name(const CommandCase& c) {
    std::string name;
    for (const std::string& argument : c.arguments) {
        if (!name.empty()) name += '_';
        name += spelled_out(argument);
    }
    // GoogleTest refuses an empty case name, which the case without arguments would otherwise get.
    return name.empty() ? "no_arguments" : name;
}

class CommandText : public ::testing::TestWithParam<CommandCase> {};

// Checks each case twice: the joined text directly, then its effect on a full run, where the
// absence of the banner on row 2 counts as the hand-off.
TEST_P(CommandText, ExactWholeComparisonWithTheSwitch) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(command_text_from(c.arguments), c.text);
    FakeMachine machine;
    machine.keyboard.type("n\r" + std::string(8, '\r'));
    EXPECT_EQ(run_dialogue(machine, c.arguments), EndOfRun::finished(0));
    bool banner = row_text(machine.display.last, 2).starts_with("Modem Quarrendel Ver 2.0");
    EXPECT_EQ(!banner, c.hand_off);
}

// Arguments are joined with one blank and leading blanks are dropped, so {"", "/S"} still gives
// "/S". A trailing blank, a leading tab and lower case are kept, and each of them defeats the
// comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandText,
    ::testing::Values(CommandCase{{"/S"}, "/S", true}, CommandCase{{" /S"}, "/S", true},
                      CommandCase{{"", "/S"}, "/S", true}, CommandCase{{"/s"}, "/s", false},
                      CommandCase{{"/S "}, "/S ", false}, CommandCase{{"/S", "x"}, "/S x", false},
                      CommandCase{{"/SS"}, "/SS", false}, CommandCase{{"-S"}, "-S", false},
                      CommandCase{{"\t/S"}, "\t/S", false}, CommandCase{{}, "", false},
                      CommandCase{{"--help"}, "--help", false}),
    named_by(arguments_name));

TEST(WholeRun, CommandTextIsCutTo127Bytes) {
    // The two leading blanks go before the cut; cutting first would leave only 125 letters.
    std::string text = command_text_from({"  " + std::string(200, 'a')});
    EXPECT_EQ(text, std::string(127, 'a'));
}

TEST(WholeRun, BreakAtAWriteTextEndsThereWithExitZero) {
    FakeMachine machine;
    machine.keyboard.type(kNineEnters);
    machine.signals.break_at_test = 1;  // the first text: the title frame's corner
    EXPECT_EQ(run_dialogue(machine), EndOfRun::break_key());
    // ASSERT rather than EXPECT stops at the first wrong cell instead of reporting up to 2000 of
    // them.
    for (const Cell& cell : machine.display.last.cells) ASSERT_EQ(cell.character, ' ');
    EXPECT_TRUE(machine.display.closed);
    EXPECT_EQ(machine.keyboard.events.size(), 0u);  // queued keys discarded
}

// The break is set while the run sleeps but does not cut the pause short; it takes effect at a
// later test for it. How far the screen has got by then differs between the two endings.
TEST(WholeRun, BreakDuringTheCompletionPause) {
    for (bool hand_off : {true, false}) {
        FakeMachine machine;
        machine.keyboard.type("n\r" + std::string(8, '\r'));
        machine.timer.on_sleep = [&] { machine.signals.break_pending = true; };
        EXPECT_EQ(
            run_dialogue(machine, hand_off ? std::vector<std::string>{"/S"} : std::vector<std::string>{}),
            EndOfRun::break_key());
        const ScreenImage& screen = machine.display.last;
        if (hand_off) {
            // Ended before the 65 blanks: the completion message still stands.
            EXPECT_EQ(row_text(screen, 17).substr(26, 27), "Configuration file written.");
        } else {
            // Ended after the clearing, before the banner.
            EXPECT_EQ(trimmed_picture(screen), std::vector<std::string>(25, ""));
        }
    }
}

TEST(WholeRun, BreakDuringTheHandOffPauseChangesNothing) {
    FakeMachine machine;
    machine.keyboard.type("n\r" + std::string(8, '\r'));
    int sleeps = 0;
    machine.timer.on_sleep = [&] {
        // The first sleep is the completion pause and the second the hand-off's. Splitting either
        // pause into several sleeps would make this count hit the wrong one.
        if (++sleeps == 2) machine.signals.break_pending = true;
    };
    // Nothing tests for a break after this pause, so the run still finishes with 0.
    EXPECT_EQ(run_dialogue(machine, {"/S"}), EndOfRun::finished(0));
    EXPECT_EQ(row_text(machine.display.last, 17).substr(21, 37), "Returning to Main Quarrendel Program!");
}

TEST(WholeRun, TerminatingSignalEndsTheRunAtOnce) {
    FakeMachine machine;
    machine.keyboard.type("n\r" + std::string(8, '\r'));
    // 100 ms is far less than the nearly five seconds of pauses in a hand-off run, so the request
    // arrives before the end; its number, 1, comes back in the result.
    machine.timer.terminate_at = machine.timer.time + std::chrono::milliseconds(100);
    machine.timer.terminate_request = 1;
    EXPECT_EQ(run_dialogue(machine, {"/S"}), EndOfRun::terminated(1));
    EXPECT_TRUE(machine.display.closed);
}

TEST(WholeRun, AllEmptyAnswersFillTheRecordWithTheDefaults) {
    FakeMachine machine;
    Platform platform = machine.platform();
    machine.keyboard.type(kNineEnters);
    // Run is built directly here because the test needs its state after execute().
    quarre::Run run(platform, {});
    EXPECT_EQ(run.execute(), EndOfRun::finished(0));
    // The values stand in the order of the questions; the first, "Y", is also what turns the
    // colour scheme on.
    ConfigRecord expected{{"Y", "COM1", "1200", "N", "8", "1", "**", "T", "THE OTHER GUY"}};
    EXPECT_EQ(run.state().record, expected);
    EXPECT_TRUE(run.state().colour_scheme);
    EXPECT_FALSE(run.state().write_failed);
}

}  // namespace
}  // namespace quarre
