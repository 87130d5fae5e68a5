// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-setup itself in a pseudo-terminal: the title panel as a terminal
// shows it, both endings, the break key, the terminating signals, and the
// terminal handed back as it was found after every one of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "quarre_program.h"
#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

using namespace std::chrono_literals;

// The cells of the panel and their foreground in each scheme.
struct Span {
    // Rows and columns count from 1, the same way the tests address the screen. The title entry,
    // column 29 with length 24, therefore covers columns 29 to 52.
    int row;
    int column;
    int length;
    // An index from 0 to 15 into the PC palette, expected before the colour question is answered.
    // Where colours are off, the same number decides the attribute: 8 and above must be bold.
    int monochrome;
    // The index expected once the colour scheme is chosen. It also subscripts kPcPalette directly,
    // so it must stay within the palette.
    int colour;
};
// Each right edge follows from start plus length: 7 + 66 - 1 = 72 for the outer frame and 5 + 70 -
// 1 = 74 for the question frame. The frame sides are sampled on a few rows rather than listed in
// full. The question text is missing here because its colour changes with the prompt, so tests
// check it separately.
constexpr Span kPanelColours[] = {
    {5, 7, 66, 7, 6},     // outer frame, top
    {6, 7, 1, 7, 6},      // its sides
    {6, 72, 1, 7, 6},     //
    {12, 7, 1, 7, 6},     //
    {12, 72, 1, 7, 6},    //
    {13, 7, 66, 7, 6},    // and bottom
    {7, 29, 24, 15, 11},  // title
    {8, 32, 17, 15, 3},   // credit
    {10, 25, 31, 7, 10},  // explanations
    {11, 19, 43, 7, 13},  //
    {12, 8, 64, 7, 14},   //
    {16, 5, 70, 7, 6},    // question frame
    {17, 5, 1, 7, 6},     //
    {18, 74, 1, 7, 6},    //
    {19, 5, 70, 7, 6},    //
};

// Until the colour question is answered the panel is drawn in the monochrome scheme, so this test
// sends no key and checks against the monochrome column of the table.
TEST(TitlePanel, MonochromeAtTheColourQuestion) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(screen.dump(), picture(kTitlePanel, {{17, 6, kColourPrompt}}));
    // foreground_faults reports mismatches as text, so comparing with an empty string makes a
    // failure print which cells are wrong.
    for (const Span& span : kPanelColours)
        EXPECT_EQ(foreground_faults(screen, span.row, span.column, span.length, pc_colour(span.monochrome)),
                  "");
    EXPECT_EQ(foreground_faults(screen, 17, 6, static_cast<int>(kColourPrompt.size()), pc_colour(7)), "");
    // The screen was cleared on black, and nothing blinks or is bold.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const TerminalCell cell = screen.cell(row, column);
            // ASSERT stops at the first wrong cell. With EXPECT, a screen cleared in the wrong
            // colour could report 2000 failures, one for each cell of 25 rows by 80 columns.
            ASSERT_EQ(cell.background, pc_colour(0)) << "row " << row << ", column " << column;
            ASSERT_FALSE(cell.reverse) << "row " << row << ", column " << column;
            // Bold and blink are checked only on cells that show a character. Reverse is checked
            // on blanks too, because swapped colours would show there as well.
            if (cell.code_point != U' ') {
                ASSERT_FALSE(cell.blink || cell.bold) << "row " << row << ", column " << column;
            }
        }
    // The prompt starts at column 6 and the cursor waits at column 39, where the first typed
    // character will appear.
    EXPECT_EQ(screen.cursor(), (CursorState{17, 39, true}));
}

// Enter alone accepts the default answer, which selects the colour scheme. The panel text must
// stay the same while its foregrounds move from the monochrome column of the table to the colour
// one.
TEST(TitlePanel, ColourAfterAnEmptyColourAnswer) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send(keys::kEnter);
    // Waiting for the next prompt is what shows that the answer was taken. Reading the screen
    // straight after the key could still find the old colours.
    ASSERT_TRUE(session.wait_for_text_at(17, 6, kPortPrompt)) << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(screen.dump(), picture(kTitlePanel, {{17, 6, kPortPrompt}}));
    for (const Span& span : kPanelColours)
        EXPECT_EQ(foreground_faults(screen, span.row, span.column, span.length, pc_colour(span.colour)), "");
    EXPECT_EQ(foreground_faults(screen, 17, 6, static_cast<int>(kPortPrompt.size()), pc_colour(3)), "");
    EXPECT_EQ(screen.cell(7, 29).background, pc_colour(0));
    EXPECT_EQ(screen.cursor(), (CursorState{17, 41, true}));
}

// With COLORTERM=truecolor the expected cells hold the RGB values of the palette, not the numbered
// colours that pc_colour gives. Only the first cell of each span is compared.
TEST(TitlePanel, ExactPcColoursWhereTheTerminalShowsTrueColour) {
    SessionOptions options = quarre_setup();
    options.environment = {"COLORTERM=truecolor"};
    TerminalSession session(options);
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send(keys::kEnter);
    ASSERT_TRUE(session.wait_for_text_at(17, 6, kPortPrompt)) << session.describe();
    for (const Span& span : kPanelColours) {
        const TerminalCell cell = session.screen().cell(span.row, span.column);
        EXPECT_EQ(cell.foreground, Colour::rgb_value(kPcPalette[span.colour])) << "row " << span.row;
        EXPECT_EQ(cell.background, Colour::rgb_value(kPcPalette[0])) << "row " << span.row;
    }
}

// The argument /S selects the hand-off ending, which is needed here because its message is the
// text that blinks.
TEST(TitlePanel, MonochromeTerminalGetsAttributesInsteadOfColours) {
    SessionOptions options = quarre_setup({"/S"});
    options.environment = {"NO_COLOR=1"};
    TerminalSession session(options);
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    // This reference is read again after the questions are answered, so it has to follow the live
    // screen and not hold a snapshot of the first panel.
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(screen.dump(), picture(kTitlePanel, {{17, 6, kColourPrompt}}));
    // Bright foregrounds (8-15) are bold, the others plain.
    for (const Span& span : kPanelColours) {
        const TerminalCell cell = screen.cell(span.row, span.column);
        EXPECT_EQ(cell.foreground, Colour::default_colour()) << "row " << span.row;
        // For example, the title has 15 and must be bold, while the frames have 7 and must be
        // plain.
        EXPECT_EQ(cell.bold, span.monochrome >= 8) << "row " << span.row;
    }

    // The colour scheme, chosen by the default answer, looks monochrome too,
    // and the hand-off message blinks.
    ASSERT_TRUE(answer_questions(session)) << session.describe();
    ASSERT_TRUE(session.wait_for_text_at(17, 22, kHandOff)) << session.describe();
    // Both cells were bold in the first scheme, where title and credit are 15. In the colour
    // scheme they are 11 and 3, so the credit losing its bold shows that the scheme really
    // changed.
    EXPECT_TRUE(screen.cell(7, 29).bold);   // 11
    EXPECT_FALSE(screen.cell(8, 32).bold);  // 3
    EXPECT_TRUE(screen.cell(17, 22).blink);
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    // Checked after the exit so that the whole output is covered, including the restoring of the
    // terminal. The ranges take in the extended forms 38 and 48 and the default-colour codes 39
    // and 49, so even a reset to default colours counts as a fault.
    for (int parameter : sgr_parameters(session.output()))
        EXPECT_FALSE((parameter >= 30 && parameter <= 49) || (parameter >= 90 && parameter <= 107))
            << "colour SGR " << parameter << " sent in spite of NO_COLOR";
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
}

TEST(TitlePanel, AsciiFramesOutsideAUtf8Locale) {
    SessionOptions options = quarre_setup();
    options.locale = "C";
    TerminalSession session(options);
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    const TerminalScreen& screen = session.screen();
    // Two corners and 64 signs make the 66 columns of the outer frame. The question frame below
    // needs 68 signs for its 70 columns.
    EXPECT_EQ(screen.text_at(5, 7, 66), "+" + std::string(64, '=') + "+");
    EXPECT_EQ(screen.text_at(6, 7, 1), "|");
    EXPECT_EQ(screen.text_at(6, 72, 1), "|");
    EXPECT_EQ(screen.text_at(13, 7, 66), "+" + std::string(64, '=') + "+");
    EXPECT_EQ(screen.text_at(19, 5, 70), "+" + std::string(68, '=') + "+");
    EXPECT_EQ(screen.text_at(7, 29, 24), "Modem Quarrendel Ver 2.1");
    // The loop variable is unsigned on purpose. Where char is signed, a byte such as 0xE2 would be
    // negative and would pass the comparison with 0x80.
    for (unsigned char byte : session.output()) ASSERT_LT(byte, 0x80) << "a byte that is not ASCII was sent";
}

// Sizes are given as rows, then columns, while the notice names columns first: {12, 40} must
// appear as 40x12.
TEST(SmallTerminal, ShowsTheSizeNoticeThenTheWholeScreenOnceLargeEnough) {
    TerminalSession session(quarre_setup({}, {12, 40}));
    ASSERT_TRUE(session.wait_until([&] {
        const std::string first_row = session.screen().row_text(1);
        return first_row.find("80x25") != std::string::npos && first_row.find("40x12") != std::string::npos;
    })) << session.describe();

    session.resize({25, 80});
    // The whole screen is compared, so any remains of the size notice would keep this wait from
    // succeeding.
    ASSERT_TRUE(session.wait_until([&] {
        return session.screen().dump() == picture(kTitlePanel, {{17, 6, kColourPrompt}});
    })) << session.describe();
    EXPECT_EQ(session.screen().cursor(), (CursorState{17, 39, true}));
    ASSERT_TRUE(answer_questions(session, "n")) << session.describe();
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
}

struct BannerCase {
    // Empty means that the default answer is accepted.
    std::string_view colour_answer;
    int banner_colour;
    // The exact contents expected in the file, with each line ended by CR LF.
    std::string_view file;
};

// The case as a failure names it.
void PrintTo(const BannerCase& banner, std::ostream* out) {
    *out << "colour answer \"" << banner.colour_answer << '"';
}

class BannerEnding : public testing::TestWithParam<BannerCase> {};

// The screen is read after the program has exited, so it shows what the user is left with: the
// banner on row 2 and the cursor at the start of row 3.
TEST_P(BannerEnding, LeavesOnlyTheBannerAndWritesTheFile) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(answer_questions(session, GetParam().colour_answer)) << session.describe();
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(screen.dump(), picture(kEmptyScreen, {{2, 1, kBanner}}));
    EXPECT_EQ(screen.cell(2, 1).foreground, pc_colour(GetParam().banner_colour));
    EXPECT_EQ(screen.cell(2, 1).background, pc_colour(0));
    EXPECT_EQ(screen.cursor(), (CursorState{3, 1, true}));
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), GetParam().file);
    // Comparing the full listing also catches a temporary file left beside the result.
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{"QUARRE.CFG"});
}

// The empty answer gives the colour scheme and a banner in 14. The answer n gives the monochrome
// scheme, a banner in 15 and a file whose first line is N.
INSTANTIATE_TEST_SUITE_P(
    BothSchemes, BannerEnding,
    testing::Values(BannerCase{"", 14, kDefaultFile},
                    BannerCase{"n", 15, "N\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n"}),
    named_by([](const BannerCase& banner) { return test_name("colour_answer", banner.colour_answer); }));

// The clock starts when the test notices the message, which may be later than when it was drawn.
// The measured pause can thus fall short of four seconds, and a busy machine can stretch it, hence
// the bounds of 3 and 9 seconds.
TEST(HandOffEnding, BlinksTheMessageForFourSecondsAndLeavesIt) {
    TerminalSession session(quarre_setup({"/S"}));
    ASSERT_TRUE(answer_questions(session)) << session.describe();
    ASSERT_TRUE(session.wait_for_text_at(17, 22, kHandOff)) << session.describe();
    const auto shown = SteadyClock::now();
    const auto status = session.wait_exit();
    // Taken before the status is checked, so that building a failure message cannot add to the
    // measured time.
    const auto pause = SteadyClock::now() - shown;
    ASSERT_EQ(status, exited_with(0)) << session.describe();
    EXPECT_GE(pause, 3s);
    EXPECT_LT(pause, 9s);

    const TerminalScreen& screen = session.screen();
    // Only the message on the question line; the frames and the panel stay.
    EXPECT_EQ(screen.dump(), picture(kTitlePanel, {{17, 22, kHandOff}}));
    EXPECT_EQ(foreground_faults(screen, 17, 22, static_cast<int>(kHandOff.size()), pc_colour(14)), "");
    // Blanks inside the message are passed over, since a blinking blank looks no different from a
    // steady one.
    for (int column = 22; column < 22 + static_cast<int>(kHandOff.size()); ++column)
        if (screen.cell(17, column).code_point != U' ') {
            EXPECT_TRUE(screen.cell(17, column).blink) << "column " << column;
        }
    // The title still has its colour-scheme value of 11, so the panel was neither cleared nor
    // redrawn in monochrome.
    EXPECT_EQ(screen.cell(7, 29).foreground, pc_colour(11));
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), kDefaultFile);
}

struct CommandCase {
    std::vector<std::string> arguments;
    bool hand_off;
};

void PrintTo(const CommandCase& command, std::ostream* out) {
    *out << "arguments";
    for (const std::string& argument : command.arguments) *out << " '" << visible_bytes(argument) << "'";
}

// The arguments with every blank and sign spelled out: " /S" is not "/S".
std::string arguments_name(const CommandCase& command) {
    std::string name;
    for (const std::string& argument : command.arguments) {
        // The separator goes in only once the name has some text, so it never begins with an
        // underscore.
        if (!name.empty()) name += '_';
        name += spelled_out(argument);
    }
    // A test name may not be empty, so an empty argument list needs a word of its own.
    return name.empty() ? "no_arguments" : name;
}

class CommandLine : public testing::TestWithParam<CommandCase> {};

// The arguments joined by blanks, leading blanks dropped, compared whole with "/S".
TEST_P(CommandLine, ChoosesTheEnding) {
    // The run is not followed to its exit: the ending is known as soon as its text appears, so the
    // /S cases need not sit through the pause.
    TerminalSession session(quarre_setup(GetParam().arguments));
    ASSERT_TRUE(answer_questions(session)) << session.describe();
    const std::string_view ending = GetParam().hand_off ? kHandOff : kBanner;
    const std::string_view other = GetParam().hand_off ? kBanner : kHandOff;
    ASSERT_TRUE(session.wait_for_text(ending)) << session.describe();
    EXPECT_FALSE(session.screen().contains(other));
}

// An empty argument followed by /S joins to a blank and /S, which still matches once the blank is
// dropped. A trailing blank, a second argument, a leading tab or a lower-case s each leave a
// different string and give the banner.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine,
                         testing::Values(CommandCase{{"/S"}, true}, CommandCase{{"  /S"}, true},
                                         CommandCase{{"", "/S"}, true}, CommandCase{{"/s"}, false},
                                         CommandCase{{"/S "}, false}, CommandCase{{"/S", "x"}, false},
                                         CommandCase{{"\t/S"}, false}, CommandCase{{"--help"}, false}),
                         named_by(arguments_name));

// One question is already answered and the second half typed when the key arrives, so the empty
// directory at the end shows that earlier answers are not saved either.
TEST(BreakKey, EndsTheRunAtAQuestionWithNothingWritten) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send("n");
    session.send(keys::kEnter);
    ASSERT_TRUE(session.wait_for_text_at(17, 6, kPortPrompt)) << session.describe();
    session.send("com2");
    // The typed text must be on the screen before the break key goes out, or the picture compared
    // below could lack part of it.
    ASSERT_TRUE(session.wait_for_text_at(17, 41, "com2")) << session.describe();
    session.send(keys::kBreak);
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    // The screen keeps the panel and the half-typed answer.
    EXPECT_EQ(session.screen().dump(), picture(kTitlePanel, {{17, 6, std::string(kPortPrompt) + "com2"}}));
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_TRUE(directory_entries(session.directory()).empty());
}

TEST(Keyboard, InterruptAndSuspendCharactersAreOrdinaryIgnoredKeys) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    // In a terminal's usual mode these two characters would raise SIGINT and SIGTSTP. They are
    // sent together with an n, which must land in column 39, the first of the answer: this shows
    // that neither of them was echoed or moved the cursor.
    session.send(std::string(keys::kCtrlC) + std::string(keys::kCtrlZ) + "n");
    ASSERT_TRUE(session.wait_for_text_at(17, 39, "n")) << session.describe();
    EXPECT_EQ(session.screen().cursor(), (CursorState{17, 40, true}));
    session.send(keys::kEnter);
    ASSERT_TRUE(session.wait_for_text_at(17, 6, kPortPrompt)) << session.describe();
    // The program has moved on to the next question and is still running, so the interrupt
    // character did not end it late.
    EXPECT_FALSE(session.exit_status().has_value());
}

struct SignalCase {
    int signal;
    bool in_pause;  // during the four-second hand-off pause, else at a question
};

// sigabbrev_np gives the name without its prefix, INT for SIGINT, and a null pointer for a number
// it does not know. Any signal added to the cases must be one it can name.
void PrintTo(const SignalCase& signal, std::ostream* out) {
    *out << "SIG" << sigabbrev_np(signal.signal) << (signal.in_pause ? " in the pause" : " at a question");
}

class TerminatingSignal : public testing::TestWithParam<SignalCase> {};

// Every case runs with /S, so the two moments differ only in how far the run has come.
TEST_P(TerminatingSignal, EndsTheRunAtOnceAndKillsTheProgramWithIt) {
    TerminalSession session(quarre_setup({"/S"}));
    if (GetParam().in_pause) {
        ASSERT_TRUE(answer_questions(session)) << session.describe();
        ASSERT_TRUE(session.wait_for_text_at(17, 22, kHandOff)) << session.describe();
    } else {
        ASSERT_TRUE(at_colour_question(session)) << session.describe();
    }
    session.send_signal(GetParam().signal);
    // Well before the pause would have ended.
    ASSERT_EQ(session.wait_exit(2500ms), killed_by(GetParam().signal)) << session.describe();
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    // An empty directory passes as well, as when the signal comes at the first question. What may
    // not remain is a file under another name.
    for (const std::string& name : directory_entries(session.directory()))
        EXPECT_EQ(name, "QUARRE.CFG") << "left behind";
}

// Three signals at two moments each. The generated names join both parts, which keeps all six
// distinct.
INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignal,
                         testing::Values(SignalCase{SIGINT, false}, SignalCase{SIGTERM, false},
                                         SignalCase{SIGHUP, false}, SignalCase{SIGINT, true},
                                         SignalCase{SIGTERM, true}, SignalCase{SIGHUP, true}),
                         named_by([](const SignalCase& signal) {
                             return test_name(std::string("SIG") + sigabbrev_np(signal.signal),
                                              signal.in_pause ? "in_the_pause" : "at_a_question");
                         }));

}  // namespace
}  // namespace quarre::e2e
