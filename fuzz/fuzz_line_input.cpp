// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Arbitrary terminal bytes through the real key decoder into read_answer.
//
// The input, front to back:
//   1 byte   prompt length (low four bits) and whether a multiplexer stands
//            between (bit 4), then that many prompt bytes, any value (bell,
//            line breaks and cursor-left included);
//   2 bytes  the row and column where the first prompt starts;
//   then chunks, each a header byte and up to 16 bytes: the low four bits
//            are the length less one, the high four bits choose the pause
//            before the chunk arrives (kGaps), so lone Esc keys happen.
// Answers are read one after another until the bytes run out.
//
// Checked: every answer is printable ASCII, at most 255 bytes, and is the
// line the keys typed; the cursor is on the screen in every frame; the keys
// running out ends the run, and nothing typed before them is lost.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "invariants.h"
#include "platform/shared/key_decoder.h"
#include "support/fake_platform.h"

namespace quarre::fuzz {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kGaps[16] = {
    milliseconds{0},   milliseconds{0},   milliseconds{0},    milliseconds{1},
    milliseconds{2},   milliseconds{5},   milliseconds{10},   milliseconds{25},
    milliseconds{49},  milliseconds{50},  milliseconds{51},   milliseconds{75},
    milliseconds{100}, milliseconds{500}, milliseconds{2000}, milliseconds{60000},
};

struct Chunk {
    TimePoint arrival;
    std::vector<std::uint8_t> bytes;
};

// A terminal keyboard on the virtual clock: each chunk arrives at its time,
// and the decoder is asked again when its wait for the rest of a sequence
// runs out, as the real keyboard's poll would.
class DecodingKeyboard : public Keyboard {
public:
    DecodingKeyboard(testing::FakeTimer& timer, std::vector<Chunk> chunks, bool behind_multiplexer)
        : timer_(timer), chunks_(std::move(chunks)), decoder_(behind_multiplexer) {}

    Wake wait_key(std::optional<TimePoint> deadline, Key& key) override {
        for (;;) {
            if (std::optional<Key> next = decoder_.next()) {
                key = *next;
                taken.push_back(key);
                return Wake::Key;
            }
            if (next_chunk_ == chunks_.size()) {
                decoder_.finish();
                if (decoder_.has_key()) continue;
                return Wake::EndOfInput;
            }
            const Chunk& chunk = chunks_[next_chunk_];
            TimePoint wake = chunk.arrival;
            if (std::optional<TimePoint> settle = decoder_.deadline()) wake = std::min(wake, *settle);
            if (deadline && *deadline < wake) {
                advance_to(*deadline);
                return Wake::Deadline;
            }
            advance_to(wake);
            if (wake == chunk.arrival) {
                decoder_.feed(chunk.bytes, timer_.time);
                ++next_chunk_;
            } else {
                decoder_.expire(timer_.time);
            }
        }
    }

    void discard_keys() override {
        decoder_.discard();
        // What has arrived by now sits in the terminal's queue and goes too.
        while (next_chunk_ < chunks_.size() && chunks_[next_chunk_].arrival <= timer_.time) ++next_chunk_;
    }

    std::vector<Key> taken;  // the keys handed out since the last answer

private:
    void advance_to(TimePoint when) { timer_.time = std::max(timer_.time, when); }

    testing::FakeTimer& timer_;
    std::vector<Chunk> chunks_;
    std::size_t next_chunk_ = 0;
    shared::KeyDecoder decoder_;
};

// The line that `keys` type up to their Enter, by the editing rules of a question.
std::string typed_line(const std::vector<Key>& keys) {
    std::string line;
    for (Key key : keys) {
        if (key.kind == Key::Kind::Left) {
            if (!line.empty()) line.pop_back();
        } else if (key.kind == Key::Kind::Character) {
            if (key.code == 13) break;
            if (key.code == 8 && !line.empty()) line.pop_back();
            if (key.code == 27) line.clear();
            if (key.code >= 32 && key.code <= 126 && line.size() < kLongestAnswer)
                line.push_back(static_cast<char>(key.code));
        }
    }
    return line;
}

bool has_enter(const std::vector<Key>& keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [](Key key) { return key.kind == Key::Kind::Character && key.code == 13; });
}

}  // namespace

int fuzz_line_input(std::span<const std::uint8_t> input) {
    ByteReader reader(input);
    const std::uint8_t first = reader.byte();
    const bool behind_multiplexer = (first & 0x10) != 0;
    const std::span<const std::uint8_t> prompt_bytes = reader.take(first & 0x0F);
    const std::string prompt(prompt_bytes.begin(), prompt_bytes.end());
    const int row = reader.byte() % kScreenRows + 1;
    const int column = reader.byte() % kScreenColumns + 1;

    testing::FakeMachine machine;
    std::vector<Chunk> chunks;
    TimePoint arrival = machine.timer.time;
    while (!reader.empty()) {
        const std::uint8_t header = reader.byte();
        arrival += kGaps[header >> 4];
        const std::span<const std::uint8_t> bytes = reader.take((header & 0x0F) + 1u);
        chunks.push_back(Chunk{arrival, {bytes.begin(), bytes.end()}});
    }

    DecodingKeyboard keyboard(machine.timer, std::move(chunks), behind_multiplexer);
    CheckingDisplay display(machine.display);
    Platform platform{display, keyboard, machine.timer, machine.signals, machine.files};
    Console console(platform);
    console.open_console();
    console.locate(row, column);
    try {
        for (;;) {
            const std::string answer = read_answer(console, prompt);
            require(is_answer_text(answer), "an answer holds a byte outside 32-126 or more than 255 bytes");
            require(answer == make_answer(typed_line(keyboard.taken)), "an answer is not the line typed");
            keyboard.taken.clear();
        }
    } catch (const EndOfRun& end) {
        require(end == EndOfRun::break_key(), "keys running out ended the run otherwise than the break key");
        require(!has_enter(keyboard.taken), "an answer ended by Enter was never returned");
    }
    console.close_console();
    require(machine.display.closed, "the display was not handed back");
    return 0;
}

}  // namespace quarre::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return quarre::fuzz::fuzz_line_input(std::span<const std::uint8_t>(data, size));
}
