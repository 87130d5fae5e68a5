// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Turns the bytes a terminal sends into keys. Pure: the caller hands in the
// bytes with the time they were read, and asks when it must look again for a
// lone Esc to count.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace quarre::shared {

// How long an Esc waits for the rest of a sequence before it counts alone.
inline constexpr std::chrono::milliseconds kEscapeWait{50};

class KeyDecoder {
public:
    // `behind_multiplexer`: a terminal multiplexer (tmux, GNU screen) stands
    // between the terminal and the program. It holds an Esc for its own
    // escape time and sends it together with the key that follows, so ESC
    // and a printable byte, Enter or Backspace at once are Esc and that key
    // there, not an Alt combination; and ESC O with a byte that ends none of
    // the multiplexer's own ESC O keys is Esc, then O and that byte.
    explicit KeyDecoder(bool behind_multiplexer = false) : behind_multiplexer_(behind_multiplexer) {}

    // Decodes `bytes`, read at `now`.
    void feed(std::span<const std::uint8_t> bytes, TimePoint now);
    // Settles a sequence left unfinished once its wait is over at `now`.
    void expire(TimePoint now);
    // The input has ended: an unfinished sequence is settled at once.
    void finish();
    // When expire() has to run next; none while no sequence is unfinished.
    std::optional<TimePoint> deadline() const {
        if (state_ == State::Ground) return std::nullopt;
        return sequence_deadline_;
    }

    bool has_key() const { return next_ < keys_.size(); }
    std::optional<Key> next() {
        if (!has_key()) return std::nullopt;
        return keys_[next_++];
    }
    // Drops the queued keys and an unfinished sequence.
    void discard();

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,     // ESC seen
        Csi,        // ESC [ and parameters
        LinuxFKey,  // ESC [ [ : one more byte ends it
        Ss3,        // ESC O and parameters
    };

    void take(std::uint8_t byte);
    void take_ground(std::uint8_t byte);
    void end_sequence(std::uint8_t final_byte);
    void settle();
    void push(Key key) {
        // The queue starts again at its beginning once it has been taken in
        // full, so it never grows beyond one read's keys, and its memory stays.
        if (next_ == keys_.size()) {
            keys_.clear();
            next_ = 0;
        }
        keys_.push_back(key);
    }
    void push_other() { push(Key{Key::Kind::Other, 0}); }

    bool behind_multiplexer_;
    std::vector<Key> keys_;  // from next_ on, the keys not yet taken
    std::size_t next_ = 0;
    State state_ = State::Ground;
    bool plain_ = true;  // the sequence has no parameters so far
    bool after_cr_ = false;
    TimePoint sequence_deadline_{};
};

}  // namespace quarre::shared
