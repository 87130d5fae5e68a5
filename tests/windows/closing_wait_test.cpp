// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// When the program waits for a key before its window closes, and which
// console input ends that wait.
#include "platform/windows/closing_wait.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/test_names.h"
#include "windows/key_record.h"

namespace quarre::windows {
namespace {

struct StartCase {
    const char* name;
    ConsoleStart start;
    bool waits;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class ClosingWait : public ::testing::TestWithParam<StartCase> {};

TEST_P(ClosingWait, OnlyInAConsoleOfItsOwnThatItsKeysComeFrom) {
    EXPECT_EQ(waits_before_closing(GetParam().start), GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(Starts, ClosingWait,
                         ::testing::Values(
                             // Explorer: a new console with this program alone in it.
                             StartCase{"double_click", {1, true, true, false}, true},
                             // cmd (typed, or running a batch file) or PowerShell shares its console.
                             StartCase{"command_prompt", {2, true, true, false}, false},
                             StartCase{"batch_file_from_a_prompt", {3, true, true, false}, false},
                             StartCase{"piped_input", {1, false, true, false}, false},
                             StartCase{"redirected_output", {1, true, false, false}, false},
                             StartCase{"no_console", {0, false, false, false}, false},
                             // Wine's console on a terminal is one of its own as well: a script
                             // may run it there, so it never waits.
                             StartCase{"wine_on_a_terminal", {1, true, true, true}, false}),
                         named_by(&StartCase::name));

TEST(ClosingWait, AnyKeyPressedDownEndsItButNoModifierAloneKeyUpOrOtherEvent) {
    for (const INPUT_RECORD& pressed :
         {key_event('A', L'a'), key_event(VK_RETURN, L'\r'), key_event(VK_ESCAPE, 27), key_event(VK_F1, 0),
          key_event('C', 3), key_event(VK_SPACE, L' ')})
        EXPECT_TRUE(is_key_press(pressed)) << pressed.Event.KeyEvent.wVirtualKeyCode;
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    for (const INPUT_RECORD& other : {key_event('A', L'a', false), key_event(VK_SHIFT, 0),
                                      key_event(VK_CONTROL, 0), key_event(VK_MENU, 0), key_event(VK_LWIN, 0),
                                      key_event(VK_CAPITAL, 0), key_event(VK_NUMLOCK, 0), focus, resize})
        EXPECT_FALSE(is_key_press(other)) << other.EventType << " " << other.Event.KeyEvent.wVirtualKeyCode;
}

// These tests run under wine, whose terminals must never wait.
TEST(ClosingWait, WineIsToldApart) { EXPECT_TRUE(console_start().under_wine); }

}  // namespace
}  // namespace quarre::windows
