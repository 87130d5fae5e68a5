// The numbers of the steps: one table, no number for two steps, and the
// report of a failure that is not trapped names the step that failed (the
// trap's own steps: error_trap_test.cpp).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "dialogue/dialogue.h"
#include "support/fake_platform.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::row_text;
using testing::rtrim;

TEST(StepNumbers, NoTwoStepsShareANumber) {
    std::map<int, Step> owner;
    for (std::size_t i = 0; i < kStepNumbers.size(); ++i) {
        const StepNumbers& block = kStepNumbers[i];
        EXPECT_EQ(block.step, static_cast<Step>(i)) << "row " << i << " is out of the order of Step";
        EXPECT_GE(block.count, 1) << "row " << i;
        for (int number = block.first; number < block.first + block.count; ++number) {
            EXPECT_GE(number, 1);
            const auto [at, fresh] = owner.emplace(number, block.step);
            EXPECT_TRUE(fresh) << number << " belongs to rows " << static_cast<int>(at->second) << " and "
                               << i;
        }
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

std::string report_of(const ScreenImage& screen) {
    for (int row = 1; row <= kScreenRows; ++row) {
        if (row_text(screen, row).starts_with("Error ")) return rtrim(row_text(screen, row));
    }
    return {};
}

// Before the trap is armed nothing is trapped: the failing step is reported.
TEST(StepNumbers, AFailureThatIsNotTrappedReportsItsStep) {
    for (StepId failed :
         {StepId{Step::CommandText}, StepId{Step::FileLines, 3}, StepId{Step::SetupQuestions, 40}}) {
        FakeMachine machine;
        Platform platform = machine.platform();
        quarre::Run run(platform, {});
        run.console().open_console();
        EXPECT_THROW(run.handle_error(RunError{61}, failed), EndOfRun);
        EXPECT_EQ(report_of(run.console().screen().image()),
                  "Error 61  at pgm-ctr: " + std::to_string(step_number(failed)));
    }
    EXPECT_EQ(step_number({Step::FileLines, 3}), 1313);
}

}  // namespace
}  // namespace quarre
