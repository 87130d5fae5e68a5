// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The nine questions of quarre-setup in a pseudo-terminal: where each one
// stands and in which colours, the editing keys as a terminal sends them, the
// break key while a question waits, and the answers piped in instead of typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarre_program.h"
#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

// Every cell of `length` from (row, column) in `foreground` on black.
void expect_colours(const TerminalScreen& screen, int row, int column, int length, int foreground) {
    EXPECT_EQ(foreground_faults(screen, row, column, length, pc_colour(foreground)), "");
    for (int at = column; at < column + length; ++at)
        EXPECT_EQ(screen.cell(row, at).background, pc_colour(0)) << "row " << row << ", column " << at;
}

struct Walkthrough {
    std::string_view name;
    std::string_view colour_answer;
    int question_colour;  // of the eight set-up questions and their answers
    std::string_view answers[8];
    std::string_view file;
};

void PrintTo(const Walkthrough& walkthrough, std::ostream* out) { *out << walkthrough.name; }

class Questionnaire : public testing::TestWithParam<Walkthrough> {};

// Each question in turn on its blanked line, in its place and colours, with
// what is typed echoed there, and the answers normalised into the file.
TEST_P(Questionnaire, AsksEachQuestionInItsPlaceAndColours) {
    const Walkthrough& walk = GetParam();
    TerminalSession session(quarre_setup());
    const TerminalScreen& screen = session.screen();

    ASSERT_TRUE(
        wait_for_screen(session, question_screen(kColourQuestion, ""), cursor_after(kColourQuestion, 0)))
        << session.describe();
    session.send(walk.colour_answer);
    ASSERT_TRUE(wait_for_screen(session, question_screen(kColourQuestion, walk.colour_answer),
                                cursor_after(kColourQuestion, walk.colour_answer.size())))
        << session.describe();
    // The colour question is white on black in both schemes.
    expect_colours(screen, 17, 6, static_cast<int>(kColourPrompt.size() + walk.colour_answer.size()), 7);
    session.send(keys::kEnter);

    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(testing::Message() << "question " << index + 2);
        const Question& question = kSetupQuestions[index];
        const std::string_view answer = walk.answers[index];
        ASSERT_TRUE(wait_for_screen(session, question_screen(question, ""), cursor_after(question, 0)))
            << session.describe();
        expect_colours(screen, question.row, 6, static_cast<int>(question.prompt.size()),
                       walk.question_colour);
        if (index == kModemQuestion) {
            expect_colours(screen, 17, 6, static_cast<int>(kModemWarning.size()), walk.question_colour);
        }
        session.send(answer);
        ASSERT_TRUE(wait_for_screen(session, question_screen(question, answer),
                                    cursor_after(question, answer.size())))
            << session.describe();
        expect_colours(screen, question.row, question.answer_column, static_cast<int>(answer.size()),
                       walk.question_colour);
        session.send(keys::kEnter);
    }
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), walk.file);
}

INSTANTIATE_TEST_SUITE_P(
    BothSchemes, Questionnaire,
    testing::Values(Walkthrough{"monochrome",
                                "n",
                                7,
                                {"com2", "2400", "e", "7", "2", "atdt", "p", "ann"},
                                "N\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n"},
                    Walkthrough{"colour",
                                "yes",
                                3,
                                {"com3", "fast", "odd", "seven", "0", "at&f", "pulse", "Ann Marie"},
                                "YES\r\nCOM3\r\nfast\r\nO\r\nseven\r\n0\r\n&F\r\nP\r\nANN MARIE\r\n"}),
    named_by(&Walkthrough::name));

// Keys sent at once, then the echo they must leave.
struct Typing {
    std::string keys;
    std::string echo;
};

struct EditCase {
    std::string_view name;
    std::vector<Typing> typing;  // at the serial-port question
    std::string stored;          // the serial port in the file
};

void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

class Editing : public testing::TestWithParam<EditCase> {};

// The line is edited only at its end: Backspace and Left erase the last
// character, Esc the whole line, never the "? ".
TEST_P(Editing, ChangesTheEchoAndTheAnswer) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send("n\r");
    const Question& port = kSetupQuestions[0];
    ASSERT_TRUE(wait_for_screen(session, question_screen(port, ""), cursor_after(port, 0)))
        << session.describe();
    for (const Typing& typing : GetParam().typing) {
        SCOPED_TRACE(testing::Message() << "after " << visible_bytes(typing.keys));
        // The screen must show each step before the next keys go: a lone Esc
        // followed at once by a letter would be an Alt combination. So each
        // step must change the screen.
        session.send(typing.keys);
        ASSERT_TRUE(wait_for_screen(session, question_screen(port, typing.echo),
                                    cursor_after(port, typing.echo.size())))
            << session.describe();
    }
    session.send(std::string(8, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(
        file_contents(session.directory() / "QUARRE.CFG"),
        "N\r\n" + std::string(GetParam().stored) + "\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n");
}

const std::string kForty(40, 'w');

INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    testing::Values(EditCase{"BackspaceAsDelete", {{"com3\x7f", "com"}, {"2", "com2"}}, "COM2"},
                    EditCase{"BackspaceAsCtrlH", {{"com3\b", "com"}, {"2", "com2"}}, "COM2"},
                    EditCase{"LeftArrowCsi", {{"com3\x1b[D", "com"}, {"2", "com2"}}, "COM2"},
                    EditCase{"LeftArrowSs3", {{"com3\x1bOD", "com"}, {"2", "com2"}}, "COM2"},
                    EditCase{"EscErasesTheLine", {{"xyz", "xyz"}, {"\x1b", ""}, {"com2", "com2"}}, "COM2"},
                    // Each key on the empty line would show if it erased the "? ". Esc
                    // twice: the first counts alone, with no wait to tell it.
                    EditCase{
                        "NothingLeftOfTheFirstColumn", {{"a\x7f\x7f\b\x1b[D\x1bOD\x1b\x1b[D2", "2"}}, "2"},
                    EditCase{"BackAcrossTheWrappedRow",
                             {{kForty + "xy", kForty + "xy"},
                              {"\x7f\x7f", kForty},
                              {"\x7f", kForty.substr(1)},
                              {"z", kForty.substr(1) + "z"}},
                             std::string(39, 'W') + "Z"}),
    named_by(&EditCase::name));

struct BreakCase {
    std::string_view name;
    std::string_view before;  // keys that bring the question
    const Question* question;
    std::string_view half_typed;
};

void PrintTo(const BreakCase& at, std::ostream* out) { *out << at.name; }

class BreakAtAQuestion : public testing::TestWithParam<BreakCase> {};

// Ctrl+\ becomes SIGQUIT in the terminal: the run ends at once with the
// screen as it stands, exit code 0, and no file made.
TEST_P(BreakAtAQuestion, EndsTheRunAtOnceKeepingTheScreen) {
    const BreakCase& at = GetParam();
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send(at.before);
    const std::string expected = question_screen(*at.question, at.half_typed);
    const CursorState cursor = cursor_after(*at.question, at.half_typed.size());
    ASSERT_TRUE(wait_for_screen(session, question_screen(*at.question, ""))) << session.describe();
    session.send(at.half_typed);
    ASSERT_TRUE(wait_for_screen(session, expected, cursor)) << session.describe();

    // No further key is needed for the break to take effect.
    session.send(keys::kBreak);
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), expected);
    EXPECT_EQ(session.screen().cursor(), cursor);
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Questions, BreakAtAQuestion,
    testing::Values(BreakCase{"ColourQuestion", "", &kColourQuestion, "ye"},
                    BreakCase{"ModemQuestion", "y\r\r\r\r\r\r", &kSetupQuestions[kModemQuestion], "at&f"},
                    BreakCase{"NameQuestion", "n\r\r\r\r\r\r\r\r", &kSetupQuestions[7], "An"}),
    named_by(&BreakCase::name));

struct PipedCase {
    std::string_view name;
    std::string input;
    std::vector<std::string> files;  // left in the directory
    std::string config;              // QUARRE.CFG, when written
    std::string screen;              // at the end
};

void PrintTo(const PipedCase& piped, std::ostream* out) { *out << piped.name; }

class PipedAnswers : public testing::TestWithParam<PipedCase> {};

// Standard input a pipe, standard output the terminal: the keys come from
// the pipe, and input that ends before the last answer is the break key,
// which keeps the screen as it stands.
TEST_P(PipedAnswers, AnswerTheQuestions) {
    TerminalSession session(quarre_setup_in_shell("", GetParam().input));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(directory_entries(session.directory()), GetParam().files);
    if (!GetParam().config.empty()) {
        EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), GetParam().config);
    }
    EXPECT_EQ(session.screen().dump(), GetParam().screen);
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Input, PipedAnswers,
                         testing::Values(PipedCase{"AllNine",
                                                   "n\ncom2\n2400\ne\n7\n2\natdt\np\nann\n",
                                                   {"QUARRE.CFG"},
                                                   "N\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n",
                                                   picture(kEmptyScreen, {{2, 1, kBanner}})},
                                         PipedCase{"EndingAtTheThirdQuestion",
                                                   "n\ncom2\n2400",
                                                   {},
                                                   "",
                                                   question_screen(kSetupQuestions[1], "2400")},
                                         PipedCase{"EndingBeforeTheLastEnter",
                                                   "n\ncom2\n2400\ne\n7\n2\natdt\np\nann",
                                                   {},
                                                   "",
                                                   question_screen(kSetupQuestions[7], "ann")}),
                         named_by(&PipedCase::name));

}  // namespace
}  // namespace quarre::e2e
