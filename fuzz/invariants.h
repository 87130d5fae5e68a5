// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What every fuzz target checks on every input, and the display that checks
// each frame. A broken invariant aborts: libFuzzer reports that as a crash
// and keeps the input that caused it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace quarre::fuzz {

// Each invariant's text is its own, so it tells which one broke.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline constexpr std::size_t kLongestAnswer = 255;

// An answer, and every field the record stores: printable ASCII, at most 255 bytes.
inline bool is_answer_text(std::string_view text) {
    return text.size() <= kLongestAnswer && std::all_of(text.begin(), text.end(), [](char c) {
               const auto byte = static_cast<std::uint8_t>(c);
               return byte >= 32 && byte <= 126;
           });
}

inline bool cursor_on_screen(const ScreenImage& image) {
    return image.cursor_row >= 1 && image.cursor_row <= kScreenRows && image.cursor_column >= 1 &&
           image.cursor_column <= kScreenColumns;
}

// Passes every call on to `shown` and checks the cursor of each frame first.
class CheckingDisplay : public Display {
public:
    explicit CheckingDisplay(Display& shown) : shown_(shown) {}
    void open() override { shown_.open(); }
    void present(const ScreenImage& image) override {
        require(cursor_on_screen(image), "a presented frame has its cursor off the screen");
        shown_.present(image);
    }
    void ring_bell() override { shown_.ring_bell(); }
    void close(const ScreenImage& image) override {
        require(cursor_on_screen(image), "the last frame has its cursor off the screen");
        shown_.close(image);
    }

private:
    Display& shown_;
};

// The fuzz input read front to back; past its end every byte reads as 0.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return bytes_.empty(); }
    std::uint8_t byte() {
        if (bytes_.empty()) return 0;
        const std::uint8_t first = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return first;
    }
    // Up to `count` bytes, fewer where the input ends.
    std::span<const std::uint8_t> take(std::size_t count) {
        const std::span<const std::uint8_t> taken = bytes_.first(std::min(count, bytes_.size()));
        bytes_ = bytes_.subspan(taken.size());
        return taken;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace quarre::fuzz
