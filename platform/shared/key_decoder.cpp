// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/shared/key_decoder.h"

namespace quarre::shared {
namespace {

constexpr std::uint8_t kDelete = 127;

constexpr bool is_parameter(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
constexpr bool is_final(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool is_digit_parameter(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool is_printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

constexpr Key character(std::uint8_t code) { return Key{Key::Kind::Character, code}; }

// Enter and Backspace, whichever byte the terminal sends for them.
constexpr bool is_editing_key(std::uint8_t byte) {
    return byte == kCodeEnter || byte == kCodeLineFeed || byte == kDelete || byte == kCodeBackspace;
}

// The bytes that end the ESC O keys a multiplexer sends: the arrows, End,
// Home and F1-F4.
constexpr bool ends_multiplexer_ss3_key(std::uint8_t byte) {
    return (byte >= 'A' && byte <= 'D') || byte == 'F' || byte == 'H' || (byte >= 'P' && byte <= 'S');
}

}  // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, TimePoint now) {
    expire(now);
    for (std::uint8_t byte : bytes) take(byte);
    // Each byte of an unfinished sequence gives the rest another full wait.
    if (state_ != State::Ground) sequence_deadline_ = now + kEscapeWait;
}

void KeyDecoder::expire(TimePoint now) {
    if (state_ != State::Ground && now >= sequence_deadline_) settle();
}

void KeyDecoder::finish() {
    if (state_ != State::Ground) settle();
}

void KeyDecoder::discard() {
    keys_.clear();
    next_ = 0;
    state_ = State::Ground;
}

void KeyDecoder::settle() {
    // A lone ESC is the Esc key; ESC [ or ESC O cut short was an Alt combination.
    if (state_ == State::Escape) {
        push(character(kCodeEscape));
    } else {
        push_other();
    }
    state_ = State::Ground;
}

void KeyDecoder::end_sequence(std::uint8_t final_byte) {
    // Only the plain left arrow is a key; every other sequence is dropped whole.
    push(plain_ && final_byte == 'D' ? Key{Key::Kind::Left, 0} : Key{Key::Kind::Other, 0});
    state_ = State::Ground;
}

void KeyDecoder::take(std::uint8_t byte) {
    if (state_ == State::Ground) {
        take_ground(byte);
        return;
    }
    after_cr_ = false;
    switch (state_) {
        case State::Escape:
            if (byte == '[' || byte == 'O') {
                state_ = byte == '[' ? State::Csi : State::Ss3;
                plain_ = true;
            } else if (byte == kCodeEscape) {
                // Esc pressed twice: the first one counts, the second waits.
                push(character(kCodeEscape));
            } else if (behind_multiplexer_ && (is_printable(byte) || is_editing_key(byte))) {
                // The multiplexer held the Esc until this key came.
                push(character(kCodeEscape));
                state_ = State::Ground;
                take_ground(byte);
            } else {
                push_other();  // Alt combination
                state_ = State::Ground;
            }
            return;
        case State::Csi:
            if (byte == '[' && plain_) {
                state_ = State::LinuxFKey;  // the Linux console's ESC [ [ A .. E
            } else if (is_parameter(byte)) {
                plain_ = false;
            } else if (is_final(byte)) {
                end_sequence(byte);
            } else {
                break;
            }
            return;
        case State::Ss3:
            if (behind_multiplexer_ && plain_ && !ends_multiplexer_ss3_key(byte)) {
                // No key a multiplexer sends: Esc held back, then O and this
                // byte typed.
                push(character(kCodeEscape));
                push(character('O'));
                state_ = State::Ground;
                take_ground(byte);
            } else if (is_digit_parameter(byte)) {
                plain_ = false;
            } else if (is_final(byte)) {
                end_sequence(byte);
            } else {
                break;
            }
            return;
        case State::LinuxFKey:
            if (is_parameter(byte) || is_final(byte)) {
                push_other();
                state_ = State::Ground;
                return;
            }
            break;
        case State::Ground:
            break;
    }
    // A byte that cannot belong to the sequence cuts it short and counts on its own.
    push_other();
    state_ = State::Ground;
    take_ground(byte);
}

void KeyDecoder::take_ground(std::uint8_t byte) {
    // CR LF is one Enter, even when the LF comes in a later read.
    if (byte == kCodeLineFeed && after_cr_) {
        after_cr_ = false;
        return;
    }
    after_cr_ = byte == kCodeEnter;
    switch (byte) {
        case kCodeEnter:
        case kCodeLineFeed:
            push(character(kCodeEnter));
            return;
        case kDelete:
        case kCodeBackspace:
            push(character(kCodeBackspace));
            return;
        case kCodeEscape:
            state_ = State::Escape;
            return;
        default:
            push(character(byte));
            return;
    }
}

}  // namespace quarre::shared
