// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/posix_timer.h"

#include <utility>

#include "platform/posix/waiting.h"

namespace quarre::posix {

PosixTimer::PosixTimer(PosixSignals& signals, std::function<void()> before_sleep)
    : signals_(signals), before_sleep_(std::move(before_sleep)) {}

TimePoint PosixTimer::now() { return monotonic_now(); }

Wake PosixTimer::sleep_until(TimePoint deadline) {
    for (;;) {
        signals_.drain_wakes();
        // The break key only sets its request here; it acts at the next text or key.
        if (signals_.termination_request() != 0) return Wake::Terminate;
        if (monotonic_now() >= deadline) return Wake::Deadline;
        if (before_sleep_) before_sleep_();
        // Whatever woke it, the loop looks at the flags and the clock again.
        (void)wait_for(signals_.wake_fd(), -1, deadline);
    }
}

}  // namespace quarre::posix
