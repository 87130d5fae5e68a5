// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Terminals with fewer rows than the model: 80x24, the default of most
// terminals, and 80x23, a tmux pane in an 80x24 window. The dialogue leaves
// the rows they lack blank, so they show every screen without the size
// notice; it comes only while something stands in a row that does not fit.
// Whatever the size, the last screen is the model's, as much as fits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarre_program.h"
#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotice = "needs 80x25";
constexpr std::string_view kOldFile = "OLD\r\nFILE\r\n";

enum class Ending { Banner, HandOff, WriteError };

struct ShortCase {
    int rows;
    Ending ending;
};

std::string case_name(const ShortCase& c) {
    static constexpr const char* kEndings[] = {"Banner", "HandOff", "WriteError"};
    return test_name("80x" + std::to_string(c.rows), kEndings[static_cast<int>(c.ending)]);
}

void PrintTo(const ShortCase& c, std::ostream* out) { *out << case_name(c); }

class ShortTerminal : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortTerminal, ShowsEveryScreenAndNeverTheNotice) {
    const int rows = GetParam().rows;
    const Ending ending = GetParam().ending;
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    if (ending == Ending::WriteError) {
        std::ofstream(file, std::ios::binary) << kOldFile;
        fs::permissions(file, fs::perms::owner_read);
    }
    SessionOptions options = quarre_setup(
        ending == Ending::HandOff ? std::vector<std::string>{"/S"} : std::vector<std::string>{}, {rows, 80});
    options.working_directory = directory.path();
    TerminalSession session(options);
    auto shows = [&](const std::string& screen, std::optional<CursorState> cursor = std::nullopt) {
        return wait_for_screen(session, top_left(screen, rows), cursor);
    };

    ASSERT_TRUE(shows(question_screen(kColourQuestion, ""), cursor_after(kColourQuestion, 0)))
        << session.describe();
    session.send(keys::kEnter);
    for (const Question& question : kSetupQuestions) {
        ASSERT_TRUE(shows(question_screen(question, ""), cursor_after(question, 0))) << session.describe();
        session.send(keys::kEnter);
    }

    switch (ending) {
        case Ending::Banner:
            ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
            EXPECT_EQ(session.screen().dump(), top_left(picture(kEmptyScreen, {{2, 1, kBanner}}), rows));
            EXPECT_EQ(session.screen().cursor(), (CursorState{3, 1, true}));
            EXPECT_EQ(file_contents(file), kDefaultFile);
            break;
        case Ending::HandOff:
            ASSERT_TRUE(shows(picture(kTitlePanel, {{17, 22, kHandOff}}))) << session.describe();
            ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
            EXPECT_EQ(session.screen().dump(), top_left(picture(kTitlePanel, {{17, 22, kHandOff}}), rows));
            EXPECT_EQ(file_contents(file), kDefaultFile);
            break;
        case Ending::WriteError:
            ASSERT_TRUE(session.wait_for_text_at(6, 28, "ERROR 75 OCCURRED (WITH )")) << session.describe();
            EXPECT_EQ(session.screen().text_at(8, 34, 10), "PLEASE FIX");
            EXPECT_EQ(session.screen().text_at(10, 29, 21), "PRESS ANY KEY TO EXIT");
            ASSERT_EQ(session.wait_exit(), exited_with(1)) << session.describe();
            EXPECT_EQ(session.screen().text_at(11, 1, static_cast<int>(kQuitting.size())), kQuitting);
            EXPECT_EQ(file_contents(file), kOldFile);
            break;
    }
    EXPECT_EQ(session.output().find(kNotice), std::string::npos) << "the size notice was shown";
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortTerminal,
                         testing::Values(ShortCase{24, Ending::Banner}, ShortCase{24, Ending::HandOff},
                                         ShortCase{24, Ending::WriteError}, ShortCase{23, Ending::Banner},
                                         ShortCase{23, Ending::HandOff}, ShortCase{23, Ending::WriteError}),
                         named_by(case_name));

// The questions have room in an 80x20 terminal, but the 202nd character of
// an answer to the modem question wraps into row 21, which it lacks. (At
// 80x24 no answer reaches a missing row: 255 characters end by row 21.)
TEST(ShortTerminal, AnAnswerInARowThatDoesNotFitBringsTheNoticeUntilTheRowIsBlankAgain) {
    constexpr const Question& kModem = kSetupQuestions[kModemQuestion];
    TerminalSession session(quarre_setup({}, {20, 80}));
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send(std::string(6, '\r'));
    ASSERT_TRUE(wait_for_screen(session, top_left(question_screen(kModem, ""), 20), cursor_after(kModem, 0)))
        << session.describe();

    // 201 characters fill rows 18 to 20; the cursor, in row 21, is not shown.
    const std::string answer(201, 'a');
    session.send(answer);
    ASSERT_TRUE(wait_for_screen(session, top_left(question_screen(kModem, answer), 20)))
        << session.describe();
    EXPECT_FALSE(session.screen().cursor().visible);
    session.send("b");
    const std::string notice = "quarre-setup needs 80x25; this terminal is 80x20\n" + std::string(19, '\n');
    ASSERT_TRUE(wait_for_screen(session, notice)) << session.describe();
    session.send(keys::kBackspace);
    ASSERT_TRUE(wait_for_screen(session, top_left(question_screen(kModem, answer), 20)))
        << session.describe();
    // One less, and the cursor at the end of row 20 shows again.
    session.send(keys::kBackspace);
    ASSERT_TRUE(wait_for_screen(session, top_left(question_screen(kModem, answer.substr(1)), 20),
                                cursor_after(kModem, 200)))
        << session.describe();
    session.send(std::string(3, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), top_left(picture(kEmptyScreen, {{2, 1, kBanner}}), 20));
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
}

struct EndingCase {
    std::vector<std::string> arguments;
    std::string last_screen;
    CursorState cursor;
};

void PrintTo(const EndingCase& ending, std::ostream* out) {
    *out << (ending.arguments.empty() ? "banner" : "hand-off");
}

class EndingOnASmallTerminal : public testing::TestWithParam<EndingCase> {};

// Too small for the questions, so only the notice shows during the run; the
// last screen is the model's all the same, with the cursor where the shell
// goes on.
TEST_P(EndingOnASmallTerminal, LeavesTheModelsTopLeftPart) {
    TerminalSession session(quarre_setup(GetParam().arguments, {20, 60}));
    ASSERT_TRUE(session.wait_for_text_at(1, 1, "quarre-setup needs 80x25; this terminal is 60x20"))
        << session.describe();
    session.send(std::string(9, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), top_left(GetParam().last_screen, 20, 60));
    EXPECT_EQ(session.screen().cursor(), GetParam().cursor);
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingOnASmallTerminal,
    testing::Values(EndingCase{{}, picture(kEmptyScreen, {{2, 1, kBanner}}), {3, 1, true}},
                    EndingCase{{"/S"}, picture(kTitlePanel, {{17, 22, kHandOff}}), {18, 1, true}}),
    named_by([](const EndingCase& c) { return c.arguments.empty() ? "Banner" : "HandOff"; }));

}  // namespace
}  // namespace quarre::e2e
