// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/vt/frame_encoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/shared/attribute_style.h"
#include "platform/shared/cp437.h"

namespace quarre::vt {

using shared::ColourMode;
using shared::Style;

namespace {

using shared::kPalette;
using shared::Rgb;

// PC colour order (blue first) to ANSI order (red first).
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kTakeOver = "\x1b[r\x1b[?7l\x1b[?25l";  // scrolling region, autowrap off
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::size_t kLongestRewrite = 4;  // cells re-sent in place of a cursor move
// Rows of cells are compared as bytes.
static_assert(std::has_unique_object_representations_v<Cell>);

// Every ASCII character as a text of its own, for the stand-in glyphs.
constexpr std::array<char, 128> make_ascii_table() {
    std::array<char, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char>(i);
    return table;
}
constexpr std::array<char, 128> kAsciiCharacters = make_ascii_table();
std::string_view ascii_glyph(char c) { return {&kAsciiCharacters[static_cast<std::size_t>(c)], 1}; }

// The decimal digits of a count or a colour component (never negative),
// without the temporary string of std::to_string.
void append_number(int value, std::string& out) {
    if (value >= 10) append_number(value / 10, out);
    out += static_cast<char>('0' + value % 10);
}

// CSI with a count that defaults to 1: "ESC[C", "ESC[5C".
std::string csi_count(int count, char final_byte) {
    std::string out = "\x1b[";
    if (count != 1) append_number(count, out);
    out += final_byte;
    return out;
}

std::string cursor_position(int row, int column) {
    if (row == 1 && column == 1) return std::string(kHome);
    std::string out = "\x1b[";
    if (row != 1) append_number(row, out);
    if (column != 1) {
        out += ';';
        append_number(column, out);
    }
    out += 'H';
    return out;
}

void append_parameter(std::string& params, std::string_view value) {
    if (!params.empty()) params += ';';
    params += value;
}

void append_rgb(std::string& params, std::string_view lead, int colour) {
    const Rgb& c = kPalette[static_cast<std::size_t>(colour)];
    std::string value(lead);
    for (int component : {c.red, c.green, c.blue}) {
        value += ';';
        append_number(component, value);
    }
    append_parameter(params, value);
}

void append_foreground(std::string& params, int colour, ColourMode mode) {
    if (colour < 0) {
        append_parameter(params, "39");
    } else if (mode == ColourMode::TrueColour) {
        append_rgb(params, "38;2", colour);
    } else {
        int ansi = kAnsiOrder[static_cast<std::size_t>(colour & 7)];
        append_parameter(params, std::to_string(colour < 8 ? 30 + ansi : 90 + ansi));
    }
}

void append_background(std::string& params, int colour, ColourMode mode) {
    if (colour < 0) {
        append_parameter(params, "49");
    } else if (mode == ColourMode::TrueColour) {
        append_rgb(params, "48;2", colour);
    } else {
        append_parameter(params, std::to_string(40 + kAnsiOrder[static_cast<std::size_t>(colour)]));
    }
}

// The SGR parameters that change `from` into `to`.
std::string style_change(const Style& from, const Style& to, ColourMode mode) {
    std::string params;
    if (from.foreground != to.foreground) append_foreground(params, to.foreground, mode);
    if (from.background != to.background) append_background(params, to.background, mode);
    if (from.bold != to.bold) append_parameter(params, to.bold ? "1" : "22");
    if (from.reverse != to.reverse) append_parameter(params, to.reverse ? "7" : "27");
    if (from.blink != to.blink) append_parameter(params, to.blink ? "5" : "25");
    return params;
}

}  // namespace

FrameEncoder::FrameEncoder(TerminalStyle style, bool line_feed_moves)
    : style_(style), line_feed_moves_(line_feed_moves) {
    // Codes that show the same glyph count as one: the blanks, and in ASCII
    // every code with the same stand-in.
    std::array<int, 128> first_with_ascii;
    first_with_ascii.fill(-1);
    for (int code = 0; code < 256; ++code) {
        auto byte = static_cast<std::uint8_t>(code);
        styles_[byte] = shared::style_of(byte, style_.colours);
        char ascii = shared::cp437_ascii(byte);
        glyphs_[byte] = style_.glyphs == GlyphMode::Unicode ? shared::cp437_utf8(byte) : ascii_glyph(ascii);
        blank_[byte] = glyphs_[byte] == " ";
        if (style_.glyphs == GlyphMode::Unicode) {
            canonical_[byte] = blank_[byte] ? std::uint8_t{' '} : byte;
        } else {
            int& first = first_with_ascii[static_cast<std::size_t>(ascii)];
            if (first < 0) first = code;
            canonical_[byte] = static_cast<std::uint8_t>(first);
        }
    }
}

void FrameEncoder::append_glyph(std::uint8_t code, std::string& out) const { out += glyphs_[code]; }

bool FrameEncoder::same_look(Cell a, Cell b) const {
    if (canonical_[a.character] != canonical_[b.character]) return false;
    const Style& first = styles_[a.attribute];
    const Style& second = styles_[b.attribute];
    // A blank shows only its background.
    if (blank_[a.character] && !first.reverse && !second.reverse) {
        return first.background == second.background;
    }
    return first == second;
}

bool FrameEncoder::pen_shows(Cell cell) const {
    if (!pen_) return false;
    const Style& wanted = styles_[cell.attribute];
    if (blank_[cell.character] && !wanted.reverse) {
        return pen_->background == wanted.background && !pen_->reverse;
    }
    return *pen_ == wanted;
}

bool FrameEncoder::erase_shows(Cell cell) const {
    const Style& wanted = styles_[cell.attribute];
    return blank_[cell.character] && !wanted.reverse && wanted.background < 0;
}

Style FrameEncoder::pen_for(Cell cell) const {
    const Style& wanted = styles_[cell.attribute];
    if (pen_ && blank_[cell.character] && !wanted.reverse) {
        Style pen = *pen_;
        pen.background = wanted.background;
        pen.reverse = false;
        return pen;
    }
    return wanted;
}

void FrameEncoder::set_pen(Style style, std::string& out) {
    if (pen_ == style) return;
    std::string params = "0";
    std::string from_default = style_change(Style{}, style, style_.colours);
    if (!from_default.empty()) params += ";" + from_default;
    if (pen_) {
        std::string change = style_change(*pen_, style, style_.colours);
        if (change.size() < params.size()) params = std::move(change);
    }
    out += "\x1b[";
    out += params;
    out += 'm';
    pen_ = style;
}

void FrameEncoder::start(std::string& out) {
    out += kTakeOver;
    cursor_visible_ = false;
    cursor_.reset();
}

bool FrameEncoder::clear_to_blank(const ScreenImage& image, std::string& out) {
    screen_known_ = true;
    if (!style_.erases_in_current_colour) {
        // Erased cells take the default colours whatever the pen: the frame
        // then paints every cell that does not show them.
        out += kClearScreen;
        return true;
    }
    // The screen is cleared in the colours of the image's commonest blank, so
    // that only what differs from it has to be painted.
    std::array<int, 128> counts{};
    for (const Cell& cell : image.cells) {
        if (blank_[cell.character] && !styles_[cell.attribute].reverse) ++counts[cell.attribute & 0x7F];
    }
    std::uint8_t attribute = 0x07;
    for (std::size_t candidate = 0; candidate < counts.size(); ++candidate) {
        if (counts[candidate] > counts[attribute]) attribute = static_cast<std::uint8_t>(candidate);
    }
    set_pen(styles_[attribute], out);
    out += kClearScreen;
    shown_.cells.fill(Cell{' ', attribute});
    return false;
}

bool FrameEncoder::append_rewrite(int row, int from, int to, std::string& out) const {
    if (static_cast<std::size_t>(to - from) > kLongestRewrite) return false;
    for (int column = from; column < to; ++column) {
        Cell cell = shown_.at(row, column);
        if (!pen_shows(cell)) return false;
        append_glyph(cell.character, out);
    }
    return true;
}

void FrameEncoder::move_to(int row, int column, std::string& out) {
    Position target{row, column};
    if (cursor_ == target) return;
    std::string best = cursor_position(row, column);
    if (cursor_) {
        auto keep_shorter = [](std::string& shortest, std::string candidate) {
            if (candidate.size() < shortest.size()) shortest = std::move(candidate);
        };
        std::string vertical;
        int down = row - cursor_->row;
        if (down > 0) {
            vertical = csi_count(down, 'B');
            if (line_feed_moves_ && static_cast<std::size_t>(down) <= vertical.size()) {
                vertical.assign(static_cast<std::size_t>(down), '\n');
            }
        } else if (down < 0) {
            vertical = csi_count(-down, 'A');
        }
        int from = cursor_->column;
        std::string horizontal = csi_count(column, 'G');
        if (from == column) horizontal.clear();
        if (column == 1) keep_shorter(horizontal, "\r");
        if (column < from) {
            auto left = static_cast<std::size_t>(from - column);
            if (left <= kLongestRewrite) keep_shorter(horizontal, std::string(left, '\b'));
            keep_shorter(horizontal, csi_count(from - column, 'D'));
            if (column > 1) {
                // Appended rather than "\r" + ...: GCC 12 at -O3 takes that for
                // an overlapping copy (-Wrestrict).
                std::string carriage_return(1, '\r');
                keep_shorter(horizontal, carriage_return.append(csi_count(column - 1, 'C')));
            }
        } else if (column > from) {
            keep_shorter(horizontal, csi_count(column - from, 'C'));
            if (std::string cells; append_rewrite(row, from, column, cells)) keep_shorter(horizontal, cells);
        }
        keep_shorter(best, vertical + horizontal);
    }
    out += best;
    cursor_ = target;
}

void FrameEncoder::encode(const ScreenImage& image, std::string& out) {
    const bool erased = !screen_known_ && clear_to_blank(image, out);
    // A cursor in the part of the model the terminal lacks is not shown.
    const int cursor_row = std::clamp(image.cursor_row, 1, kScreenRows);
    const int cursor_column = std::clamp(image.cursor_column, 1, kScreenColumns);
    const bool cursor_shows = image.cursor_visible && cursor_row <= rows_ && cursor_column <= columns_;
    if (!cursor_shows && cursor_visible_ != false) {
        out += kHideCursor;
        cursor_visible_ = false;
    }
    for (int row = 1; row <= rows_; ++row) {
        // A frame changes a few rows at most: a row the same byte for byte is
        // passed over in one compare (not after an erase: the erased screen
        // is not what shown_ holds).
        if (!erased && std::memcmp(&image.at(row, 1), &shown_.at(row, 1),
                                   static_cast<std::size_t>(columns_) * sizeof(Cell)) == 0)
            continue;
        for (int column = 1; column <= columns_; ++column) {
            Cell cell = image.at(row, column);
            Cell& shown = shown_.at(row, column);
            if (erased) {
                if (erase_shows(cell)) {
                    shown = cell;
                    continue;
                }
            } else if (shown == cell || same_look(shown, cell)) {
                // Most cells of a frame are as they were: the byte compare first.
                continue;
            }
            move_to(row, column, out);
            if (!pen_shows(cell)) set_pen(pen_for(cell), out);
            append_glyph(cell.character, out);
            shown = cell;
            // Autowrap is off: where the cursor stays after the last column
            // depends on the terminal's width, so it is placed anew.
            if (column < columns_) {
                cursor_ = Position{row, column + 1};
            } else {
                cursor_.reset();
            }
        }
    }
    if (cursor_shows) {
        move_to(cursor_row, cursor_column, out);
        if (cursor_visible_ != true) {
            out += kShowCursor;
            cursor_visible_ = true;
        }
    }
}

void FrameEncoder::finish(const ScreenImage& image, std::string& out) {
    ScreenImage last = image;
    // The shell goes on from the cursor: it is shown, inside the part.
    last.cursor_visible = true;
    last.cursor_row = std::clamp(image.cursor_row, 1, rows_);
    last.cursor_column = std::clamp(image.cursor_column, 1, columns_);
    encode(last, out);
    out += kHandBack;
    pen_ = Style{};
}

void FrameEncoder::encode_notice(std::string_view text, std::string& out) {
    set_pen(Style{}, out);
    out += kClearScreen;
    out += kHome;
    out += text;
    if (cursor_visible_ != false) {
        out += kHideCursor;
        cursor_visible_ = false;
    }
    screen_known_ = false;
    cursor_.reset();
}

void FrameEncoder::show_part(int rows, int columns) {
    rows = std::clamp(rows, 1, kScreenRows);
    columns = std::clamp(columns, 1, kScreenColumns);
    if (rows == rows_ && columns == columns_) return;
    rows_ = rows;
    columns_ = columns;
    forget_screen();
}

void FrameEncoder::forget_screen() {
    screen_known_ = false;
    cursor_.reset();
}

void FrameEncoder::forget_terminal() {
    forget_screen();
    pen_.reset();
    cursor_visible_.reset();
}

}  // namespace quarre::vt
