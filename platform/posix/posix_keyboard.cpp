#include "platform/posix/posix_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "platform/posix/waiting.h"

namespace quarre::posix {

PosixKeyboard::PosixKeyboard(PosixSignals& signals, std::function<void()> before_sleep, int input_fd)
    : signals_(signals),
      before_sleep_(std::move(before_sleep)),
      input_fd_(input_fd),
      terminal_(::isatty(input_fd) == 1) {}

Wake PosixKeyboard::wait_key(std::optional<TimePoint> deadline, Key& key) {
    for (;;) {
        // Drained before the flags are read, so that a signal arriving in
        // between still wakes the poll below.
        signals_.drain_wakes();
        if (signals_.termination_request() != 0) return Wake::Terminate;
        if (signals_.break_requested()) return Wake::Break;

        decoder_.expire(monotonic_now());
        if (auto next = decoder_.next()) {
            key = *next;
            return Wake::Key;
        }
        if (ended_) return Wake::EndOfInput;
        if (deadline && monotonic_now() >= *deadline) return Wake::Deadline;

        std::optional<TimePoint> until = deadline;
        if (auto pending = decoder_.deadline()) until = until ? std::min(*until, *pending) : *pending;
        // Input already waiting is read before anything is painted, so that
        // a paste is shown once, when it is in, not key by key.
        Woken woken = wait_for(signals_.wake_fd(), input_fd_, kAlreadyPassed);
        if (woken == Woken::Other) {
            if (before_sleep_) before_sleep_();
            woken = wait_for(signals_.wake_fd(), input_fd_, until);
        }
        switch (woken) {
            case Woken::Input:
                read_input();
                break;
            case Woken::InputClosed:
                end_input(EBADF);
                break;
            case Woken::Other:
                break;
        }
    }
}

void PosixKeyboard::read_input() {
    std::array<std::uint8_t, 4096> buffer;
    ssize_t count = ::read(input_fd_, buffer.data(), buffer.size());
    if (count > 0) {
        decoder_.feed(std::span(buffer.data(), static_cast<std::size_t>(count)), monotonic_now());
    } else if (count == 0) {
        end_input(0);
    } else if (errno != EINTR && errno != EAGAIN) {
        end_input(errno);  // a terminal that has gone away (EIO) ends the input like its end
    }
}

void PosixKeyboard::end_input(int error) {
    ended_ = true;
    read_error_ = error;
    decoder_.finish();
}

void PosixKeyboard::discard_keys() {
    if (terminal_) ::tcflush(input_fd_, TCIFLUSH);
    decoder_.discard();
}

}  // namespace quarre::posix
