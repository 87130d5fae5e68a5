// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/key_events.h"

namespace quarre::windows {
namespace {

constexpr wchar_t kBreakCharacter = 0x1C;  // Ctrl+\ (backslash)
// The keys held with another; the lock keys' states are none of them.
constexpr DWORD kModifiers =
    SHIFT_PRESSED | LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

KeyEventMeaning character(std::uint8_t code) { return {KeyMeaning::Key, Key{Key::Kind::Character, code}}; }

bool printable(wchar_t typed) { return typed >= 32 && typed <= 126; }

// Alt, as the console reports it, but not AltGr: Windows types the AltGr
// character for Ctrl and Alt held together (Right Alt is Left Ctrl and Right
// Alt, and many laptops have no AltGr key), so a printable character typed
// with both is that character. A control character with both is an Alt
// combination (wine's Alt+Ctrl+H from a terminal).
bool alt_held(DWORD state, wchar_t typed) {
    if ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) == 0) return false;
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    return !(ctrl && printable(typed));
}

// Ctrl+Break handed on as a key (wine's console does so) rather than as the
// control event.
bool ctrl_break(const KEY_EVENT_RECORD& event) {
    return event.wVirtualKeyCode == VK_CANCEL &&
           (event.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
}

KeyEventMeaning key_without_character(const KEY_EVENT_RECORD& event) {
    if ((event.dwControlKeyState & kModifiers) != 0) return {};
    switch (event.wVirtualKeyCode) {
        case VK_LEFT:
            return {KeyMeaning::Key, Key{Key::Kind::Left, 0}};
        default:
            return {};
    }
}

}  // namespace

KeyEventMeaning meaning_of(const KEY_EVENT_RECORD& event) {
    if (!event.bKeyDown) return {};
    const wchar_t typed = event.uChar.UnicodeChar;
    // Whatever is held with it, as a terminal's quit character is.
    if (typed == kBreakCharacter || ctrl_break(event)) return {KeyMeaning::Break, {}};
    // Esc whatever is held with it: wine's console makes Esc pressed twice on
    // a terminal Alt+Esc, which a terminal's program reads as Esc (Windows
    // keeps Alt+Esc for itself), and a lone Esc a key without its character.
    if (event.wVirtualKeyCode == VK_ESCAPE && (typed == kCodeEscape || typed == 0))
        return character(kCodeEscape);
    if (alt_held(event.dwControlKeyState, typed)) return {};
    if (typed == 0) return key_without_character(event);
    // By the character, whatever the key: so Ctrl+M is Enter and Ctrl+H
    // Backspace, as on the PC.
    switch (typed) {
        case kCodeEnter:
        case kCodeBackspace:
        case kCodeEscape:
            return character(static_cast<std::uint8_t>(typed));
        default:
            break;
    }
    if (printable(typed)) return character(static_cast<std::uint8_t>(typed));
    return {};
}

}  // namespace quarre::windows
