// Turns the bytes a terminal sends into keys. Pure: the caller hands in the
// bytes with the time they were read, and asks when it must look again for a
// lone Esc to count.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace quarre::posix {

// How long an Esc waits for the rest of a sequence before it counts alone.
inline constexpr std::chrono::milliseconds kEscapeWait{50};

class KeyDecoder {
public:
    // Decodes `bytes`, read at `now`.
    void feed(std::span<const std::uint8_t> bytes, TimePoint now);
    // Settles a sequence left unfinished once its wait is over at `now`.
    void expire(TimePoint now);
    // The input has ended: an unfinished sequence is settled at once.
    void finish();
    // When expire() has to run next; none while no sequence is unfinished.
    std::optional<TimePoint> deadline() const;

    bool has_key() const { return !keys_.empty(); }
    std::optional<Key> next();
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
    void push(Key key) { keys_.push_back(key); }
    void push_other() { push(Key{Key::Kind::Other, 0}); }

    std::deque<Key> keys_;
    State state_ = State::Ground;
    bool plain_ = true;  // the sequence has no parameters so far
    bool after_cr_ = false;
    TimePoint sequence_deadline_{};
};

}  // namespace quarre::posix
