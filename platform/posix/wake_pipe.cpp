// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Both ends are non-blocking: a handler never waits on a full pipe, which
// holds a wake-up already, and a drain stops when the pipe is empty.
#include "platform/posix/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace quarre::posix {
namespace {

// The write end for the handlers, -1 while no pipe is open.
volatile std::sig_atomic_t wake_write_fd = -1;

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

}  // namespace

WakePipe::WakePipe() {
    // The handlers reach one pipe: two at once would steal each other's wake-ups.
    if (wake_write_fd != -1) fail(EBUSY);
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fail(errno);
    read_ = UniqueFd(fds[0]);
    write_ = UniqueFd(fds[1]);
    wake_write_fd = write_.get();
}

// The handlers let go of the write end before the ends close.
WakePipe::~WakePipe() { wake_write_fd = -1; }

void WakePipe::drain() {
    std::array<char, 64> bytes;
    // Until the pipe is empty (EAGAIN): any other failure leaves a wake-up,
    // which only makes the next wait look at the flags again.
    while (::read(read_.get(), bytes.data(), bytes.size()) > 0) {
    }
}

void wake_waits() {
    int fd = wake_write_fd;
    if (fd < 0) return;
    char byte = 0;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
}

}  // namespace quarre::posix
