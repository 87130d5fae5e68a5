// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The error trap: its screen, and the run going on with the step after the
// one that failed.
#include <gtest/gtest.h>

#include "dialogue/dialogue.h"
#include "support/fake_platform.h"
#include "support/test_names.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::picture;
using testing::row_text;
using testing::rtrim;
using testing::trimmed_picture;

// A fault plan: the n-th call of `operation` fails with `number`.
auto fail_nth(Operation operation, int nth, int number) {
    return [operation, nth, number, calls = 0](Operation called) mutable {
        return called == operation && ++calls == nth ? number : 0;
    };
}

// How a run ended, and the screen as the display showed it at each of its
// sleeps: the error trap's pause shows the error screen whole.
struct Outcome {
    EndOfRun end;
    ConfigRecord record;
    ScreenImage screen;
    bool write_failed;
    std::vector<ScreenImage> at_sleeps;
};

Outcome run_with(FakeMachine& machine, std::function<int(Operation)> fault, std::string keys,
                 std::vector<std::string> arguments = {}) {
    machine.keyboard.type(keys);
    std::vector<ScreenImage> at_sleeps;
    machine.timer.on_sleep = [&, also = std::move(machine.timer.on_sleep)] {
        at_sleeps.push_back(machine.display.last);
        if (also) also();
    };
    Platform platform = machine.platform();
    quarre::Run run(platform, std::move(arguments), {.faults = std::move(fault)});
    const EndOfRun end = run.execute();
    machine.timer.on_sleep = nullptr;
    return {end, run.state().record, machine.display.last, run.state().write_failed, std::move(at_sleeps)};
}

const std::string kAnswers = "n\rcom2\r2400\re\r7\r2\ratdt\rp\rann\r";

// The fault plan that fails the run's first operation that can fail, the
// clearing of the screen for the title panel, with `number`.
auto first_operation_fails(int number) { return fail_nth(Operation::ClearScreen, 1, number); }

struct ErrorLineCase {
    const char* name;
    int number;                     // the fault plan's for the first operation; 0: none
    std::vector<FileFault> writes;  // the faults of the file's first writes, one each
    const char* device;
    const char* line;  // of the last error screen
};

void PrintTo(const ErrorLineCase& c, std::ostream* out) {
    *out << c.name << " with " << ::testing::PrintToString(c.device) << " shows "
         << ::testing::PrintToString(c.line);
}

class ErrorLine : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(ErrorLine, NumberRightAlignedOrMarkedAndTheDeviceWhole) {
    const ErrorLineCase& c = GetParam();
    FakeMachine machine;
    machine.files.device = c.device;
    for (std::size_t i = 0; i < c.writes.size(); ++i)
        machine.files.fail(testing::FileCall::Write, static_cast<int>(i) + 1, c.writes[i]);
    std::function<int(Operation)> plan;
    if (c.number != 0) plan = first_operation_fails(c.number);
    const Outcome outcome = run_with(machine, plan, kAnswers);
    ASSERT_FALSE(outcome.at_sleeps.empty());
    EXPECT_EQ(rtrim(row_text(outcome.at_sleeps.back(), 6)), std::string(27, ' ') + c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ErrorLine,
    ::testing::Values(ErrorLineCase{"error_5", 5, {}, "/media/floppy", "ERROR  5 OCCURRED (WITH )"},
                      ErrorLineCase{"error_61", 61, {}, "", "ERROR 61 OCCURRED (WITH )"},
                      ErrorLineCase{"error_242", 242, {}, "", "ERROR %242  OCCURRED (WITH )"},
                      ErrorLineCase{"a_device_condition",
                                    0,
                                    {FileFault::DeviceError},
                                    "/media/floppy",
                                    "ERROR 72 OCCURRED (WITH /media/floppy)"},
                      // The device recorded by the last device condition stays named.
                      ErrorLineCase{"after_a_device_condition",
                                    0,
                                    {FileFault::NoMedium, FileFault::AccessRefused},
                                    "/mnt",
                                    "ERROR 75 OCCURRED (WITH /mnt)"}),
    named_by(&ErrorLineCase::name));

TEST(ErrorTrap, ScreenFor71WithADeviceName) {
    FakeMachine machine;
    machine.files.device = "A:";
    machine.files.fail(testing::FileCall::Create, 1, FileFault::NoMedium);
    const Outcome outcome = run_with(machine, nullptr, kAnswers);
    ASSERT_EQ(outcome.at_sleeps.size(), 1u);
    const ScreenImage& screen = outcome.at_sleeps.front();
    std::vector<std::string> expected(25, "");
    expected[5] = std::string(27, ' ') + "ERROR 71 OCCURRED (WITH A:)";
    expected[7] = std::string(33, ' ') + "PLEASE FIX";
    expected[9] = std::string(28, ' ') + "PRESS ANY KEY TO EXIT";
    expected[17] = std::string(27, ' ') + "YOUR DRIVE DOOR IS OPEN?";
    EXPECT_EQ(trimmed_picture(screen), expected);
    for (const Cell& cell : screen.cells) ASSERT_EQ(cell.attribute, make_attribute(0, 7));
    EXPECT_EQ(machine.display.bell_times.size(), 1u);
    EXPECT_TRUE(outcome.write_failed);
    double waited = std::chrono::duration<double>(machine.timer.slept).count();
    EXPECT_GT(waited, 0.934);
    EXPECT_LT(waited, 0.989);
    // The run goes on where the trap left the cursor, in the colours it restored:
    // the quitting message, written without a placement of its own.
    EXPECT_EQ(outcome.end, EndOfRun::finished(1));
    EXPECT_EQ(row_text(outcome.screen, 19).substr(0, 33), std::string(kQuittingMessage) + " ");
    EXPECT_EQ(outcome.screen.at(19, 1).attribute, make_attribute(7, 0));
    EXPECT_EQ(outcome.screen.at(19, 34).attribute, make_attribute(0, 7));
}

TEST(ErrorTrap, TranslationsAndWhereTheCursorIsLeft) {
    struct Case {
        int number;
        std::vector<std::pair<int, std::string>> lines;
        int cursor_row;
    };
    for (const Case& c : {Case{57,
                               {{18, std::string(21, ' ') + "SERIOUS HARDWARE PROBLEM HAS OCCURRED!"},
                                {19, std::string(22, ' ') + "DISK FORMAT DIFFERENT/PRINTER NOT ON?"}},
                               20},
                          Case{25, {{18, std::string(25, ' ') + "TRANSLATION:  DEVICE FAULT!"}}, 19},
                          Case{61, {{18, std::string(29, ' ') + "YOUR DISK IS FULL!"}}, 19}, Case{75, {}, 11},
                          Case{14, {}, 11}}) {
        FakeMachine machine;
        const Outcome outcome = run_with(machine, first_operation_fails(c.number), "");
        ASSERT_EQ(outcome.at_sleeps.size(), 1u) << c.number;
        const ScreenImage& screen = outcome.at_sleeps.front();
        for (int row = 11; row <= 25; ++row) {
            std::string expected;
            for (const auto& [at, text] : c.lines)
                if (at == row) expected = text;
            EXPECT_EQ(rtrim(row_text(screen, row)), expected) << c.number << " row " << row;
        }
        EXPECT_EQ(screen.cursor_row, c.cursor_row) << c.number;
        EXPECT_EQ(screen.cursor_column, 1) << c.number;
    }
}

TEST(Resumption, AFailedQuestionTakesItsDefault) {
    FakeMachine machine;
    // The seventh answer is the modem question's.
    Outcome outcome = run_with(machine, fail_nth(Operation::AnswerStorage, 7, 14), kAnswers);
    EXPECT_EQ(outcome.record, (ConfigRecord{{"N", "COM2", "2400", "E", "7", "2", "**", "P", "ANN"}}));
    EXPECT_TRUE(outcome.write_failed);
}

TEST(Resumption, AFailedNormalisationLeavesTheFieldAsItWas) {
    FakeMachine machine;
    // Text storage: the colour answer's upper case is the 1st; the port's the 2nd.
    Outcome outcome = run_with(machine, fail_nth(Operation::TextStorage, 2, 14), kAnswers);
    EXPECT_EQ(outcome.record[Field::SerialPort], "com2");
    EXPECT_EQ(outcome.record[Field::Parity], "E");
}

TEST(Resumption, AFailedFrameRowLeavesTheNextRowDrawn) {
    FakeMachine machine;
    machine.keyboard.end_input();  // stop at the colour question
    // The first run of horizontal glyphs: the top row of the title frame.
    Outcome outcome = run_with(machine, fail_nth(Operation::RepeatChar, 1, 14), "");
    const ScreenImage& screen = outcome.screen;
    EXPECT_EQ(rtrim(row_text(screen, 5)), "");
    EXPECT_EQ(screen.at(11, 1).character, 187);  // the closing glyph went where the cursor stood
    for (int row = 6; row <= 12; ++row) {
        EXPECT_EQ(screen.at(row, 7).character, 186) << row;
        EXPECT_EQ(screen.at(row, 72).character, 186) << row;
    }
    EXPECT_EQ(screen.at(13, 7).character, 200);
    // The screen around the panel keeps the error screen's white.
    EXPECT_EQ(screen.at(1, 1).attribute, make_attribute(0, 7));
}

TEST(Resumption, LaterQuestionsAreWhiteOnBlackOverTheErrorScreenAlsoInColour) {
    FakeMachine machine;
    // The serial port's question fails: the second answer.
    run_with(machine, fail_nth(Operation::AnswerStorage, 2, 14), "y\rcom2\r");
    const ScreenImage& screen = machine.display.last;
    EXPECT_EQ(row_text(screen, 17).substr(5, 35), "What Baud Rate i.e. [1200], 2400 ? ");
    EXPECT_EQ(screen.at(17, 6).attribute, make_attribute(7, 0));
    EXPECT_EQ(screen.at(17, 70).attribute, make_attribute(7, 0));
    EXPECT_EQ(screen.at(17, 71).attribute, make_attribute(0, 7));
    EXPECT_EQ(rtrim(row_text(screen, 6)), std::string(27, ' ') + "ERROR 14 OCCURRED (WITH )");
}

TEST(Resumption, AnyFailureMakesTheFileQuit) {
    FakeMachine machine;
    Outcome outcome = run_with(machine, fail_nth(Operation::Locate, 3, 5), kAnswers);
    EXPECT_EQ(outcome.end, EndOfRun::finished(1));
    EXPECT_EQ(row_text(outcome.screen, 18).substr(0, 33), std::string(kQuittingMessage) + " ");
}

TEST(ErrorTrap, ASecondFailureInsideTheTrapEndsTheRunWithTheReport) {
    FakeMachine machine;
    bool first_failed = false;
    auto fault = [&](Operation operation) {
        if (operation == Operation::Locate && !first_failed) {
            first_failed = true;
            return 5;
        }
        // Inside the trap: its clearing of the screen fails.
        return first_failed && operation == Operation::ClearScreen ? 72 : 0;
    };
    Outcome outcome = run_with(machine, fault, kAnswers);
    EXPECT_EQ(outcome.end, EndOfRun::finished(1));
    // The first step of the run that fails is the title frame's corner placement;
    // the screen was cleared by the panel before it, then only the bell and the colours.
    std::string report;
    int report_row = 0;
    for (int row = 1; row <= 25; ++row) {
        if (row_text(outcome.screen, row).starts_with("Error 72  at pgm-ctr: ")) {
            report = rtrim(row_text(outcome.screen, row));
            report_row = row;
        }
    }
    ASSERT_FALSE(report.empty());
    // The position is the number of the trap's own step that failed.
    EXPECT_EQ(report, "Error 72  at pgm-ctr: " + std::to_string(step_number(StepBlock::TrapScreenCleared)));
    EXPECT_EQ(report_row, 2);
    EXPECT_EQ(outcome.screen.cursor_row, 2);
    EXPECT_EQ(outcome.screen.cursor_column, static_cast<int>(report.size()) + 2);
    EXPECT_TRUE(outcome.screen.cursor_visible);
}

TEST(ErrorTrap, KeysTypedWhileTheScreenStandsBecomeTheNextAnswer) {
    FakeMachine machine;
    // The colour question fails; during the trap's second "com4" and Enter are typed.
    machine.timer.on_sleep = [&] {
        if (machine.keyboard.events.empty()) machine.keyboard.type("com4\r");
    };
    Outcome outcome = run_with(machine, fail_nth(Operation::AnswerStorage, 1, 14), "n\r");
    EXPECT_EQ(outcome.record[Field::ColourAnswer], "Y");
    EXPECT_EQ(outcome.record[Field::SerialPort], "COM4");
}

TEST(ErrorTrap, ABreakPendingAtItsFirstTextEndsTheRunThere) {
    FakeMachine machine;
    auto fault = [&, failed = false](Operation operation) mutable {
        if (operation != Operation::AnswerStorage || failed) return 0;
        failed = true;
        machine.signals.break_pending = true;
        return 14;
    };
    Outcome outcome = run_with(machine, fault, kAnswers);
    EXPECT_EQ(outcome.end, EndOfRun::break_key());
    for (const Cell& cell : outcome.screen.cells) ASSERT_EQ(cell, (Cell{' ', make_attribute(0, 7)}));
    EXPECT_FALSE(outcome.write_failed);
}

}  // namespace
}  // namespace quarre

namespace quarre {
namespace {

// The exit code says whether QUARRE.CFG was written in full, also when the
// trap itself fails after the file was committed.
TEST(ErrorTrap, AFailureInsideTheTrapAfterTheFileWasWrittenEndsWithZero) {
    FakeMachine machine;
    // The completion pause fails, then the trap's own pause.
    auto fault = [pauses = 0](Operation operation) mutable {
        return operation == Operation::PauseSeconds && ++pauses <= 2 ? 5 : 0;
    };
    Outcome outcome = run_with(machine, fault, kAnswers);
    EXPECT_EQ(outcome.end, EndOfRun::finished(0));
    EXPECT_TRUE(machine.files.file(std::string(kConfigFileName)).has_value());
    // It ended with the report of the trap's own pause, below the notices.
    EXPECT_EQ(rtrim(row_text(outcome.screen, 12)),
              "Error 5  at pgm-ctr: " + std::to_string(step_number(StepBlock::TrapPause)));
}

}  // namespace
}  // namespace quarre
