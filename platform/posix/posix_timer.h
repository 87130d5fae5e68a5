// The clock: CLOCK_MONOTONIC, with sleeps that a terminating signal cuts short.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "platform/posix/signals.h"

namespace quarre::posix {

class PosixTimer final : public Timer {
public:
    // `on_wake` runs whenever the sleep wakes: the display repaints there
    // after a resize.
    PosixTimer(PosixSignals& signals, std::function<void()> on_wake);

    TimePoint now() override;
    Wake sleep_until(TimePoint deadline) override;

private:
    PosixSignals& signals_;
    std::function<void()> on_wake_;
};

}  // namespace quarre::posix
