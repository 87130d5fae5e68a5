// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The one way this program sleeps: in poll() on an input and the signals'
// wake-up pipe, until one is readable or a deadline passes. Never spins.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace quarre::posix {

// The monotonic clock, in nanoseconds.
[[nodiscard]] TimePoint monotonic_now();

// What poll() saw.
enum class [[nodiscard]] PollResult : std::uint8_t{
    Input,        // `input_fd` is readable, at its end or in error
    InputClosed,  // `input_fd` is no open file
    Signal,       // `wake_fd` is readable, and no input is
    Other,        // the deadline, an interrupted poll, or nothing in particular
};

// A deadline that has passed: wait_for() then only looks.
inline constexpr TimePoint kAlreadyPassed{0};

// Sleeps until `input_fd` (none when negative) or `wake_fd` is readable, or
// until `deadline`. Throws std::system_error when poll() itself fails.
PollResult wait_for(int wake_fd, int input_fd, std::optional<TimePoint> deadline);

}  // namespace quarre::posix
