// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/windows_timer.h"

#include <array>
#include <utility>

#include "platform/windows/waiting.h"

namespace quarre::windows {

WindowsTimer::WindowsTimer(WindowsSignals& signals, std::function<std::optional<TimePoint>()> before_sleep,
                           WindowsKeyboard* keyboard)
    : signals_(signals), before_sleep_(std::move(before_sleep)), keyboard_(keyboard) {}

TimePoint WindowsTimer::now() { return monotonic_now(); }

Wake WindowsTimer::sleep_until(TimePoint deadline) {
    for (;;) {
        signals_.drain_wakes();
        // The break key only sets its request here; it acts at the next text or key.
        if (signals_.termination_request() != 0) return Wake::Terminate;
        if (keyboard_) keyboard_->take_waiting_input();
        if (monotonic_now() >= deadline) return Wake::Deadline;
        std::optional<TimePoint> until = deadline;
        if (before_sleep_) until = earlier(until, before_sleep_());
        const HANDLE input = keyboard_ ? keyboard_->input_event() : nullptr;
        const std::array<HANDLE, 2> handles{signals_.wake_event(), input};
        // Whichever woke it, the loop looks at everything again.
        (void)wait_for(std::span(handles.data(), input != nullptr ? 2 : 1), until);
    }
}

}  // namespace quarre::windows
