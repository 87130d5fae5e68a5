// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/standard_descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/unique_fd.h"

namespace quarre::posix {

void open_missing_standard_descriptors() {
    // One poll tells all three apart: a closed descriptor is POLLNVAL.
    pollfd fds[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    while (::poll(fds, 3, 0) < 0) {
        if (errno != EINTR && errno != EAGAIN)
            throw std::system_error(errno, std::generic_category(), "poll");
    }
    for (const pollfd& standard : fds) {
        if ((standard.revents & POLLNVAL) == 0) continue;
        const int fd = standard.fd;
        // The lowest free number is this one: those below it are open.
        // Closed again, best effort, where it is not the one wanted: the
        // error below is the one to report.
        UniqueFd opened(::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY));
        if (!opened) throw std::system_error(errno, std::generic_category(), "/dev/null");
        if (opened.get() != fd)
            throw std::system_error(EBADF, std::generic_category(), "standard descriptors");
        (void)opened.release();  // the standard descriptor now, open for the whole run
    }
}

}  // namespace quarre::posix
