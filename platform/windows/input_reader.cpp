// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/input_reader.h"

#include <array>
#include <system_error>

namespace quarre::windows {

struct InputReader::Shared {
    HANDLE input = nullptr;
    UniqueHandle ready;  // manual reset: set while something waits
    SRWLOCK lock = SRWLOCK_INIT;
    std::vector<std::uint8_t> bytes;
    bool ended = false;
    DWORD error = 0;
};

namespace {
constexpr DWORD kStopWait = 200;  // milliseconds for the thread to see its read cancelled
}

InputReader::InputReader(HANDLE input) : shared_(std::make_unique<Shared>()) {
    shared_->input = input;
    shared_->ready.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (shared_->ready) thread_.reset(CreateThread(nullptr, 0, read_loop, shared_.get(), 0, nullptr));
    // The event, made or not, goes with `shared_`.
    if (!thread_) throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
}

InputReader::~InputReader() {
    // Fails when no read is pending; the wait below tells whether the thread
    // has stopped, and what it uses is kept if not.
    (void)CancelSynchronousIo(thread_.get());
    const bool stopped = WaitForSingleObject(thread_.get(), kStopWait) == WAIT_OBJECT_0;
    thread_.reset();
    if (!stopped) {
        // The thread may still wake up in its read: what it uses stays, its
        // event open.
        [[maybe_unused]] Shared* kept = shared_.release();
    }
}

HANDLE InputReader::ready_event() const { return shared_->ready.get(); }

bool InputReader::take(std::vector<std::uint8_t>& bytes) {
    AcquireSRWLockExclusive(&shared_->lock);
    bytes.insert(bytes.end(), shared_->bytes.begin(), shared_->bytes.end());
    shared_->bytes.clear();
    const bool ended = shared_->ended;
    // A reset that fails leaves the event set: the next wait looks again, at no bytes.
    if (!ended) (void)ResetEvent(shared_->ready.get());
    ReleaseSRWLockExclusive(&shared_->lock);
    return ended;
}

DWORD InputReader::error() const {
    AcquireSRWLockShared(&shared_->lock);
    const DWORD error = shared_->error;
    ReleaseSRWLockShared(&shared_->lock);
    return error;
}

DWORD WINAPI InputReader::read_loop(void* state) {
    Shared& shared = *static_cast<Shared*>(state);
    std::array<std::uint8_t, 4096> buffer;
    for (;;) {
        DWORD count = 0;
        const BOOL read =
            ReadFile(shared.input, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr);
        const DWORD error = read ? 0 : GetLastError();
        AcquireSRWLockExclusive(&shared.lock);
        shared.bytes.insert(shared.bytes.end(), buffer.begin(), buffer.begin() + count);
        // A pipe whose writer has gone says so with an error: that is its end.
        const bool ended = (read && count == 0) || (!read && error != ERROR_OPERATION_ABORTED);
        if (ended) {
            shared.ended = true;
            shared.error = error == ERROR_BROKEN_PIPE ? 0 : error;
        }
        // The reading thread has no one to tell: what it read stays for take().
        (void)SetEvent(shared.ready.get());
        ReleaseSRWLockExclusive(&shared.lock);
        if (ended || (!read && error == ERROR_OPERATION_ABORTED)) return 0;
    }
}

}  // namespace quarre::windows
