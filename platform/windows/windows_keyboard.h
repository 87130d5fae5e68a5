// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The keyboard: key events of the console input, or the bytes of standard
// input that is not a console (a pipe, a file) through the same decoder as on
// a terminal.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/key_decoder.h"
#include "platform/windows/input_reader.h"
#include "platform/windows/windows_signals.h"

namespace quarre::windows {

class WindowsKeyboard final : public Keyboard {
public:
    // `before_sleep` runs each time the wait is about to sleep, when no key
    // is waiting: the display sends its frame there and says when it must be
    // woken for the blink. `on_resize` runs for each change of the console's
    // buffer size.
    WindowsKeyboard(WindowsSignals& signals, HANDLE input,
                    std::function<std::optional<TimePoint>()> before_sleep, std::function<void()> on_resize);

    Wake wait_key(std::optional<TimePoint> deadline, Key& key) override;
    void discard_keys() override;

    // For a sleep that is not a key wait (a pause): what signals that input
    // has come, none once it has ended.
    [[nodiscard]] HANDLE input_event() const;
    // Takes the input that has come into this keyboard's own queue, in order:
    // so Ctrl+\ and a resize are noticed during a pause as well, and the keys
    // stay queued for the next key wait.
    void take_waiting_input() { read_waiting(); }

private:
    bool read_waiting();
    void read_console();
    void read_stream();
    std::optional<Key> next_key();

    WindowsSignals& signals_;
    HANDLE input_;
    std::function<std::optional<TimePoint>()> before_sleep_;
    std::function<void()> on_resize_;
    bool console_ = false;
    bool ended_ = false;
    std::deque<Key> keys_;                 // from the console
    std::unique_ptr<InputReader> reader_;  // for input that is no console
    shared::KeyDecoder decoder_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace quarre::windows
