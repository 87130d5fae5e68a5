// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The one owner of a kernel handle (a file, an event, a thread): closed when
// its owner goes, moved but never copied. Only the crash filter closes by
// hand, and says why: it may not rely on objects the crash broke.
#pragma once

#include <windows.h>

namespace quarre::windows {

class UniqueHandle {
public:
    UniqueHandle() = default;
    // Takes `handle` over; null and INVALID_HANDLE_VALUE are no handle, as
    // the API's calls answer either for a failure.
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valid(); }

    // Gives the handle up without closing it.
    [[nodiscard]] HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    // Closes it now, for an owner whose close can fail in a way to report (a
    // file's close may be the write that fails); true without a handle.
    [[nodiscard]] bool close() {
        if (!valid()) return true;
        return CloseHandle(release()) != 0;
    }
    // Closes it, best effort: an owner that goes has no one to tell of a close
    // that failed, and the handle is gone either way.
    void reset(HANDLE handle = nullptr) {
        if (valid()) (void)CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace quarre::windows
