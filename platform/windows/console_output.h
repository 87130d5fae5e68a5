// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The console screen buffer this process draws on: standard output when it
// is one, else the console's own (CONOUT$), as the PC program wrote to the
// screen whatever its output was sent to; none without a console.
#pragma once

#include <windows.h>

#include "platform/windows/unique_handle.h"

namespace quarre::windows {

class ConsoleOutput {
public:
    ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // INVALID_HANDLE_VALUE when there is no console to draw on.
    [[nodiscard]] HANDLE handle() const { return handle_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    UniqueHandle opened_;  // CONOUT$, opened here
};

}  // namespace quarre::windows
