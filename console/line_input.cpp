// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// read_answer: a prompt, one line typed and edited only at its end, and the
// answer made from it. Keys that cannot be used are dropped without a sound.
#include "console/console.h"

namespace quarre {

namespace {

constexpr std::size_t kLongestAnswer = 255;
// Cursor left, a blank, cursor left: the cell becomes blank and the cursor stands on it.
constexpr std::string_view kErase = "\x1d \x1d";

bool printable(std::uint8_t code) { return code >= 32 && code <= 126; }

}  // namespace

std::string make_answer(std::string_view line) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    line.remove_prefix(start);
    if (line.front() == '"') {
        line.remove_prefix(1);
        return std::string(line.substr(0, line.find('"')));
    }
    return std::string(line.substr(0, line.find(',')));
}

std::string read_answer(Console& console, std::string_view prompt) {
    console.put_text(prompt);
    console.put_text("?");
    console.put_text(" ");
    console.show_cursor(true);

    std::string line;
    line.reserve(kLongestAnswer);
    auto erase_last = [&] {
        line.pop_back();
        console.put_text(kErase);
    };
    for (;;) {
        Key key = console.next_key();
        if (key.kind == Key::Kind::Left) {
            if (!line.empty()) erase_last();
            continue;
        }
        if (key.kind != Key::Kind::Character) continue;
        if (key.code == kCodeEnter) break;
        if (key.code == kCodeBackspace) {
            if (!line.empty()) erase_last();
        } else if (key.code == kCodeEscape) {
            while (!line.empty()) erase_last();
        } else if (printable(key.code) && line.size() < kLongestAnswer) {
            line.push_back(static_cast<char>(key.code));
            console.put_text(std::string_view(line).substr(line.size() - 1));
        }
    }

    console.show_cursor(false);
    console.new_line();
    return console.allocate_text([&] { return make_answer(line); }, Operation::AnswerStorage);
}

}  // namespace quarre
