// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/windows_keyboard.h"

#include <array>
#include <utility>

#include "platform/windows/key_events.h"
#include "platform/windows/waiting.h"

namespace quarre::windows {

WindowsKeyboard::WindowsKeyboard(WindowsSignals& signals, HANDLE input,
                                 std::function<std::optional<TimePoint>()> before_sleep,
                                 std::function<void()> on_resize)
    : signals_(signals),
      input_(input),
      before_sleep_(std::move(before_sleep)),
      on_resize_(std::move(on_resize)) {
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        ended_ = true;  // no standard input at all: as if it had ended
    } else if (GetConsoleMode(input, &mode)) {
        console_ = true;
    } else {
        reader_ = std::make_unique<InputReader>(input);
    }
}

Wake WindowsKeyboard::wait_key(std::optional<TimePoint> deadline, Key& key) {
    for (;;) {
        // Drained before the flags are read, so that an event in between
        // still wakes the wait below.
        signals_.drain_wakes();
        if (signals_.termination_request() != 0) return Wake::Terminate;
        if (signals_.break_requested()) return Wake::Break;

        if (auto next = next_key()) {
            key = *next;
            return Wake::Key;
        }
        if (ended_) return Wake::EndOfInput;
        if (deadline && monotonic_now() >= *deadline) return Wake::Deadline;
        // Input already waiting is read before anything is painted, so that
        // keys that come together are shown once, when they are in.
        if (read_waiting()) continue;

        std::optional<TimePoint> until = earlier(deadline, decoder_.deadline());
        if (before_sleep_) until = earlier(until, before_sleep_());
        std::array<HANDLE, 2> handles{signals_.wake_event(), input_event()};
        // Whichever woke it, the loop looks at everything again.
        (void)wait_for(handles, until);
    }
}

HANDLE WindowsKeyboard::input_event() const {
    if (ended_) return nullptr;
    return console_ ? input_ : reader_->ready_event();
}

std::optional<Key> WindowsKeyboard::next_key() {
    if (!console_) {
        decoder_.expire(monotonic_now());
        return decoder_.next();
    }
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

bool WindowsKeyboard::read_waiting() {
    if (ended_) return false;
    if (console_) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) return false;
        read_console();
        return true;
    }
    if (WaitForSingleObject(reader_->ready_event(), 0) != WAIT_OBJECT_0) return false;
    read_stream();
    return true;
}

void WindowsKeyboard::read_console() {
    std::array<INPUT_RECORD, 128> records;
    DWORD count = 0;
    if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &count)) {
        ended_ = true;  // the console has gone: as the end of the input
        return;
    }
    for (DWORD i = 0; i < count; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            if (on_resize_) on_resize_();
            continue;
        }
        if (record.EventType != KEY_EVENT) continue;
        const KeyEventMeaning meaning = meaning_of(record.Event.KeyEvent);
        if (meaning.meaning == KeyMeaning::Break) {
            signals_.request_break();
        } else if (meaning.meaning == KeyMeaning::Key) {
            // A key held down comes as one event with a count.
            for (WORD repeat = 0; repeat < std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1); ++repeat)
                keys_.push_back(meaning.key);
        }
    }
}

void WindowsKeyboard::read_stream() {
    bytes_.clear();
    const bool ended = reader_->take(bytes_);
    if (!bytes_.empty()) decoder_.feed(bytes_, monotonic_now());
    if (ended) {
        ended_ = true;
        decoder_.finish();
    }
}

void WindowsKeyboard::discard_keys() {
    // Best effort: a console that keeps its queue has no one else to tell.
    if (console_) (void)FlushConsoleInputBuffer(input_);
    keys_.clear();
    decoder_.discard();
}

}  // namespace quarre::windows
