// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The one owner of a file descriptor: closed when its owner goes, moved but
// never copied. Only what runs inside a signal handler (the crash clean-up)
// closes by hand, and says why.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace quarre::posix {

class [[nodiscard]] UniqueFd {
public:
    UniqueFd() = default;
    // Takes `fd` over; a negative one, as the calls answer for a failure, is
    // no descriptor.
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes it now, for an owner whose close can fail in a way to report (a
    // file's close may be the write that fails): 0, or the errno of the close.
    // The descriptor is gone either way.
    [[nodiscard]] int close() {
        if (!valid()) return 0;
        return ::close(release()) == 0 ? 0 : errno;
    }
    // Closes it, best effort: an owner that goes has no one to tell of a close
    // that failed, and the descriptor is gone either way. errno stays as it was.
    void reset(int fd = -1) {
        if (valid()) {
            const int saved = errno;
            (void)::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace quarre::posix
