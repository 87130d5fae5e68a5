// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The numbers of the steps: the checks the build makes of their table find
// the faults they are for, every step of a run has its own number, and the
// report of a failure that is not trapped names the step that failed (the
// trap's own steps: error_trap_test.cpp).
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "dialogue/dialogue.h"
#include "support/fake_platform.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::FileCall;
using testing::row_text;

// The checks the table passes at compile time, on tables that must fail them.
TEST(StepNumbers, TheTableChecksRejectDisorderAndSharedNumbers) {
    using B = StepBlock;
    struct Case {
        const char* name;
        std::vector<StepBlockNumbers> table;
        bool ordered;
        bool unique;
    };
    const Case cases[] = {
        {"sound",
         {{B::CommandText, 1, 1}, {B::CompletionPause, 2, 3}, {B::HandOffLineCleared, 10, 2}},
         true,
         true},
        {"swapped rows", {{B::CompletionPause, 2, 1}, {B::CommandText, 1, 1}}, false, true},
        {"a row missing", {{B::CommandText, 1, 1}, {B::HandOffLineCleared, 3, 2}}, false, true},
        {"a block inside another", {{B::CommandText, 1, 10}, {B::CompletionPause, 5, 1}}, true, false},
        {"the last number shared", {{B::CommandText, 1, 3}, {B::CompletionPause, 3, 1}}, true, false},
        {"a later block below", {{B::CommandText, 20, 5}, {B::CompletionPause, 18, 3}}, true, false},
        {"no number", {{B::CommandText, 1, 0}}, true, false},
        {"number zero", {{B::CommandText, 0, 1}}, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_block_order(c.table), c.ordered) << c.name;
        EXPECT_EQ(numbers_unique(c.table), c.unique) << c.name;
    }
}

// Every step that a whole run takes has a number no other step of it has,
// also the steps of one helper called in several places (the frames, the
// questions, the question line, the lines of the file).
TEST(StepNumbers, EveryStepOfARunHasItsOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string keys;
    };
    for (const Case& c : {Case{"colour_hand_off", {"/S"}, "\rcom2\r2400\reven\r7\r2\ratdt\rpulse\rann\r"},
                          Case{"monochrome_banner", {}, "n\r\r\r\r\r\r\r\r\r"}}) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        machine.keyboard.type(c.keys);
        Platform platform = machine.platform();
        std::map<int, int> taken;  // number: how often
        auto step_begun = [&](StepId id) {
            const int number = step_number(id);
            ++taken[number];
            EXPECT_GE(id.index, 0);
            EXPECT_LT(id.index, step_count(id.block)) << number;
        };
        quarre::Run run(platform, c.arguments, {.step_begun = step_begun});
        EXPECT_EQ(run.execute(), EndOfRun::finished(0));
        for (const auto& [number, times] : taken) EXPECT_EQ(times, 1) << "step " << number;
        EXPECT_GT(taken.size(), 100u);
    }
}

// The report's text, up to its trailing blank: the rest of its row is the
// screen it was written over.
std::string report_of(const ScreenImage& screen) {
    for (int row = 1; row <= kScreenRows; ++row) {
        const std::string text = row_text(screen, row);
        if (text.starts_with("Error ")) return text.substr(0, text.find(' ', text.find("pgm-ctr: ") + 9) + 1);
    }
    return {};
}

// A failure while the trap is not armed is not trapped: the report names the
// step that failed. A run arms the trap before its first step, so here the
// observer disarms it as the step to fail begins, and that step's first
// operation fails with 61: a console operation, or a write of the file.
TEST(StepNumbers, AFailureThatIsNotTrappedReportsItsStep) {
    for (StepId failed : {StepId{StepBlock::MonochromePanel}, StepId{StepBlock::FileLines, 3},
                          StepId{StepBlock::SetupQuestions, 40}}) {
        SCOPED_TRACE(step_number(failed));
        FakeMachine machine;
        machine.keyboard.type("n\rcom2\r2400\re\r7\r2\ratdt\rp\rann\r");
        quarre::Run* running = nullptr;
        bool failing = false;
        auto step_begun = [&](StepId id) {
            if (step_number(id) != step_number(failed)) return;
            running->state().trap.armed = false;
            failing = true;
            machine.files.fail(FileCall::Write, machine.files.calls(FileCall::Write) + 1, FileFault::NoSpace);
        };
        auto faults = [&](Operation) { return std::exchange(failing, false) ? 61 : 0; };
        Platform platform = machine.platform();
        quarre::Run run(platform, {}, {.faults = faults, .step_begun = step_begun});
        running = &run;
        EXPECT_EQ(run.execute(), EndOfRun::finished(1));
        EXPECT_EQ(report_of(machine.display.last),
                  "Error 61  at pgm-ctr: " + std::to_string(step_number(failed)) + " ");
    }
    EXPECT_EQ(step_number({StepBlock::FileLines, 3}), 1313);
}

}  // namespace
}  // namespace quarre
