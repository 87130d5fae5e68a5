#include "platform/posix/posix_timer.h"

#include <utility>

#include "platform/posix/waiting.h"

namespace quarre::posix {

PosixTimer::PosixTimer(PosixSignals& signals, std::function<void()> on_wake)
    : signals_(signals), on_wake_(std::move(on_wake)) {}

TimePoint PosixTimer::now() { return monotonic_now(); }

Wake PosixTimer::sleep_until(TimePoint deadline) {
    for (;;) {
        signals_.drain_wakes();
        // The break key only sets its request here; it acts at the next text or key.
        if (signals_.terminate_signal() != 0) return Wake::Terminate;
        if (on_wake_) on_wake_();
        if (monotonic_now() >= deadline) return Wake::Deadline;
        wait_for(signals_.wake_fd(), -1, deadline);
    }
}

}  // namespace quarre::posix
