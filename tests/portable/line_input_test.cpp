// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// read_answer: the prompt, the editing keys and the making of the answer.
#include <gtest/gtest.h>

#include <ostream>

#include "console/console.h"
#include "support/fake_platform.h"
#include "support/test_names.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::row_text;

// Checks how a typed line becomes an answer, first as plain text and then at the console. The
// AnswerCase table feeds make_answer directly, with no screen or keyboard. LineInputTest queues
// keys on a fake machine, lets read_answer take them through an open console, and then compares
// the returned text, the screen rows and the cursor. Keys have to be queued before ask() is
// called, because it runs until Enter or an exception ends it.
struct AnswerCase {
    const char* name;
    const char* line;
    const char* answer;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of AnswerCase. PrintToString puts quotes round the text, which makes the last blank of
// "a b " visible in a failure.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.line) << " gives " << ::testing::PrintToString(c.answer);
}

class MakeAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MakeAnswer, FromTheTypedLine) { EXPECT_EQ(make_answer(GetParam().line), GetParam().answer); }

// Leading blanks go first. A quote that then comes first makes the answer run to the next quote or
// the end of the line, commas included; otherwise the first comma ends it, and a blank before that
// comma stays.
INSTANTIATE_TEST_SUITE_P(
    Lines, MakeAnswer,
    ::testing::Values(
        AnswerCase{"nothing", "", ""}, AnswerCase{"blanks_only", "    ", ""},
        AnswerCase{"comma_ends_it", "COM2, COM3", "COM2"}, AnswerCase{"leading_blanks_go", "  yes", "yes"},
        AnswerCase{"other_blanks_stay", "a b ", "a b "}, AnswerCase{"comma_in_a_number", "2,400", "2"},
        AnswerCase{"quoted_comma_kept", "\"Smith, John\"x", "Smith, John"},
        AnswerCase{"quote_never_closed", "\"abc", "abc"}, AnswerCase{"two_quotes", "\"\"", ""},
        AnswerCase{"lone_quote", "\"", ""}, AnswerCase{"quote_inside_kept", "AB\"C", "AB\"C"},
        AnswerCase{"comma_first", ",COM2", ""}, AnswerCase{"blanks_then_quoted", "  \"q\"", "q"},
        AnswerCase{"blank_before_comma_kept", "x ,y", "x "}),
    named_by(&AnswerCase::name));

class LineInputTest : public ::testing::Test {
protected:
    LineInputTest() {
        console.open_console();
        console.locate(17, 6);
    }
    std::string ask(std::string_view prompt = "What is your first name ") {
        return read_answer(console, prompt);
    }
    // The qualifier is needed: the bare name would find this member function and not the helper.
    const ScreenImage& shown() { return testing::shown(machine, console); }
    // Columns count from 1 and string indexes from 0, so column 6 is index 5.
    std::string row(int r) { return row_text(shown(), r); }

    // Members are initialised in the order they stand: platform comes from machine and console
    // takes platform, so this order has to stay.
    FakeMachine machine;
    Platform platform = machine.platform();
    FaultPlan faults;  // a test's own, asked through the console's
    // The lambda looks at faults on each call, so a test can set its plan after the console is
    // built. With no plan it answers 0.
    Console console{platform, [this](Operation operation) { return faults ? faults(operation) : 0; }};
};

TEST_F(LineInputTest, PromptThenTypingFromTheNextColumnAndTheLineBreakAfter) {
    machine.keyboard.type("Ann\r");
    EXPECT_EQ(ask(), "Ann");
    // The 24 characters of the prompt and the added "? " fill columns 6 to 31, so typing starts in
    // column 32, index 31.
    EXPECT_EQ(row(17).substr(5, 29), "What is your first name ? Ann");
    EXPECT_EQ(shown().cursor_row, 18);
    EXPECT_EQ(shown().cursor_column, 1);
    EXPECT_FALSE(shown().cursor_visible);
}

TEST_F(LineInputTest, CursorShowsWhileTyping) {
    machine.keyboard.type("a");
    machine.keyboard.end_input();
    EXPECT_THROW(ask(), EndOfRun);
    EXPECT_TRUE(machine.display.last.cursor_visible);
    EXPECT_EQ(machine.display.last.cursor_column, 33);
}

TEST_F(LineInputTest, EditingAtTheEndOnly) {
    // Backspace, Left and Esc erase; on an empty line they never touch the "? ".
    machine.keyboard.type("\b").left().type("\x1b").type("abcd\b").left().type("X\x1bqz\b\r");
    // Backspace takes the d and Left the c, X makes abX, Esc empties the line, and the last
    // Backspace takes the z.
    EXPECT_EQ(ask(), "q");
    EXPECT_EQ(row(17).substr(5, 30), "What is your first name ? q   ");
    EXPECT_EQ(machine.display.bell_times.size(), 0u);
}

TEST_F(LineInputTest, EveryOtherKeyIsDroppedSilently) {
    machine.keyboard.type("a\t\x03\x1a\x7f\x01\x1c");
    machine.keyboard.other();
    for (int code : {128, 200, 255, 127})
        machine.keyboard.press(Key{Key::Kind::Character, std::uint8_t(code)});
    machine.keyboard.type("b\r");
    EXPECT_EQ(ask(), "ab");
    EXPECT_EQ(row(17).substr(31, 4), "ab  ");
    EXPECT_TRUE(machine.display.bell_times.empty());
}

// The printable characters run from the blank to the tilde: both ends are
// typed as they are.
TEST_F(LineInputTest, BlankAndTildeAreTypedAsTheyAre) {
    machine.keyboard.type("~ ~\r");
    EXPECT_EQ(ask(), "~ ~");
    EXPECT_EQ(row(17).substr(31, 4), "~ ~ ");
}

TEST_F(LineInputTest, At255CharactersFurtherKeysAreDroppedAndBackspaceMakesRoom) {
    machine.keyboard.type(std::string(255, 'x') + "yz\bw\r");
    // y and z find the line full, Backspace brings it down to 254 characters, and w fills it
    // again.
    std::string answer = ask();
    EXPECT_EQ(answer, std::string(254, 'x') + "w");
}

TEST_F(LineInputTest, BackspaceErasesBackAcrossTheRowBoundary) {
    // From column 32, 49 characters end in column 80 and the cursor wraps.
    machine.keyboard.type(std::string(48, 'a') + "Z");
    machine.keyboard.type("\b");
    machine.keyboard.end_input();
    EXPECT_THROW(ask(), EndOfRun);
    EXPECT_EQ(shown().at(17, 80).character, ' ');
    EXPECT_EQ(shown().at(17, 79).character, 'a');
    EXPECT_EQ(shown().cursor_row, 17);
    EXPECT_EQ(shown().cursor_column, 80);
}

TEST_F(LineInputTest, PromptWrapsWithoutTheFitTest) {
    console.locate(5, 70);
    machine.keyboard.type("\r");
    ask("What Com Port  i.e. [COM1], COM2 ");
    EXPECT_EQ(row(5).substr(69), "What Com Po");
    EXPECT_EQ(row(6).substr(0, 24), "rt  i.e. [COM1], COM2 ? ");
}

TEST_F(LineInputTest, PendingBreakEndsBeforeAnyKeyAndDiscardsTheQueue) {
    machine.keyboard.type("abc\r");
    machine.signals.break_pending = true;
    EXPECT_THROW(ask(), EndOfRun);
    EXPECT_EQ(machine.keyboard.discarded, 4);
    // The prompt was written: writing it makes no break test.
    EXPECT_EQ(row(17).substr(5, 26), "What is your first name ? ");
}

TEST_F(LineInputTest, BreakWhileWaitingKeepsTheHalfTypedLine) {
    machine.keyboard.type("Jo").press_break().type("hn\r");
    EXPECT_THROW(ask(), EndOfRun);
    EXPECT_EQ(row(17).substr(31, 4), "Jo  ");
    EXPECT_TRUE(machine.keyboard.events.empty());
}

TEST_F(LineInputTest, NoStorageForTheAnswerIsError14AfterTheLineBreak) {
    faults = [](Operation operation) { return operation == Operation::AnswerStorage ? 14 : 0; };
    machine.keyboard.type("abc\r");
    try {
        ask();
        // The checks after the handler do not depend on an error, so a normal return has to fail
        // here.
        FAIL();
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, 14);
    }
    // Row 18 shows that the line break went out before the storage was asked for.
    EXPECT_EQ(shown().cursor_row, 18);
    EXPECT_EQ(row(17).substr(31, 3), "abc");
}

}  // namespace
}  // namespace quarre
