// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A terminal emulator (libvterm) that is fed what the program writes, so a
// test sees the screen a user would see: characters, colours, attributes and
// the cursor, instead of the bytes that produced them.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "terminal_size.h"
#include "utf8.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace quarre::e2e {

// A cell's colour as the terminal was told it: its default colour, one of
// the indexed colours (SGR 30-37 and 90-97 give 0-15), or 24-bit RGB.
struct Colour {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    int index = 0;          // Indexed
    std::uint32_t rgb = 0;  // Rgb: 0xRRGGBB

    static Colour default_colour() { return {}; }
    static Colour indexed(int index) { return {Kind::Indexed, index, 0}; }
    static Colour rgb_value(std::uint32_t rgb) { return {Kind::Rgb, 0, rgb}; }
    friend bool operator==(const Colour&, const Colour&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Colour& colour);
};

// One cell, or the pen that the next character would be written with.
struct TerminalCell {
    char32_t code_point = U' ';  // an erased cell reads as a blank
    Colour foreground;
    Colour background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool italic = false;
};

struct CursorState {
    int row = 1;  // 1-based
    int column = 1;
    bool visible = true;
    friend bool operator==(CursorState, CursorState) = default;
};

class TerminalScreen {
public:
    explicit TerminalScreen(TerminalSize size);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // The program's output in the pieces it was read in, cut anywhere.
    void feed(std::string_view bytes);
    void resize(TerminalSize size);
    TerminalSize size() const { return size_; }

    // Rows and columns are 1-based.
    TerminalCell cell(int row, int column) const;
    std::u32string row_code_points(int row) const;
    // The whole row, every column, as UTF-8.
    std::string row_text(int row) const;
    // `length` cells from (row, column), as UTF-8.
    std::string text_at(int row, int column, int length) const;
    bool contains(std::string_view utf8) const;
    // Every row with its trailing blanks cut, one per line: for failure messages.
    std::string dump() const;

    CursorState cursor() const { return cursor_; }
    TerminalCell pen() const;
    int bells() const { return bells_; }
    // Rows pushed off the top by scrolling: a program that paints a fixed
    // layout never makes the terminal scroll.
    int scrolled_rows() const { return scrolled_rows_; }
    bool alternate_screen_used() const { return alternate_screen_used_; }
    // What the terminal answered to queries, to be sent back to the program.
    std::string take_replies();

private:
    struct Callbacks;

    struct VTermDeleter {
        void operator()(VTerm* vterm) const;
    };
    std::unique_ptr<VTerm, VTermDeleter> vterm_;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    TerminalSize size_;
    CursorState cursor_;
    int bells_ = 0;
    int scrolled_rows_ = 0;
    bool alternate_screen_used_ = false;
    std::string replies_;
    std::string unfinished_;  // a character whose last bytes have not been fed yet
};

// `output` as a terminal that erases in its default colours, not the current
// ones (no terminfo bce), takes it: every erase (ED, EL, ECH) is done with the
// default pen, which is then restored. Fed to a TerminalScreen, it shows what
// such a terminal shows.
std::string erasing_in_default_colours(std::string_view output);

// Where two screens of the same size look different: the glyph, the
// background, reverse video, and the foreground of what is not a blank; one
// line a cell, empty when they look alike.
std::string look_differences(const TerminalScreen& a, const TerminalScreen& b);

}  // namespace quarre::e2e
