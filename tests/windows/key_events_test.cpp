// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Console key events as the dialogue's keys.
#include "platform/windows/key_events.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/test_names.h"

namespace quarre::windows {
namespace {

KEY_EVENT_RECORD event(WORD virtual_key, wchar_t typed, DWORD state = 0, bool down = true) {
    KEY_EVENT_RECORD record{};
    record.bKeyDown = down ? TRUE : FALSE;
    record.wRepeatCount = 1;
    record.wVirtualKeyCode = virtual_key;
    record.uChar.UnicodeChar = typed;
    record.dwControlKeyState = state;
    return record;
}

struct Case {
    const char* name;
    KEY_EVENT_RECORD record;
    KeyMeaning meaning;
    Key key;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KeyEvents : public ::testing::TestWithParam<Case> {};

TEST_P(KeyEvents, Meaning) {
    const KeyEventMeaning got = meaning_of(GetParam().record);
    EXPECT_EQ(got.meaning, GetParam().meaning);
    if (GetParam().meaning == KeyMeaning::Key) {
        EXPECT_EQ(got.key, GetParam().key);
    }
}

constexpr Key character(std::uint8_t code) { return Key{Key::Kind::Character, code}; }
constexpr Key kNone{};

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEvents,
    ::testing::Values(
        Case{"enter", event(VK_RETURN, L'\r'), KeyMeaning::Key, character(13)},
        Case{"keypad_enter", event(VK_RETURN, L'\r', ENHANCED_KEY), KeyMeaning::Key, character(13)},
        Case{"backspace", event(VK_BACK, 8), KeyMeaning::Key, character(8)},
        Case{"escape", event(VK_ESCAPE, 27), KeyMeaning::Key, character(27)},
        Case{"left", event(VK_LEFT, 0, ENHANCED_KEY), KeyMeaning::Key, Key{Key::Kind::Left, 0}},
        Case{"letter", event('A', L'a'), KeyMeaning::Key, character('a')},
        Case{"shifted_letter", event('A', L'A', SHIFT_PRESSED), KeyMeaning::Key, character('A')},
        Case{"blank", event(VK_SPACE, L' '), KeyMeaning::Key, character(' ')},
        Case{"tilde", event(VK_OEM_3, L'~'), KeyMeaning::Key, character('~')},
        Case{"altgr_at_sign", event('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), KeyMeaning::Key,
             character('@')},
        Case{"ctrl_backslash", event(VK_OEM_5, 0x1C, LEFT_CTRL_PRESSED), KeyMeaning::Break, kNone},
        // By the character, whatever the key: Ctrl+H (also what wine makes
        // of a byte 8 from a terminal), Ctrl+M and Ctrl+[ are the keys of
        // their codes, as on the PC.
        Case{"ctrl_h", event('H', 8, LEFT_CTRL_PRESSED), KeyMeaning::Key, character(8)},
        Case{"ctrl_m", event('M', 13, RIGHT_CTRL_PRESSED), KeyMeaning::Key, character(13)},
        Case{"ctrl_open_bracket", event(VK_OEM_4, 27, LEFT_CTRL_PRESSED), KeyMeaning::Key, character(27)},
        // Wine's console reports a lone Esc from a terminal without its
        // character, and Esc pressed twice as Alt+Esc: Esc, as a terminal's
        // program reads them.
        Case{"escape_without_character", event(VK_ESCAPE, 0), KeyMeaning::Key, character(27)},
        Case{"alt_escape", event(VK_ESCAPE, 27, LEFT_ALT_PRESSED), KeyMeaning::Key, character(27)},
        // Alt held: dropped, whatever the key or its character. Wine reports
        // Alt+Backspace from a terminal as Alt and Ctrl with character 127.
        Case{"alt_enter", event(VK_RETURN, L'\r', LEFT_ALT_PRESSED), KeyMeaning::None, kNone},
        Case{"right_alt_enter", event(VK_RETURN, L'\r', RIGHT_ALT_PRESSED), KeyMeaning::None, kNone},
        Case{"alt_backspace", event(VK_BACK, 8, LEFT_ALT_PRESSED), KeyMeaning::None, kNone},
        Case{"alt_backspace_from_a_terminal", event(VK_BACK, 127, LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED),
             KeyMeaning::None, kNone},
        Case{"alt_left", event(VK_LEFT, 0, LEFT_ALT_PRESSED | ENHANCED_KEY), KeyMeaning::None, kNone},
        Case{"alt_ctrl_h", event('H', 8, LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED), KeyMeaning::None, kNone},
        // Ctrl and Alt held together, either of each, are AltGr: Windows
        // types the AltGr character for them. Without Ctrl, Alt drops it.
        Case{"left_alt_left_ctrl_letter", event('Q', L'@', LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED),
             KeyMeaning::Key, character('@')},
        Case{"right_alt_right_ctrl_letter", event('Q', L'@', RIGHT_ALT_PRESSED | RIGHT_CTRL_PRESSED),
             KeyMeaning::Key, character('@')},
        Case{"left_alt_right_ctrl_letter", event('E', L'~', LEFT_ALT_PRESSED | RIGHT_CTRL_PRESSED),
             KeyMeaning::Key, character('~')},
        Case{"ctrl_alt_shift_letter", event('7', L'{', LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED | SHIFT_PRESSED),
             KeyMeaning::Key, character('{')},
        Case{"alt_shift_letter", event('Q', L'@', LEFT_ALT_PRESSED | SHIFT_PRESSED), KeyMeaning::None, kNone},
        Case{"right_alt_letter", event('Q', L'@', RIGHT_ALT_PRESSED), KeyMeaning::None, kNone},
        // Ctrl and Alt with no character of the layout, or one outside ASCII.
        Case{"ctrl_alt_without_character", event('J', 0, LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED),
             KeyMeaning::None, kNone},
        Case{"ctrl_alt_euro", event('E', 0x20AC, RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), KeyMeaning::None,
             kNone},
        // Ctrl+Break as a key, as wine's console hands it on: the break key,
        // whichever Ctrl and whatever character comes with it; its key-up is
        // nothing, and Break without Ctrl no key.
        Case{"ctrl_break", event(VK_CANCEL, 0, LEFT_CTRL_PRESSED), KeyMeaning::Break, kNone},
        Case{"right_ctrl_break_with_etx", event(VK_CANCEL, 3, RIGHT_CTRL_PRESSED | ENHANCED_KEY),
             KeyMeaning::Break, kNone},
        Case{"ctrl_alt_break", event(VK_CANCEL, 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED), KeyMeaning::Break,
             kNone},
        Case{"ctrl_break_up", event(VK_CANCEL, 0, LEFT_CTRL_PRESSED, false), KeyMeaning::None, kNone},
        Case{"cancel_without_ctrl", event(VK_CANCEL, 0), KeyMeaning::None, kNone},
        // A key without a character is the left arrow only unmodified.
        Case{"ctrl_left", event(VK_LEFT, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY), KeyMeaning::None, kNone},
        Case{"shift_left", event(VK_LEFT, 0, SHIFT_PRESSED | ENHANCED_KEY), KeyMeaning::None, kNone},
        Case{"altgr_left", event(VK_LEFT, 0, RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED | ENHANCED_KEY),
             KeyMeaning::None, kNone},
        // The lock keys' states are no modifiers.
        Case{"left_with_num_lock_on", event(VK_LEFT, 0, NUMLOCK_ON | CAPSLOCK_ON | ENHANCED_KEY),
             KeyMeaning::Key, Key{Key::Kind::Left, 0}},
        // Other characters of the editing keys are no keys of the dialogue:
        // Ctrl+Backspace (127), Ctrl+Enter (10, as wine makes a byte 10 from
        // a terminal).
        Case{"ctrl_backspace", event(VK_BACK, 127, LEFT_CTRL_PRESSED), KeyMeaning::None, kNone},
        Case{"ctrl_enter", event(VK_RETURN, 10, LEFT_CTRL_PRESSED), KeyMeaning::None, kNone},
        // Dropped: a key-up, Ctrl+C, other control characters, Alt
        // combinations, keys without a character, characters outside ASCII.
        Case{"key_up", event('A', L'a', 0, false), KeyMeaning::None, kNone},
        Case{"ctrl_c", event('C', 3, LEFT_CTRL_PRESSED), KeyMeaning::None, kNone},
        Case{"ctrl_z", event('Z', 26, LEFT_CTRL_PRESSED), KeyMeaning::None, kNone},
        Case{"tab", event(VK_TAB, L'\t'), KeyMeaning::None, kNone},
        Case{"alt_letter", event('A', L'a', LEFT_ALT_PRESSED), KeyMeaning::None, kNone},
        Case{"right_arrow", event(VK_RIGHT, 0, ENHANCED_KEY), KeyMeaning::None, kNone},
        Case{"delete", event(VK_DELETE, 0, ENHANCED_KEY), KeyMeaning::None, kNone},
        Case{"function_key", event(VK_F1, 0), KeyMeaning::None, kNone},
        Case{"shift_alone", event(VK_SHIFT, 0, SHIFT_PRESSED), KeyMeaning::None, kNone},
        Case{"e_acute", event('E', 0xE9), KeyMeaning::None, kNone},
        Case{"delete_character", event(0, 127), KeyMeaning::None, kNone}),
    named_by(&Case::name));

}  // namespace
}  // namespace quarre::windows
