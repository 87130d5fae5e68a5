// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The one way this program sleeps on Windows: in WaitForMultipleObjects on
// the input and the control handler's event, until one is signalled or a
// deadline passes. Never spins.
#pragma once

#include <windows.h>

#include <optional>
#include <span>

#include "platform/platform.h"

namespace quarre::windows {

// The monotonic clock (QueryPerformanceCounter), in nanoseconds.
[[nodiscard]] TimePoint monotonic_now();

// The earlier of two deadlines, none being for ever.
[[nodiscard]] std::optional<TimePoint> earlier(std::optional<TimePoint> a, std::optional<TimePoint> b);

// Sleeps until one of `handles` is signalled or `deadline` passes; returns
// the index of the one signalled, none at the deadline. Throws
// std::system_error when the wait itself fails.
[[nodiscard]] std::optional<std::size_t> wait_for(std::span<const HANDLE> handles,
                                                  std::optional<TimePoint> deadline);

}  // namespace quarre::windows
