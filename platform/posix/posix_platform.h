// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The real machine: the terminal, the keyboard, the clock and the signals of
// a POSIX process, with the file system handed in.
#pragma once

#include "platform/platform.h"
#include "platform/posix/posix_display.h"
#include "platform/posix/posix_keyboard.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/posix_timer.h"

namespace quarre::posix {

class PosixPlatform {
public:
    // Installs the signal handlers; the terminal is taken over only when the
    // display is opened.
    explicit PosixPlatform(FileSystem& files);
    PosixPlatform(const PosixPlatform&) = delete;
    PosixPlatform& operator=(const PosixPlatform&) = delete;

    Platform& platform() { return platform_; }

private:
    PosixSignals signals_;
    PosixDisplay display_;
    PosixKeyboard keyboard_;
    PosixTimer timer_;
    Platform platform_;
};

}  // namespace quarre::posix
