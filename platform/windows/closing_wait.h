// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A console of the program's own (started from Explorer, by a double-click)
// closes with the program: the last screen would vanish before it could be
// read. There the program waits after its ending for one key press, saying
// so in the window's title; from a command prompt, a batch file, with input
// piped in or output sent elsewhere it never waits.
#pragma once

#include <windows.h>

#include "platform/windows/windows_signals.h"

namespace quarre::windows {

// What tells how the program's console came to be.
struct ConsoleStart {
    DWORD attached_processes = 0;  // the processes attached to the console, this one with them
    bool input_is_console = false;
    bool output_is_console = false;
    // Wine gives a program a console of its own on a terminal too, from which
    // a script may run it: that console cannot be told from a window of its
    // own, so there it never waits.
    bool under_wine = false;
};

// How this process's console came to be.
[[nodiscard]] ConsoleStart console_start();

// Whether the console is the program's own and its keys are read from it.
[[nodiscard]] bool waits_before_closing(const ConsoleStart& start);

// Whether `record` ends the wait: a key pressed down, other than a modifier
// or lock key alone.
[[nodiscard]] bool is_key_press(const INPUT_RECORD& record);

// The window's title while the program waits.
inline constexpr wchar_t kClosingTitle[] = L"quarre-setup: press a key to close this window";

// Waits for one key press on `input` (keys typed before are dropped), with
// the title saying so, and puts the title back; nothing on the screen
// changes. The break key, closing the window, logging off and shutting down
// end the wait too.
void wait_for_key_press(WindowsSignals& signals, HANDLE input);

}  // namespace quarre::windows
