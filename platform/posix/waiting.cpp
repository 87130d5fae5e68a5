// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/waiting.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <system_error>

namespace quarre::posix {

TimePoint monotonic_now() {
    timespec now{};
    (void)::clock_gettime(CLOCK_MONOTONIC, &now);  // cannot fail: the clock is valid everywhere
    return TimePoint{static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec};
}

PollResult wait_for(int wake_fd, int input_fd, std::optional<TimePoint> deadline) {
    int timeout = -1;
    if (deadline) {
        // Rounded up, so that the wait never ends before the deadline.
        std::int64_t left = (*deadline - monotonic_now()).count();
        // With 1500000 ns left this is (1500000 + 999999) / 1000000 = 2 ms; a deadline already
        // passed gives 0, so poll() returns at once.
        std::int64_t milliseconds = left <= 0 ? 0 : (left + 999999) / 1000000;
        // poll() takes an int: a longer wait is cut to INT_MAX instead of overflowing into a
        // negative, endless timeout.
        timeout = milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
    }
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {input_fd, POLLIN, 0}};
    // Without an input only the first entry, the wake pipe, is polled.
    nfds_t count = input_fd >= 0 ? 2 : 1;
    if (::poll(fds, count, timeout) < 0) {
        if (errno == EINTR) return PollResult::Other;
        throw std::system_error(errno, std::generic_category());
    }
    // Input is looked at before the wake pipe. Nothing is read here, so a wake-up pending beside
    // input is still there for the next call.
    if (count == 2) {
        if ((fds[1].revents & POLLNVAL) != 0) return PollResult::InputClosed;
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return PollResult::Input;
    }
    if (fds[0].revents != 0) return PollResult::Signal;
    return PollResult::Other;
}

}  // namespace quarre::posix
