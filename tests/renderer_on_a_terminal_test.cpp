// The frame encoder: whole sequences of frames read back through a terminal
// emulator (libvterm), which shows what a user would see.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shared/cp437.h"
#include "platform/vt/frame_encoder.h"
#include "support/test_names.h"

namespace quarre::vt {
namespace {

using shared::ColourMode;
using shared::cp437_ascii;
using shared::cp437_utf8;
using shared::Style;

// What the user sees in one cell.
struct Look {
    char32_t glyph;
    int foreground;  // palette index, -1 the default
    // -2 stands for an RGB colour, so a palette comparison fails on it without a separate test.
    int background;
    // 0xFFFFFFFF when the cell's colour is not RGB. Real values stop at 0x00FFFFFF, so the two
    // cannot be confused.
    std::uint32_t rgb_foreground;
    std::uint32_t rgb_background;
    bool bold;
    bool reverse;
    bool blink;
};

// The bytes as a terminal without bce takes them: every erase (ED, EL) fills
// with the default colours, whatever the pen.
std::string erasing_in_default_colours(std::string_view bytes) {
    // Copies the input through and wraps each sequence that ends in J or K. For "ab\x1b[2Jc" start
    // is 2 and end is 5, so the four bytes of the erase go between save and restore, copied
    // becomes 6 and the "c" follows as the tail. Each call looks at its own bytes alone, so an
    // erase has to arrive whole in one call.
    std::string out;
    std::size_t copied = 0;
    for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
         start = bytes.find("\x1b[", start + 2)) {
        std::size_t end = bytes.find_first_not_of("0123456789;", start + 2);
        // A sequence cut off before its final byte is left as it is; the copy after the loop still
        // takes it along.
        if (end == std::string_view::npos) break;
        // Other sequences are not copied here: copied stays behind, so they go out with the next
        // erase or with the tail.
        if (bytes[end] != 'J' && bytes[end] != 'K') continue;
        out += bytes.substr(copied, start - copied);
        // The literal is split because a hex escape takes every hex digit that follows: "\x1b7"
        // would be read as one character, not as ESC and 7.
        out +=
            "\x1b"
            "7\x1b[0m";  // the pen saved and reset, then restored
        out += bytes.substr(start, end + 1 - start);
        out +=
            "\x1b"
            "8";
        copied = end + 1;
    }
    out += bytes.substr(copied);
    return out;
}

// A libvterm terminal behind 1-based coordinates like those of ScreenImage. Bytes go in through
// feed, and look and cursor read back the resulting state. libvterm is handed the addresses of
// callbacks_ and of the object itself, so the object must stay where it was built.
class EmulatedTerminal {
public:
    EmulatedTerminal(int rows, int columns, bool erases_in_current_colour = true)
        : vt_(vterm_new(rows, columns), vterm_free), erases_in_current_colour_(erases_in_current_colour) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<EmulatedTerminal*>(user)->cursor_visible_ = value->boolean;
            return 1;
        };
        // The callbacks are set before the reset, so that the properties the reset announces
        // already reach cursor_visible_.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }

    void feed(std::string_view bytes) {
        if (!erases_in_current_colour_) {
            std::string changed = erasing_in_default_colours(bytes);
            vterm_input_write(vt_.get(), changed.data(), changed.size());
        } else {
            vterm_input_write(vt_.get(), bytes.data(), bytes.size());
        }
    }

    Look look(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        Look look{};
        // A cell that was erased or never written holds 0, which looks the same as a written
        // space.
        look.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
        look.foreground = index_of(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
        look.background = index_of(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
        look.rgb_foreground = rgb_of(cell.fg);
        look.rgb_background = rgb_of(cell.bg);
        look.bold = cell.attrs.bold;
        look.reverse = cell.attrs.reverse;
        look.blink = cell.attrs.blink;
        return look;
    }

    std::pair<int, int> cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return {pos.row + 1, pos.col + 1};
    }
    bool cursor_visible() const { return cursor_visible_; }

private:
    // The default is tested first, because libvterm marks it with a flag on a colour that also has
    // a concrete type and would otherwise be reported as that type.
    static int index_of(const VTermColor& colour, bool is_default) {
        if (is_default) return -1;
        if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
        return -2;  // an RGB colour
    }
    static std::uint32_t rgb_of(const VTermColor& colour) {
        if (!VTERM_COLOR_IS_RGB(&colour)) return 0xFFFFFFFF;
        return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
               colour.rgb.blue;
    }

    // Owns the whole emulator. screen_ points into it and is released with it, so it needs no
    // deleter of its own.
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    bool erases_in_current_colour_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursor_visible_ = true;
};

// The length of the view decides the form: one, two or, for anything else, three bytes, so a
// caller must not pass an empty view or a four-byte sequence. E2 95 91 gives 0x2000 | 0x540 | 0x11
// = U+2551.
char32_t decode_utf8(std::string_view bytes) {
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended where char
    // is signed.
    auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
    if (bytes.size() == 1) return b(0);
    if (bytes.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// From the colour number in an attribute to the ANSI one: bits 0 and 2 change places, since blue
// is the low bit in the first and red in the second. So 1 becomes 4 and 6 becomes 3, while 2 and 5
// stay.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint32_t kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Checks that the terminal shows `image` as `style` means it, in the
// top-left `rows` x `columns` of the model.
void expect_shows(const EmulatedTerminal& terminal, const ScreenImage& image, TerminalStyle style,
                  const std::string& context, int rows = kScreenRows, int columns = kScreenColumns) {
    // Both loops stop at five wrong cells, so that one misplaced run does not fill the log with
    // the whole screen.
    int faults = 0;
    for (int row = 1; row <= rows && faults < 5; ++row) {
        for (int column = 1; column <= columns && faults < 5; ++column) {
            Cell cell = image.at(row, column);
            Look look = terminal.look(row, column);
            char32_t glyph = style.glyphs == GlyphMode::Unicode
                                 ? decode_utf8(cp437_utf8(cell.character))
                                 : static_cast<char32_t>(cp437_ascii(cell.character));
            Style wanted = style_of(cell.attribute, style.colours);
            // A space that is not reversed shows only its background. Its foreground, blink and,
            // in monochrome, bold cannot be seen, so the encoder is free to leave any value there.
            bool blank = glyph == U' ' && !wanted.reverse;
            bool right = look.glyph == glyph;
            switch (style.colours) {
                case ColourMode::Ansi16: {
                    int fg = cell.attribute & 15;
                    int bg = (cell.attribute >> 4) & 7;
                    // Bright colours must come as palette entries 8 to 15 and not through bold.
                    // Attribute 0x1E has background 1 and foreground 14, so the cell must show
                    // background 4 and foreground 8 + 3 = 11.
                    right = right && look.background == kAnsi[bg] && !look.bold && !look.reverse;
                    if (!blank)
                        right = right && look.foreground == (fg & 8) + kAnsi[fg & 7] &&
                                look.blink == wanted.blink;
                    break;
                }
                case ColourMode::TrueColour:
                    right = right && look.rgb_background == kRgb[(cell.attribute >> 4) & 7];
                    if (!blank)
                        right = right && look.rgb_foreground == kRgb[cell.attribute & 15] &&
                                look.blink == wanted.blink;
                    break;
                case ColourMode::Monochrome:
                    // Both colours must stay the terminal's defaults; the attribute may show only
                    // through reverse, bold and blink.
                    right = right && look.foreground == -1 && look.background == -1 &&
                            look.reverse == wanted.reverse;
                    if (!blank) right = right && look.bold == wanted.bold && look.blink == wanted.blink;
                    break;
            }
            if (!right) {
                ++faults;
                // The character and attribute are cast to int so that they print as numbers and
                // not as characters.
                ADD_FAILURE() << context << ": cell " << row << "," << column << " holds U+" << std::hex
                              << static_cast<std::uint32_t>(look.glyph) << " fg " << std::dec
                              << look.foreground << " bg " << look.background << " for code "
                              << int(cell.character) << " attribute " << int(cell.attribute);
            }
        }
    }
    // A cursor of the model that lies outside the part shown must be hidden: on 24 rows, a cursor
    // on row 25 counts as invisible, and its position is then not compared.
    const bool cursor_inside = image.cursor_row <= rows && image.cursor_column <= columns;
    EXPECT_EQ(terminal.cursor_visible(), image.cursor_visible && cursor_inside) << context;
    if (image.cursor_visible && cursor_inside) {
        EXPECT_EQ(terminal.cursor(), std::make_pair(image.cursor_row, image.cursor_column)) << context;
    }
}

// A run of random frames of the kinds the dialogue makes: cleared screens,
// texts, frames, the echo of typed keys, colour changes and a cursor that
// comes and goes.
class FrameSequence {
public:
    // The seed fixes the run, so the seed and frame number in a failure message are enough to
    // reach the same frame again with the same build.
    explicit FrameSequence(unsigned seed) : random_(seed) {}

    ScreenImage next() {
        // Each call changes image_ as the previous call left it, so the differences pile up over
        // the run. Of ten draws one clears, three write a text, one scatters cells, one draws a
        // box, one toggles and moves the cursor and three only move it.
        switch (pick(0, 9)) {
            case 0:
                image_.cells.fill(Cell{' ', random_attribute()});
                break;
            case 1:
            case 2:
            case 3: {
                int row = pick(1, kScreenRows);
                int column = pick(1, kScreenColumns);
                std::uint8_t attr = random_attribute();
                // A text ends at the right edge and does not wrap, even if n has characters left.
                for (int n = pick(1, 90); n > 0 && column <= kScreenColumns; --n) {
                    image_.at(row, column++) = Cell{random_character(), attr};
                }
                break;
            }
            case 4:
                for (int n = pick(1, 40); n > 0; --n) {
                    image_.at(pick(1, kScreenRows), pick(1, kScreenColumns)) =
                        Cell{random_character(), random_attribute()};
                }
                break;
            case 5: {  // a box
                // The ranges keep the box on a 25x80 screen: bottom is at most 20 + 5 and right at
                // most 70 + 10. Only the two upright sides are drawn.
                int top = pick(1, 20), left = pick(1, 70), bottom = top + pick(1, 5),
                    right = left + pick(1, 10);
                std::uint8_t attr = random_attribute();
                for (int row = top; row <= bottom; ++row) {
                    image_.at(row, left) = Cell{186, attr};
                    image_.at(row, right) = Cell{186, attr};
                }
                break;
            }
            case 6:
                image_.cursor_visible = !image_.cursor_visible;
                [[fallthrough]];
            default:
                image_.cursor_row = pick(1, kScreenRows);
                image_.cursor_column = pick(1, kScreenColumns);
                // Only the character under the cursor changes and the attribute stays, as when a
                // typed key is echoed.
                image_.at(image_.cursor_row, image_.cursor_column).character = random_character();
                break;
        }
        return image_;
    }

private:
    // Both ends are included.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::uint8_t random_attribute() {
        static constexpr std::uint8_t kCommon[] = {0x07, 0x0F, 0x87, 0x70, 0x1E, 0x1F, 0x03, 0x06, 0x0E};
        // Two draws in three take a listed attribute, so neighbouring changes often share colours;
        // the third takes any of the 256 values.
        if (pick(0, 2) != 0) return kCommon[pick(0, static_cast<int>(std::size(kCommon)) - 1)];
        return static_cast<std::uint8_t>(pick(0, 255));
    }
    std::uint8_t random_character() {
        // A quarter of the draws are spaces outright, which gives the encoder blanks to deal with.
        // One in eight is any code from 0 to 255, control codes included, and the rest are
        // printable ASCII.
        if (pick(0, 3) == 0) return ' ';
        if (pick(0, 5) == 0) return static_cast<std::uint8_t>(pick(0, 255));
        return static_cast<std::uint8_t>(pick(32, 126));
    }

    std::mt19937 random_;
    ScreenImage image_{};
};

// One parameter set: how the encoder is to write, and the size of the terminal, which may be
// larger or smaller than the model.
struct EmulatorCase {
    TerminalStyle style;
    bool line_feed_moves;
    int rows;
    int columns;
};

// "Ansi16 Unicode LineFeeds 25x80"
std::string describe(const EmulatorCase& c) {
    // Indexed by the value of ColourMode, so the names must keep the order of that enum.
    static constexpr const char* kColours[] = {"Ansi16", "TrueColour", "Monochrome"};
    std::string text = kColours[static_cast<int>(c.style.colours)];
    text += c.style.glyphs == GlyphMode::Unicode ? " Unicode" : " Ascii";
    text += c.line_feed_moves ? " LineFeeds " : " NoLineFeeds ";
    if (!c.style.erases_in_current_colour) text += "ErasingInDefaultColours ";
    return text + std::to_string(c.rows) + "x" + std::to_string(c.columns);
}

// GoogleTest finds this by argument-dependent lookup and prints the description in place of the
// raw bytes of the parameter.
void PrintTo(const EmulatorCase& c, std::ostream* out) { *out << describe(c); }

class FrameEncoderOnATerminal : public testing::TestWithParam<EmulatorCase> {};

// Each of 20 seeds gets a fresh terminal and encoder and runs 60 frames. The screen is compared
// after every frame, because an error could be painted over by a later one.
TEST_P(FrameEncoderOnATerminal, EveryFrameShowsTheImage) {
    const EmulatorCase& c = GetParam();
    // A smaller terminal shows the part of the model it has room for.
    const int rows = std::min(c.rows, kScreenRows);
    const int columns = std::min(c.columns, kScreenColumns);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // The emulator gets the same erase behaviour that the style tells the encoder to expect.
        EmulatedTerminal terminal(c.rows, c.columns, c.style.erases_in_current_colour);
        // The encoder has to cope with a used terminal: text on the screen, a bold red on cyan pen
        // and the cursor away from the corner.
        terminal.feed("old contents of the terminal\r\n\x1b[1;31;46mcoloured\x1b[5;8H");
        FrameEncoder encoder(c.style, c.line_feed_moves);
        encoder.show_part(c.rows, c.columns);
        FrameSequence frames(seed);
        std::string out;
        // Nothing is fed yet: the opening bytes wait in out and reach the terminal together with
        // the first frame.
        encoder.start(out);
        ScreenImage image;
        for (int frame = 1; frame <= 60; ++frame) {
            image = frames.next();
            // Happens at frames 25 and 50. The junk lands on the screen without the encoder having
            // written it, so the next encode has to repaint those cells even where the image has
            // not changed.
            if (frame % 25 == 0) {
                encoder.forget_screen();  // as after a resize
                terminal.feed("\x1b[12;40Hjunk");
            }
            encoder.encode(image, out);
            terminal.feed(out);
            out.clear();
            expect_shows(terminal, image, c.style,
                         "seed " + std::to_string(seed) + " frame " + std::to_string(frame), rows, columns);
            // Later frames build on this screen, so going on would only report the same damage
            // again.
            if (HasFailure()) return;
        }
        encoder.finish(image, out);
        terminal.feed(out);
        // After finish the last image must still stand and the cursor must be visible whatever the
        // image said, clamped to the terminal: 25,80 becomes 23,70 on a terminal of that size.
        image.cursor_visible = true;
        image.cursor_row = std::min(image.cursor_row, rows);
        image.cursor_column = std::min(image.cursor_column, columns);
        expect_shows(terminal, image, c.style, "seed " + std::to_string(seed) + " last frame", rows, columns);
        if (HasFailure()) return;
    }
}

constexpr TerminalStyle kErasingInDefault(ColourMode colours, GlyphMode glyphs) {
    return {colours, glyphs, false};
}

// The sizes cover an exact fit, a terminal one column wider, larger ones, and ones that cut off
// rows, columns or both.
INSTANTIATE_TEST_SUITE_P(
    Modes, FrameEncoderOnATerminal,
    testing::Values(EmulatorCase{{ColourMode::Ansi16, GlyphMode::Unicode}, true, 25, 80},
                    EmulatorCase{{ColourMode::Ansi16, GlyphMode::Unicode}, false, 25, 80},
                    EmulatorCase{{ColourMode::Ansi16, GlyphMode::Ascii}, true, 40, 132},
                    EmulatorCase{{ColourMode::TrueColour, GlyphMode::Unicode}, true, 25, 81},
                    EmulatorCase{{ColourMode::Monochrome, GlyphMode::Unicode}, true, 25, 80},
                    EmulatorCase{{ColourMode::Monochrome, GlyphMode::Ascii}, false, 30, 100},
                    EmulatorCase{{ColourMode::Ansi16, GlyphMode::Unicode}, true, 24, 80},
                    EmulatorCase{{ColourMode::Ansi16, GlyphMode::Ascii}, false, 20, 60},
                    EmulatorCase{kErasingInDefault(ColourMode::Ansi16, GlyphMode::Unicode), true, 25, 80},
                    EmulatorCase{kErasingInDefault(ColourMode::TrueColour, GlyphMode::Unicode), false, 30,
                                 100},
                    EmulatorCase{kErasingInDefault(ColourMode::Monochrome, GlyphMode::Unicode), true, 25, 80},
                    EmulatorCase{kErasingInDefault(ColourMode::Ansi16, GlyphMode::Unicode), true, 23, 70}),
    named_by(describe));

}  // namespace
}  // namespace quarre::vt
