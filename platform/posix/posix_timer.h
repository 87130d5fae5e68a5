// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The clock: CLOCK_MONOTONIC, with sleeps that a terminating signal cuts short.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "platform/posix/posix_signals.h"

namespace quarre::posix {

class PosixTimer final : public Timer {
public:
    // `before_sleep` runs each time the sleep is about to begin or go on:
    // the display sends its frame there, and repaints after a resize.
    PosixTimer(PosixSignals& signals, std::function<void()> before_sleep);

    TimePoint now() override;
    Wake sleep_until(TimePoint deadline) override;

private:
    PosixSignals& signals_;
    std::function<void()> before_sleep_;
};

}  // namespace quarre::posix
