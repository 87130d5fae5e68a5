// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/console_output.h"

namespace quarre::windows {

// Probes standard output with GetConsoleMode, which fails for a file or pipe; when it succeeds the
// handle is only borrowed, so opened_ stays empty.
ConsoleOutput::ConsoleOutput() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode)) {
        handle_ = output;
        return;
    }
    // Read access as well as write: GetConsoleMode needs it on a screen buffer.
    opened_.reset(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
    handle_ = opened_ ? opened_.get() : INVALID_HANDLE_VALUE;
}

}  // namespace quarre::windows
