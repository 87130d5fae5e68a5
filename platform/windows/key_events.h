// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What a key event of the console stands for, as the PC keyboard had it.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/platform.h"

namespace quarre::windows {

enum class KeyMeaning : std::uint8_t {
    None,   // not a key of the dialogue: dropped
    Key,    // a key for the queue
    Break,  // Ctrl+\ or Ctrl+Break as a key: the break key
};

struct [[nodiscard]] KeyEventMeaning {
    KeyMeaning meaning = KeyMeaning::None;
    Key key{};
};

// A key-down is read by its character: Enter 13, Backspace 8, Esc 27 or a
// printable character 32-126, whatever key typed it (Ctrl+M, Ctrl+H), unless
// Alt is held without Ctrl (Ctrl and Alt together are AltGr, and type); a key
// without a character is the left arrow only unmodified. Every other key
// (Ctrl+C among them, Alt combinations, keys of other scripts) is dropped, and
// a key-up is nothing. Ctrl+\ and Ctrl+Break are the break key.
KeyEventMeaning meaning_of(const KEY_EVENT_RECORD& event);

}  // namespace quarre::windows
