// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The real machine on Windows: the console, its keyboard and control events,
// the clock, with the file system handed in.
#pragma once

#include "platform/platform.h"
#include "platform/windows/console_output.h"
#include "platform/windows/crash_cleanup.h"
#include "platform/windows/windows_display.h"
#include "platform/windows/windows_keyboard.h"
#include "platform/windows/windows_signals.h"
#include "platform/windows/windows_timer.h"

namespace quarre::windows {

class WindowsPlatform {
public:
    // Installs the control handler and the crash filter; the console is
    // taken over only when the display is opened.
    explicit WindowsPlatform(FileSystem& files);
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    Platform& platform() { return platform_; }
    // After the run, in a console of the program's own: one key press before
    // the window closes with the program.
    void wait_before_closing();

private:
    CrashFilter crash_filter_;
    WindowsSignals signals_;
    ConsoleOutput output_;
    WindowsDisplay display_;
    WindowsKeyboard keyboard_;
    WindowsTimer timer_;
    Platform platform_;
};

}  // namespace quarre::windows
