// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// When the program waits for a key before its window closes, and which
// console input ends that wait.
#include "platform/windows/closing_wait.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/test_names.h"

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

INPUT_RECORD key(WORD virtual_key, wchar_t typed, bool down = true) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = typed;
    return record;
}

TEST(ClosingWait, AnyKeyPressedDownEndsItButNoModifierAloneKeyUpOrOtherEvent) {
    for (const INPUT_RECORD& pressed : {key('A', L'a'), key(VK_RETURN, L'\r'), key(VK_ESCAPE, 27),
                                        key(VK_F1, 0), key('C', 3), key(VK_SPACE, L' ')})
        EXPECT_TRUE(is_key_press(pressed)) << pressed.Event.KeyEvent.wVirtualKeyCode;
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    for (const INPUT_RECORD& other :
         {key('A', L'a', false), key(VK_SHIFT, 0), key(VK_CONTROL, 0), key(VK_MENU, 0), key(VK_LWIN, 0),
          key(VK_CAPITAL, 0), key(VK_NUMLOCK, 0), focus, resize})
        EXPECT_FALSE(is_key_press(other)) << other.EventType << " " << other.Event.KeyEvent.wVirtualKeyCode;
}

// These tests run under wine, whose terminals must never wait.
TEST(ClosingWait, WineIsToldApart) { EXPECT_TRUE(console_start().under_wine); }

}  // namespace
}  // namespace quarre::windows
