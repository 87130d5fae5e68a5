// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The clock: QueryPerformanceCounter, with sleeps that a terminating control
// event cuts short.
#pragma once

#include <functional>
#include <optional>

#include "platform/platform.h"
#include "platform/windows/windows_keyboard.h"
#include "platform/windows/windows_signals.h"

namespace quarre::windows {

class WindowsTimer final : public Timer {
public:
    // `before_sleep` runs each time the sleep is about to begin or go on: the
    // display sends its frame there and says when it must be woken for the blink.
    // The input that comes meanwhile goes into `keyboard`'s queue, when given.
    WindowsTimer(WindowsSignals& signals, std::function<std::optional<TimePoint>()> before_sleep,
                 WindowsKeyboard* keyboard = nullptr);

    TimePoint now() override;
    Wake sleep_until(TimePoint deadline) override;

private:
    WindowsSignals& signals_;
    std::function<std::optional<TimePoint>()> before_sleep_;
    WindowsKeyboard* keyboard_;
};

}  // namespace quarre::windows
