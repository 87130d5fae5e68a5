#include "platform/windows/windows_timer.h"

#include <array>
#include <utility>

#include "platform/windows/waiting.h"

namespace quarre::windows {

WindowsTimer::WindowsTimer(WindowsSignals& signals, std::function<std::optional<TimePoint>()> before_sleep)
    : signals_(signals), before_sleep_(std::move(before_sleep)) {}

TimePoint WindowsTimer::now() { return monotonic_now(); }

Wake WindowsTimer::sleep_until(TimePoint deadline) {
    for (;;) {
        signals_.drain_wakes();
        // The break key only sets its request here; it acts at the next text or key.
        if (signals_.termination_request() != 0) return Wake::Terminate;
        if (monotonic_now() >= deadline) return Wake::Deadline;
        std::optional<TimePoint> until = deadline;
        if (before_sleep_) until = earlier(until, before_sleep_());
        const std::array<HANDLE, 1> handles{signals_.wake_event()};
        wait_for(handles, until);
    }
}

}  // namespace quarre::windows
