// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/waiting.h"

#include <algorithm>
#include <system_error>

namespace quarre::windows {
namespace {

std::int64_t counter_frequency() {
    LARGE_INTEGER frequency{};
    // Never fails on any Windows this program runs on.
    (void)QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

}  // namespace

TimePoint monotonic_now() {
    static const std::int64_t frequency = counter_frequency();
    LARGE_INTEGER counter{};
    (void)QueryPerformanceCounter(&counter);  // as QueryPerformanceFrequency
    // In two parts, so that the product never overflows.
    const std::int64_t seconds = counter.QuadPart / frequency;
    const std::int64_t rest = counter.QuadPart % frequency;
    return TimePoint{seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency};
}

std::optional<TimePoint> earlier(std::optional<TimePoint> a, std::optional<TimePoint> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

std::optional<std::size_t> wait_for(std::span<const HANDLE> handles, std::optional<TimePoint> deadline) {
    DWORD timeout = INFINITE;
    if (deadline) {
        // Rounded up, so that the wait never ends before the deadline.
        const std::int64_t left = (*deadline - monotonic_now()).count();
        const std::int64_t milliseconds = left <= 0 ? 0 : (left + 999'999) / 1'000'000;
        timeout = static_cast<DWORD>(std::min<std::int64_t>(milliseconds, INFINITE - 1));
    }
    const DWORD result =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    if (result == WAIT_TIMEOUT) return std::nullopt;
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size()) return result - WAIT_OBJECT_0;
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace quarre::windows
