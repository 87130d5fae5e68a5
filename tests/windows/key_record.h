// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A key record as the console hands it on, for the Windows tests.
#pragma once

#include <windows.h>

namespace quarre::windows {

inline INPUT_RECORD key_event(WORD virtual_key, wchar_t typed, bool down = true, WORD repeat = 1,
                              DWORD state = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = repeat;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = typed;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
}

}  // namespace quarre::windows
