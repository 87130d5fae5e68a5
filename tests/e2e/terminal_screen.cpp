// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "terminal_screen.h"

#include <vterm.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace quarre::e2e {
namespace {

// Emulates a terminal in memory with libvterm, so that a program's output can be checked as the
// cells, cursor and colours it leaves. Bytes enter through feed; while libvterm parses them it
// calls back into Callbacks, which updates the cursor, bell, scroll and reply members, while cell
// contents and the pen are read from libvterm on demand. Rows and columns count from 1 here and
// from 0 in libvterm, and the conversion is made in movecursor and cell. The two free functions at
// the end rewrite erase sequences and compare two screens.
Colour colour_of(const VTermColor& colour, bool is_default) {
    // Tested first because libvterm marks a default colour with a flag beside its indexed or RGB
    // type, so the checks below would take it for an ordinary colour.
    if (is_default) return Colour::default_colour();
    if (VTERM_COLOR_IS_INDEXED(&colour)) return Colour::indexed(colour.indexed.idx);
    // Packed as 0xRRGGBB: red 170, green 85, blue 0 gives 0xAA5500.
    return Colour::rgb_value((std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
                             colour.rgb.blue);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
    switch (colour.kind) {
        case Colour::Kind::Default:
            return out << "default";
        case Colour::Kind::Indexed:
            return out << "colour " << colour.index;
        case Colour::Kind::Rgb:
            return out << "#" << std::hex << std::setw(6) << std::setfill('0') << colour.rgb << std::dec;
    }
    return out;
}

// libvterm calls back through plain functions with a user pointer.
struct TerminalScreen::Callbacks {
    // The user pointer is the `this` given when the constructor registers the callbacks, so the
    // screen must stay at one address while vterm_ lives.
    static TerminalScreen& self(void* user) { return *static_cast<TerminalScreen*>(user); }

    static int movecursor(VTermPos position, VTermPos, int, void* user) {
        self(user).cursor_.row = position.row + 1;
        self(user).cursor_.column = position.col + 1;
        return 1;
    }
    static int settermprop(VTermProp property, VTermValue* value, void* user) {
        if (property == VTERM_PROP_CURSORVISIBLE) self(user).cursor_.visible = value->boolean != 0;
        // Only ever set, so a program that enters the alternate screen and leaves it again is
        // still seen to have used it.
        if (property == VTERM_PROP_ALTSCREEN && value->boolean) self(user).alternate_screen_used_ = true;
        return 1;
    }
    static int bell(void* user) {
        ++self(user).bells_;
        return 1;
    }
    // Called once for each row that leaves the top of the screen; the row's cells are not kept.
    static int sb_pushline(int, const VTermScreenCell*, void* user) {
        ++self(user).scrolled_rows_;
        return 1;
    }
    // What the terminal itself answers, such as a cursor position report; it collects until
    // take_replies.
    static void output(const char* bytes, std::size_t length, void* user) {
        self(user).replies_.append(bytes, length);
    }

    static constexpr VTermScreenCallbacks screen{
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = movecursor,
        .settermprop = settermprop,
        .bell = bell,
        .resize = nullptr,
        .sb_pushline = sb_pushline,
        .sb_popline = nullptr,
    };
};

void TerminalScreen::VTermDeleter::operator()(VTerm* vterm) const { vterm_free(vterm); }

TerminalScreen::TerminalScreen(TerminalSize size) : size_(size) {
    vterm_.reset(vterm_new(size.rows, size.columns));
    if (!vterm_) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vterm_.get(), 1);
    vterm_output_set_callback(vterm_.get(), Callbacks::output, this);
    // Both pointers belong to vterm_ and are freed with it.
    screen_ = vterm_obtain_screen(vterm_.get());
    state_ = vterm_obtain_state(vterm_.get());
    // Like a real terminal window it has an alternate screen, so that a
    // program switching to it would be seen doing so.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
    // Comes after the callbacks are set, so that the properties a reset establishes, such as the
    // visible cursor, reach settermprop.
    vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::feed(std::string_view bytes) {
    // libvterm (0.1.4) loses a character cut in two between writes when plain
    // text comes before it in the first: it decodes the two halves with two
    // decoders. So it is given whole characters only, however the stream is cut.
    std::string joined;
    // With "a\xC3" then "\xA9", the first call writes "a" and holds back \xC3; the second joins
    // the two and writes the whole character. `joined` is declared outside the block because
    // `bytes` views it until the end.
    if (!unfinished_.empty()) {
        joined = std::exchange(unfinished_, {});
        joined += bytes;
        bytes = joined;
    }
    const std::size_t whole = bytes.size() - unfinished_character_length(bytes);
    if (whole > 0) vterm_input_write(vterm_.get(), bytes.data(), whole);
    unfinished_ = bytes.substr(whole);
}

void TerminalScreen::resize(TerminalSize size) {
    size_ = size;
    // Rows that a smaller window pushes off the top are not the program's scrolling.
    const int scrolled = scrolled_rows_;
    vterm_set_size(vterm_.get(), size.rows, size.columns);
    // libvterm reports pushed rows during vterm_set_size, so putting the old count back drops just
    // those: 3 before a resize that pushes 2 is 3 again.
    scrolled_rows_ = scrolled;
}

TerminalCell TerminalScreen::cell(int row, int column) const {
    if (row < 1 || row > size_.rows || column < 1 || column > size_.columns)
        throw std::out_of_range("cell outside the terminal");
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    TerminalCell cell;
    // libvterm gives 0 for a cell nothing was written to; as a space it compares equal to one that
    // was printed or erased.
    cell.code_point = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    cell.foreground = colour_of(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.background = colour_of(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    cell.bold = raw.attrs.bold != 0;
    cell.blink = raw.attrs.blink != 0;
    cell.reverse = raw.attrs.reverse != 0;
    cell.underline = raw.attrs.underline != 0;
    cell.italic = raw.attrs.italic != 0;
    return cell;
}

std::u32string TerminalScreen::row_code_points(int row) const {
    std::u32string code_points;
    for (int column = 1; column <= size_.columns; ++column) code_points += cell(row, column).code_point;
    return code_points;
}

std::string TerminalScreen::row_text(int row) const { return to_utf8(row_code_points(row)); }

// Does not wrap: a length that runs past the last column makes cell throw.
std::string TerminalScreen::text_at(int row, int column, int length) const {
    std::string text;
    for (int offset = 0; offset < length; ++offset) append_utf8(text, cell(row, column + offset).code_point);
    return text;
}

// Each row is searched alone, so text that wraps onto the next row is not found.
bool TerminalScreen::contains(std::string_view utf8) const {
    for (int row = 1; row <= size_.rows; ++row)
        if (row_text(row).find(utf8) != std::string::npos) return true;
    return false;
}

std::string TerminalScreen::dump() const {
    std::string text;
    for (int row = 1; row <= size_.rows; ++row) {
        std::string line = row_text(row);
        // On a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole line goes
        // and only its newline stays. The dump thus has one newline per row, whatever the content.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

// The look the next printed character would get, taken from the parser state and not from a cell;
// code_point keeps its initial value.
TerminalCell TerminalScreen::pen() const {
    auto flag = [this](VTermAttr attribute) {
        VTermValue value{};
        vterm_state_get_penattr(state_, attribute, &value);
        return value.boolean != 0;
    };
    auto colour = [this](VTermAttr attribute) {
        VTermValue value{};
        vterm_state_get_penattr(state_, attribute, &value);
        const bool is_default = attribute == VTERM_ATTR_FOREGROUND ? VTERM_COLOR_IS_DEFAULT_FG(&value.color)
                                                                   : VTERM_COLOR_IS_DEFAULT_BG(&value.color);
        return colour_of(value.color, is_default);
    };
    TerminalCell pen;
    pen.foreground = colour(VTERM_ATTR_FOREGROUND);
    pen.background = colour(VTERM_ATTR_BACKGROUND);
    pen.bold = flag(VTERM_ATTR_BOLD);
    pen.blink = flag(VTERM_ATTR_BLINK);
    pen.reverse = flag(VTERM_ATTR_REVERSE);
    pen.italic = flag(VTERM_ATTR_ITALIC);
    // Underline is a number in libvterm, for its several styles, so `flag`, which reads a boolean,
    // does not serve.
    VTermValue underline{};
    vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &underline);
    pen.underline = underline.number != 0;
    return pen;
}

std::string TerminalScreen::take_replies() { return std::exchange(replies_, {}); }

// Wraps each J, K or X erase so that it fills with the default background instead of the pen's:
// "\x1b[44m\x1b[K" becomes "\x1b[44m", save, reset, "\x1b[K", restore. Everything else is passed
// on unchanged.
std::string erasing_in_default_colours(std::string_view output) {
    std::string changed;
    std::size_t copied = 0;
    for (std::size_t at = output.find("\x1b["); at != std::string_view::npos;
         at = output.find("\x1b[", at + 2)) {
        // The final byte follows the digits and semicolons. In "\x1b[?25l" the search stops at
        // '?', so private sequences are left alone.
        const std::size_t end = output.find_first_not_of("0123456789;", at + 2);
        // A sequence cut off by the end of the output is copied as it is with the tail.
        if (end == std::string_view::npos) break;
        if (output[end] != 'J' && output[end] != 'K' && output[end] != 'X') continue;
        changed += output.substr(copied, at - copied);
        // The literal is split because a hex escape takes every hex digit after it: "\x1b7" would
        // be one escape, not ESC and '7'.
        changed +=
            "\x1b"
            "7\x1b[0m";  // DECSC keeps the pen, DECRC brings it back
        changed += output.substr(at, end + 1 - at);
        changed +=
            "\x1b"
            "8";
        copied = end + 1;
    }
    changed += output.substr(copied);
    return changed;
}

// Empty when the two look alike. The size of `a` sets the range, so `b` must be at least as large
// or its cell throws.
std::string look_differences(const TerminalScreen& a, const TerminalScreen& b) {
    std::ostringstream differences;
    for (int row = 1; row <= a.size().rows; ++row) {
        for (int column = 1; column <= a.size().columns; ++column) {
            const TerminalCell first = a.cell(row, column);
            const TerminalCell second = b.cell(row, column);
            // A space shows no foreground unless reversed, so a difference there cannot be seen
            // and does not count.
            const bool blank = first.code_point == U' ' && !first.reverse;
            if (first.code_point != second.code_point || first.background != second.background ||
                first.reverse != second.reverse || (!blank && first.foreground != second.foreground)) {
                differences << "row " << row << ", column " << column << ": " << first.background << " and "
                            << second.background << '\n';
            }
        }
    }
    return differences.str();
}

}  // namespace quarre::e2e
