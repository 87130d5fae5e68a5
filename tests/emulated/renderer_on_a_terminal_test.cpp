// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The frame encoder: whole sequences of frames read back through a terminal
// emulator, which shows what a user would see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shared/cp437.h"
#include "platform/vt/frame_encoder.h"
#include "support/test_names.h"
#include "terminal_screen.h"

namespace quarre::vt {
namespace {

using shared::ColourMode;
using shared::cp437_ascii;
using shared::cp437_utf8;
using shared::Style;
using shared::style_of;

using e2e::Colour;
using e2e::TerminalCell;
using e2e::TerminalScreen;

// The bytes shown on `terminal` as a terminal of `style` takes them.
void feed(TerminalScreen& terminal, std::string_view bytes, TerminalStyle style) {
    // When the style does not erase in the current colour, the bytes are first rewritten by
    // erasing_in_default_colours, so the one emulator model can stand for both kinds of terminal.
    terminal.feed(style.erases_in_current_colour ? std::string(bytes)
                                                 : e2e::erasing_in_default_colours(bytes));
}

// Turns the three colour bits of an attribute, where blue is 1 and red is 4, into the ANSI order,
// where red is 1 and blue is 4. So kAnsi[1] is 4 and kAnsi[4] is 1. The brightness bit is not
// looked up here but added as 8 by the caller.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by the four foreground bits as they stand; backgrounds reach the first eight entries
// only. Entry 6 is 0xAA5500 and not 0xAAAA00, so the table cannot be worked out from the bits.
constexpr std::uint32_t kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Checks that the terminal shows `image` as `style` means it, in the
// top-left `rows` x `columns` of the model.
void expect_shows(const TerminalScreen& terminal, const ScreenImage& image, TerminalStyle style,
                  const std::string& context, int rows = kScreenRows, int columns = kScreenColumns) {
    // Both loops stop at five faults, so a frame that is wrong all over does not flood the output
    // with a message for each cell.
    int faults = 0;
    for (int row = 1; row <= rows && faults < 5; ++row) {
        for (int column = 1; column <= columns && faults < 5; ++column) {
            Cell cell = image.at(row, column);
            TerminalCell look = terminal.cell(row, column);
            // A CP437 byte is compared as a code point: through its UTF-8 text in Unicode mode,
            // through its ASCII substitute otherwise.
            char32_t glyph = style.glyphs == GlyphMode::Unicode
                                 ? e2e::from_utf8(cp437_utf8(cell.character)).front()
                                 : static_cast<char32_t>(cp437_ascii(cell.character));
            Style wanted = style_of(cell.attribute, style.colours);
            // A space that is not reversed shows nothing but its background. Its foreground
            // colour, bold and blink cannot be seen as colours of a glyph, so the encoder may
            // leave them as they were, and the checks below let them go.
            bool blank = glyph == U' ' && !wanted.reverse;
            bool right = look.code_point == glyph;
            switch (style.colours) {
                case ColourMode::Ansi16: {
                    // For attribute 0x1E the foreground is 14 and the background 1, so the
                    // terminal must hold background index 4 and foreground index 8 + kAnsi[6] =
                    // 11. Bit 7 is masked out of the background; blink is compared with what
                    // style_of gives. Bold must be off, so brightness has to come from the colour
                    // index.
                    int fg = cell.attribute & 15;
                    int bg = (cell.attribute >> 4) & 7;
                    right =
                        right && look.background == Colour::indexed(kAnsi[bg]) && !look.bold && !look.reverse;
                    if (!blank)
                        right = right && look.foreground == Colour::indexed((fg & 8) + kAnsi[fg & 7]) &&
                                look.blink == wanted.blink;
                    break;
                }
                case ColourMode::TrueColour:
                    right = right && look.background == Colour::rgb_value(kRgb[(cell.attribute >> 4) & 7]);
                    if (!blank)
                        right = right && look.foreground == Colour::rgb_value(kRgb[cell.attribute & 15]) &&
                                look.blink == wanted.blink;
                    break;
                // Both colours must be the terminal's own defaults, so the attribute can show
                // itself through bold, blink and reverse alone. Reverse is compared for blanks
                // too, because a reversed space is visible.
                case ColourMode::Monochrome:
                    right = right && look.foreground == Colour::default_colour() &&
                            look.background == Colour::default_colour() && look.reverse == wanted.reverse;
                    if (!blank) right = right && look.bold == wanted.bold && look.blink == wanted.blink;
                    break;
            }
            if (!right) {
                ++faults;
                ADD_FAILURE() << context << ": cell " << row << "," << column << " holds U+" << std::hex
                              << static_cast<std::uint32_t>(look.code_point) << std::dec << " fg "
                              << look.foreground << " bg " << look.background << " for code "
                              << int(cell.character) << " attribute " << int(cell.attribute);
            }
        }
    }
    // On a terminal smaller than the model the cursor may stand outside the part shown. It must
    // then be hidden, and its position is not compared.
    const bool cursor_inside = image.cursor_row <= rows && image.cursor_column <= columns;
    const e2e::CursorState cursor = terminal.cursor();
    EXPECT_EQ(cursor.visible, image.cursor_visible && cursor_inside) << context;
    if (image.cursor_visible && cursor_inside) {
        EXPECT_EQ(std::make_pair(cursor.row, cursor.column),
                  std::make_pair(image.cursor_row, image.cursor_column))
            << context;
    }
}

// A run of random frames of the kinds the dialogue makes: cleared screens,
// texts, frames, the echo of typed keys, colour changes and a cursor that
// comes and goes.
class FrameSequence {
public:
    // The same seed gives the same frames again in one build, so the seed and frame number in a
    // failure message are enough to repeat it.
    explicit FrameSequence(unsigned seed) : random_(seed) {}

    // Each call changes the image left by the call before and returns it, so consecutive frames
    // mostly share their cells and the encoder has differences to work on. Of the ten equally
    // likely picks, three write a text and four (6 to 9) move the cursor.
    ScreenImage next() {
        switch (pick(0, 9)) {
            case 0:
                // Only the cells are cleared; the cursor keeps its place and visibility.
                image_.cells.fill(Cell{' ', random_attribute()});
                break;
            case 1:
            case 2:
            case 3: {
                int row = pick(1, kScreenRows);
                int column = pick(1, kScreenColumns);
                std::uint8_t attr = random_attribute();
                // A text that would pass the last column is cut off there and does not wrap, which
                // also keeps at() within the row.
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
                // The ranges keep the box on the screen without a further check: bottom is at most
                // 20 + 5 = 25 and right at most 70 + 10 = 80. Widening one range means narrowing
                // the other.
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
                // Only the character changes, as with an echoed key; the cell keeps the attribute
                // it had.
                image_.at(image_.cursor_row, image_.cursor_column).character = random_character();
                break;
        }
        return image_;
    }

private:
    // Both ends are included, so pick(0, 9) has ten outcomes. Each call advances the generator, so
    // adding a pick anywhere changes all later frames of every seed.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::uint8_t random_attribute() {
        static constexpr std::uint8_t kCommon[] = {0x07, 0x0F, 0x87, 0x70, 0x1E, 0x1F, 0x03, 0x06, 0x0E};
        // Two attributes in three come from the short list, so neighbouring cells often share one;
        // the rest may be any byte, blinking and black on black included.
        if (pick(0, 2) != 0) return kCommon[pick(0, static_cast<int>(std::size(kCommon)) - 1)];
        return static_cast<std::uint8_t>(pick(0, 255));
    }
    std::uint8_t random_character() {
        // A quarter are spaces, one in eight (3/4 x 1/6) may be any byte, control codes included,
        // and the rest are printable ASCII.
        if (pick(0, 3) == 0) return ' ';
        if (pick(0, 5) == 0) return static_cast<std::uint8_t>(pick(0, 255));
        return static_cast<std::uint8_t>(pick(32, 126));
    }

    std::mt19937 random_;
    ScreenImage image_{};
};

// The rows and columns are those of the terminal, which may be smaller or larger than the screen
// model.
struct EmulatorCase {
    TerminalStyle style;
    bool line_feed_moves;
    int rows;
    int columns;
};

// "Ansi16 Unicode LineFeeds 25x80"
std::string describe(const EmulatorCase& c) {
    // Indexed by the value of the ColourMode, so the names must stay in the order of its
    // enumerators.
    static constexpr const char* kColours[] = {"Ansi16", "TrueColour", "Monochrome"};
    std::string text = kColours[static_cast<int>(c.style.colours)];
    text += c.style.glyphs == GlyphMode::Unicode ? " Unicode" : " Ascii";
    text += c.line_feed_moves ? " LineFeeds " : " NoLineFeeds ";
    // Keeps such a case apart from the one with the same modes and size; GoogleTest needs a
    // different name for each case of a suite.
    if (!c.style.erases_in_current_colour) text += "ErasingInDefaultColours ";
    return text + std::to_string(c.rows) + "x" + std::to_string(c.columns);
}

// GoogleTest finds this by the argument's namespace and prints the description in failures instead
// of the raw bytes of the struct.
void PrintTo(const EmulatorCase& c, std::ostream* out) { *out << describe(c); }

class FrameEncoderOnATerminal : public testing::TestWithParam<EmulatorCase> {};

TEST_P(FrameEncoderOnATerminal, EveryFrameShowsTheImage) {
    const EmulatorCase& c = GetParam();
    // A smaller terminal shows the part of the model it has room for.
    const int rows = std::min(c.rows, kScreenRows);
    const int columns = std::min(c.columns, kScreenColumns);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        TerminalScreen terminal({c.rows, c.columns});
        // The terminal starts with foreign text, bold and coloured attributes set and the cursor
        // away from the corner, so the first frame comes out right only if the encoder relies on
        // none of it.
        feed(terminal, "old contents of the terminal\r\n\x1b[1;31;46mcoloured\x1b[5;8H", c.style);
        FrameEncoder encoder(c.style, c.line_feed_moves);
        encoder.show_part(c.rows, c.columns);
        FrameSequence frames(seed);
        std::string out;
        // The bytes of start stay in `out` and reach the terminal together with frame 1, as `out`
        // is first cleared after that frame is fed.
        encoder.start(out);
        ScreenImage image;
        for (int frame = 1; frame <= 60; ++frame) {
            image = frames.next();
            // Happens at frames 25 and 50. The junk is written behind the encoder's back, so the
            // next frame is right only if forget_screen makes it paint cells that did not change
            // in the image.
            if (frame % 25 == 0) {
                encoder.forget_screen();  // as after a resize
                feed(terminal, "\x1b[12;40Hjunk", c.style);
            }
            encoder.encode(image, out);
            feed(terminal, out, c.style);
            out.clear();
            expect_shows(terminal, image, c.style,
                         "seed " + std::to_string(seed) + " frame " + std::to_string(frame), rows, columns);
            // Later frames build on what the terminal shows, so after one wrong frame they would
            // mostly repeat the same fault.
            if (HasFailure()) return;
        }
        // After finish the last image must still stand, with the cursor visible even if the image
        // hid it, and moved inside the terminal: row 25 becomes 20 on a terminal of 20 rows.
        encoder.finish(image, out);
        feed(terminal, out, c.style);
        image.cursor_visible = true;
        image.cursor_row = std::min(image.cursor_row, rows);
        image.cursor_column = std::min(image.cursor_column, columns);
        expect_shows(terminal, image, c.style, "seed " + std::to_string(seed) + " last frame", rows, columns);
        if (HasFailure()) return;
    }
}

// The third member is erases_in_current_colour, which makes feed rewrite the bytes.
constexpr TerminalStyle kErasingInDefault(ColourMode colours, GlyphMode glyphs) {
    return {colours, glyphs, false};
}

// The sizes lie at, above and below 25x80, down to 20x60. The 81-column case has a single spare
// column beside the model, where writing the last column of a row does not reach the terminal's
// edge.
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
