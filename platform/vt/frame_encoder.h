// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The bytes that turn what a terminal shows into a new screen image. Pure: it
// remembers what it has sent, so that each frame carries only the cells that
// changed, with a cursor move only where a run of changed cells breaks and an
// SGR only where the look changes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/shared/attribute_style.h"
#include "platform/vt/terminal_style.h"

namespace quarre::vt {

// The sequences that hide and show the cursor, and that hand the terminal back
// (SGR reset, autowrap on).
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHandBack = "\x1b[0m\x1b[?7h";

class FrameEncoder {
public:
    // `line_feed_moves`: LF may move the cursor down, as it does when the
    // terminal does no output processing.
    explicit FrameEncoder(TerminalStyle style, bool line_feed_moves = true);
    // Settles it anew, before the first frame: the terminal's settings tell.
    void set_line_feed_moves(bool moves) { line_feed_moves_ = moves; }

    // Takes the terminal over: scrolling region reset, autowrap off, cursor hidden.
    void start(std::string& out);
    // Makes the terminal show `image`; appends nothing when it already does.
    void encode(const ScreenImage& image, std::string& out);
    // The last frame: the cursor shown where the image has it, then SGR reset
    // and autowrap back on.
    void finish(const ScreenImage& image, std::string& out);
    // Shows `text` alone on the first row, in the default colours, in place
    // of the image.
    void encode_notice(std::string_view text, std::string& out);

    // The frames show only the model's top-left `rows` x `columns` (cut to
    // the model's size), all a smaller terminal has room for; a cursor
    // outside them is hidden, except by finish(), which puts it on their
    // edge. A change repaints the whole screen.
    void show_part(int rows, int columns);

    // The screen's contents and the cursor's place are unknown (a resize):
    // the next frame clears the screen and paints the image whole.
    void forget_screen();
    // Nothing about the terminal is known any more (it was handed to another
    // program meanwhile).
    void forget_terminal();

private:
    bool same_look(Cell a, Cell b) const;
    bool pen_shows(Cell cell) const;
    bool erase_shows(Cell cell) const;
    shared::Style pen_for(Cell cell) const;
    // Returns true when the clear left the default colours, which only some
    // cells have: every other cell is then painted.
    bool clear_to_blank(const ScreenImage& image, std::string& out);
    void set_pen(shared::Style style, std::string& out);
    void move_to(int row, int column, std::string& out);
    bool append_rewrite(int row, int from, int to, std::string& out) const;
    void append_glyph(std::uint8_t code, std::string& out) const;

    TerminalStyle style_;
    bool line_feed_moves_;
    std::array<shared::Style, 256> styles_{};
    std::array<std::string_view, 256> glyphs_{};
    std::array<bool, 256> blank_{};
    std::array<std::uint8_t, 256> canonical_{};  // the first code with the same glyph

    // The part of the model the terminal shows.
    int rows_ = kScreenRows;
    int columns_ = kScreenColumns;

    // What the terminal is known to show.
    ScreenImage shown_{};
    bool screen_known_ = false;
    std::optional<shared::Style> pen_;
    struct Position {
        int row;
        int column;
        friend bool operator==(Position, Position) = default;
    };
    std::optional<Position> cursor_;
    std::optional<bool> cursor_visible_;
};

}  // namespace quarre::vt
