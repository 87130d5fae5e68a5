// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The keyboard: the bytes of standard input (a terminal in raw mode, or a
// pipe or file giving the same stream), decoded into keys.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "platform/posix/posix_signals.h"
#include "platform/shared/key_decoder.h"

namespace quarre::posix {

// Whether tmux or GNU screen stands between the terminal and the program,
// which changes how keys are told apart (see shared::KeyDecoder).
enum class Multiplexer { None, InBetween };

class PosixKeyboard final : public Keyboard {
public:
    // `before_sleep` runs each time the wait is about to sleep, when no key
    // is waiting: the display sends its frame there, and repaints after a
    // resize. `read_failed`, for a harness, is told the errno of a read that
    // failed and so ended the input or the run; the program hands none.
    PosixKeyboard(PosixSignals& signals, std::function<void()> before_sleep, int input_fd = 0,
                  Multiplexer multiplexer = Multiplexer::None, std::function<void(int)> read_failed = {});

    Wake wait_key(std::optional<TimePoint> deadline, Key& key) override;
    void discard_keys() override;

private:
    void read_input();
    void end_input(int error);
    bool terminal_gone() const;
    void hang_up();

    PosixSignals& signals_;
    std::function<void()> before_sleep_;
    std::function<void(int)> read_failed_;
    int input_fd_;
    bool read_filled_ = true;  // the last read filled its buffer, or none was made: more may wait
    bool ended_ = false;
    shared::KeyDecoder decoder_;
};

}  // namespace quarre::posix
