// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/posix_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/posix/waiting.h"

namespace quarre::posix {

PosixKeyboard::PosixKeyboard(PosixSignals& signals, std::function<void()> before_sleep, int input_fd,
                             Multiplexer multiplexer, std::function<void(int)> read_failed)
    : signals_(signals),
      before_sleep_(std::move(before_sleep)),
      read_failed_(std::move(read_failed)),
      input_fd_(input_fd),
      decoder_(multiplexer == Multiplexer::InBetween) {}

Wake PosixKeyboard::wait_key(std::optional<TimePoint> deadline, Key& key) {
    for (;;) {
        // The flags are read before every key; the wake-up pipe is drained
        // only when a poll has found it readable, and always before the
        // flags are read again, so that no signal is missed and keys already
        // read (a paste) cost no system call each.
        if (signals_.termination_request() != 0) return Wake::Terminate;
        if (signals_.break_requested()) return Wake::Break;

        if (decoder_.deadline()) decoder_.expire(monotonic_now());
        if (auto next = decoder_.next()) {
            key = *next;
            return Wake::Key;
        }
        if (ended_) return Wake::EndOfInput;
        if (deadline && monotonic_now() >= *deadline) return Wake::Deadline;

        std::optional<TimePoint> until = deadline;
        if (auto pending = decoder_.deadline()) until = until ? std::min(*until, *pending) : *pending;
        // Input already waiting is read before anything is painted, so that
        // a paste is shown once, when it is in, not key by key. Only a read
        // that filled the buffer (or none yet) can have left some: after any other
        // (a key typed, the end of a paste) the frame goes out without a look.
        PollResult polled =
            read_filled_ ? wait_for(signals_.wake_fd(), input_fd_, kAlreadyPassed) : PollResult::Other;
        if (polled == PollResult::Other) {
            if (before_sleep_) before_sleep_();
            polled = wait_for(signals_.wake_fd(), input_fd_, until);
        }
        switch (polled) {
            case PollResult::Input:
                read_input();
                break;
            case PollResult::InputClosed:
                end_input(EBADF);
                break;
            case PollResult::Signal:
                signals_.drain_wakes();
                break;
            case PollResult::Other:
                break;
        }
    }
}

void PosixKeyboard::read_input() {
    std::array<std::uint8_t, 4096> buffer;
    ssize_t count = ::read(input_fd_, buffer.data(), buffer.size());
    read_filled_ = count == static_cast<ssize_t>(buffer.size());
    if (count > 0) {
        decoder_.feed(std::span(buffer.data(), static_cast<std::size_t>(count)), monotonic_now());
    } else if (count == 0) {
        // On a terminal in raw mode a read returns nothing only once it has hung up.
        if (terminal_gone()) {
            hang_up();
        } else {
            end_input(0);
        }
    } else if (errno == EIO) {
        hang_up();
    } else if (errno != EINTR && errno != EAGAIN) {
        end_input(errno);
    }
}

bool PosixKeyboard::terminal_gone() const {
    // Asked only at the end of the input: a pipe or a file answers ENOTTY.
    termios settings{};
    return ::tcgetattr(input_fd_, &settings) != 0 && errno == EIO;
}

void PosixKeyboard::hang_up() {
    // The terminal has gone away (its window closed) and no SIGHUP came, as
    // for a program outside the session leader's process group: the run
    // ends as a hang-up, not as the user's break key.
    if (read_failed_) read_failed_(EIO);
    signals_.request_termination(SIGHUP);
}

void PosixKeyboard::end_input(int error) {
    ended_ = true;
    if (error != 0 && read_failed_) read_failed_(error);
    decoder_.finish();
}

void PosixKeyboard::discard_keys() {
    // Not asked first whether the input is a terminal: on a pipe or a file
    // this fails (ENOTTY) and there is nothing queued to drop anyway.
    (void)::tcflush(input_fd_, TCIFLUSH);
    decoder_.discard();
}

}  // namespace quarre::posix
