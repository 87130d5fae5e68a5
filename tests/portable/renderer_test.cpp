// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The frame encoder: exact bytes for small cases. Whole sequences of frames
// read back through a terminal emulator are in renderer_on_a_terminal_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vt/frame_encoder.h"

namespace quarre::vt {
namespace {

using shared::ColourMode;

// The third member is left at its default; the test without bce passes false there.
constexpr TerminalStyle kAnsiUnicode{ColourMode::Ansi16, GlyphMode::Unicode};
constexpr std::uint8_t kNormal = 0x07;

// The foreground fills bits 0 to 3, the background bits 4 to 6 and blink bit 7: attribute(14, 1,
// true) is 0x9E. Nothing is masked, so a background above 7 would spill into the blink bit.
constexpr std::uint8_t attribute(int foreground, int background, bool blink = false) {
    return static_cast<std::uint8_t>(foreground | (background << 4) | (blink ? 0x80 : 0));
}

// Writes one cell per byte, with rows and columns counted from 1. It neither wraps nor clips, so
// the text must fit on its row.
void put(ScreenImage& image, int row, int column, std::string_view text, std::uint8_t attr = kNormal) {
    for (char c : text) image.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attr};
}

// The cursor keeps the defaults of ScreenImage; the expected bytes count on it being hidden.
ScreenImage blank_screen(std::uint8_t attr = kNormal) {
    ScreenImage image;
    image.cells.fill(Cell{' ', attr});
    return image;
}

// An encoder that has sent its first frame of `first`; returns the bytes of
// the next frame, `next`.
std::string next_frame(const ScreenImage& first, const ScreenImage& next,
                       TerminalStyle style = kAnsiUnicode) {
    // The encoder remembers the image, the pen and the cursor position left by `first`, so the
    // expected bytes depend on where that frame stopped writing as well as on the cells that
    // differ.
    FrameEncoder encoder(style);
    std::string out;
    encoder.start(out);
    encoder.encode(first, out);
    // encode appends to `out`, so the bytes of the first frame must go before the second is
    // encoded.
    out.clear();
    encoder.encode(next, out);
    return out;
}

std::string first_frame(const ScreenImage& image, TerminalStyle style = kAnsiUnicode) {
    FrameEncoder encoder(style);
    std::string out;
    // The bytes are dropped, but the call matters: it tells the encoder that the cursor is already
    // hidden. Without it the first frame would carry a hide sequence of its own.
    encoder.start(out);
    out.clear();
    encoder.encode(image, out);
    return out;
}

// --- Exact bytes -------------------------------------------------------------

TEST(FrameEncoder, TakesTheTerminalOverWithoutTheAlternateScreen) {
    FrameEncoder encoder(kAnsiUnicode);
    std::string out;
    encoder.start(out);
    // Resets the scroll margins, turns automatic wrapping off and hides the cursor. With wrapping
    // off, a character in the last column cannot push the output to the next row or scroll the
    // screen.
    EXPECT_EQ(out, "\x1b[r\x1b[?7l\x1b[?25l");
}

TEST(FrameEncoder, FirstFrameClearsInTheBlankColoursAndPaintsOnlyWhatDiffers) {
    EXPECT_EQ(first_frame(blank_screen()), "\x1b[0;37;40m\x1b[2J");

    ScreenImage image = blank_screen(attribute(15, 1));
    put(image, 3, 5, "Hi", attribute(15, 1));
    // The clear fills the screen with the current background, so the colours go out before it.
    // "Hi" has the same look as the blanks and needs only a move.
    EXPECT_EQ(first_frame(image), "\x1b[0;97;44m\x1b[2J\x1b[3;5HHi");
}

TEST(FrameEncoder, AnUnchangedImageSendsNothing) {
    ScreenImage image = blank_screen();
    put(image, 10, 10, "text");
    EXPECT_EQ(next_frame(image, image), "");
}

TEST(FrameEncoder, SendsOnlyChangedCellsWithAMoveWhereARunBreaks) {
    ScreenImage before = blank_screen();
    ScreenImage after = before;
    put(after, 3, 5, "ABC");
    put(after, 3, 30, "D");
    put(after, 7, 1, "E");
    // After "ABC" the cursor is in column 8, and the jump to column 30 names just the column. For
    // row 7 the column is left out, since it defaults to 1.
    EXPECT_EQ(next_frame(before, after), "\x1b[3;5HABC\x1b[30GD\x1b[7HE");
}

TEST(FrameEncoder, ReSendsAShortUnchangedGapInPlaceOfAMove) {
    ScreenImage before = blank_screen();
    put(before, 2, 1, "axcx");
    ScreenImage after = before;
    put(after, 2, 1, "A");
    put(after, 2, 3, "C");
    // Sending the unchanged "x" again costs one byte, while a move over it would cost at least
    // three.
    EXPECT_EQ(next_frame(before, after), "\rAxC");  // the cursor was left after "axcx"
}

TEST(FrameEncoder, MovesByTheShortestMeans) {
    ScreenImage before = blank_screen();
    struct Case {
        int row;
        int column;
        const char* move;  // from row 5, column 11 (after a change in column 10)
    } cases[] = {
        {5, 20, "\x1b[9C"},  // right on the row
        {5, 8, "\b\b\b"},    // a little left
        {5, 1, "\r"},        // the start of the row
        {6, 11, "\n"},       // straight down
        {6, 1, "\n\r"},      // the next row's start
        {4, 11, "\x1b[A"},   // up
        {20, 40, "\x1b[20;40H"},
    };
    // Cells go out from top to bottom and left to right. This loop takes the targets that come
    // after the X, so the move under test is the one between X and Y.
    for (const Case& c : cases) {
        ScreenImage after = before;
        put(after, 5, 10, "X");
        put(after, c.row, c.column, "Y");
        if (c.row < 5 || (c.row == 5 && c.column < 10)) continue;  // scanned before the X: see below
        // Writing X leaves the cursor in row 5, column 11. Column 20 is then nine to the right,
        // and the bare line feed reaches row 6 without changing the column.
        EXPECT_EQ(next_frame(before, after), std::string("\x1b[5;10HX") + c.move + "Y")
            << c.row << "," << c.column;
    }
    // Moves back up or left happen for the cursor, which is placed after the cells.
    for (const Case& c : cases) {
        // The exact opposite of the condition in the first loop, so each case is checked once.
        // Three backspaces take the cursor from column 11 to 8 in fewer bytes than an escape
        // sequence.
        if (!(c.row < 5 || (c.row == 5 && c.column < 10))) continue;
        ScreenImage after = before;
        put(after, 5, 10, "X");
        after.cursor_visible = true;
        after.cursor_row = c.row;
        after.cursor_column = c.column;
        EXPECT_EQ(next_frame(before, after), std::string("\x1b[5;10HX") + c.move + "\x1b[?25h")
            << c.row << "," << c.column;
    }
}

TEST(FrameEncoder, NoLineFeedMovesWhereTheTerminalMightTranslateThem) {
    ScreenImage before = blank_screen();
    ScreenImage after = before;
    put(after, 5, 10, "X");
    put(after, 6, 11, "Y");
    // A terminal driver may turn a line feed into carriage return and line feed, which would put
    // the Y in column 1. With the flag off, the encoder sends the cursor-down sequence, which
    // keeps the column.
    FrameEncoder encoder(kAnsiUnicode, /*line_feed_moves=*/false);
    std::string out;
    encoder.encode(before, out);
    out.clear();
    encoder.encode(after, out);
    EXPECT_EQ(out,
              "\x1b[5;10HX\x1b[B"
              "Y");
}

TEST(FrameEncoder, SgrOnlyWhereTheLookChanges) {
    ScreenImage before = blank_screen();
    ScreenImage after = before;
    put(after, 1, 1, "AB", attribute(4, 0));
    put(after, 1, 3, "C", attribute(4, 0));
    put(after, 1, 4, "D", attribute(4, 1));
    put(after, 1, 5, "E", attribute(14, 1, true));
    // The pen starts as 7 on 0, so A needs only a foreground. C continues in the same look and
    // sends nothing, D changes just the background, and E sends foreground and blink but keeps
    // background 1.
    EXPECT_EQ(next_frame(before, after), "\x1b[H\x1b[31mABC\x1b[44mD\x1b[93;5mE");
}

TEST(FrameEncoder, ABlankShowsOnlyItsBackground) {
    // Blanks that differ only in foreground or blink look the same and are not sent.
    ScreenImage before = blank_screen(attribute(7, 1));
    ScreenImage after = blank_screen(attribute(14, 1, true));
    // Foreground 7 or 14 makes no difference where no glyph is drawn; both blanks show background
    // 1.
    EXPECT_EQ(next_frame(before, after), "");
    // A blank after a coloured letter keeps the pen's foreground.
    ScreenImage text = before;
    put(text, 2, 2, "a ", attribute(12, 0));
    // The blank is sent because its background went from 1 to 0, and it needs no SGR of its own
    // after the letter.
    EXPECT_EQ(next_frame(before, text), "\x1b[2;2H\x1b[91;40ma ");
}

struct ColourCase {
    int foreground;
    int background;
    bool blink;
    const char* sgr;  // the SGR of a letter in these colours, after a first frame in 7 on 0
};

TEST(FrameEncoder, SixteenColoursInAnsiOrder) {
    // The PC numbers have blue in bit 0 and red in bit 2, while ANSI has them the other way round:
    // 1 becomes 34 and 4 becomes 31. Bright foregrounds start at 90, so 9 becomes 94. 7 on 0 is
    // absent because it would send no SGR.
    const ColourCase cases[] = {
        {0, 0, false, "30"},  {1, 0, false, "34"},  {2, 0, false, "32"},  {3, 0, false, "36"},
        {4, 0, false, "31"},  {5, 0, false, "35"},  {6, 0, false, "33"},  {8, 0, false, "90"},
        {9, 0, false, "94"},  {10, 0, false, "92"}, {11, 0, false, "96"}, {12, 0, false, "91"},
        {13, 0, false, "95"}, {14, 0, false, "93"}, {15, 0, false, "97"}, {7, 1, false, "44"},
        {7, 2, false, "42"},  {7, 3, false, "46"},  {7, 4, false, "41"},  {7, 5, false, "45"},
        {7, 6, false, "43"},  {7, 7, false, "47"},  {7, 0, true, "5"},    {14, 1, true, "93;44;5"},
    };
    for (const ColourCase& c : cases) {
        ScreenImage after = blank_screen();
        put(after, 1, 1, "x", attribute(c.foreground, c.background, c.blink));
        EXPECT_EQ(next_frame(blank_screen(), after), std::string("\x1b[H\x1b[") + c.sgr + "mx")
            << c.foreground << " on " << c.background;
    }
}

TEST(FrameEncoder, TrueColourSendsThePcPalette) {
    // Each component is 0 or 170, and a bright colour adds 85: 14 is 255, 255, 85. Colour 6 is the
    // exception, with its green halved to 85 to make brown instead of dark yellow.
    const ColourCase cases[] = {
        {6, 0, false, "38;2;170;85;0"},    {3, 0, false, "38;2;0;170;170"},
        {14, 0, false, "38;2;255;255;85"}, {8, 0, false, "38;2;85;85;85"},
        {7, 1, false, "48;2;0;0;170"},     {15, 6, true, "38;2;255;255;255;48;2;170;85;0;5"},
    };
    constexpr TerminalStyle kTrue{ColourMode::TrueColour, GlyphMode::Unicode};
    for (const ColourCase& c : cases) {
        ScreenImage after = blank_screen();
        put(after, 1, 1, "x", attribute(c.foreground, c.background, c.blink));
        EXPECT_EQ(next_frame(blank_screen(), after, kTrue), std::string("\x1b[H\x1b[") + c.sgr + "mx")
            << c.foreground << " on " << c.background;
    }
    EXPECT_EQ(first_frame(blank_screen(), kTrue), "\x1b[0;38;2;170;170;170;48;2;0;0;0m\x1b[2J");
}

TEST(FrameEncoder, MonochromeShowsBrightAsBoldLightBackgroundsReversedAndBlink) {
    constexpr TerminalStyle kMono{ColourMode::Monochrome, GlyphMode::Unicode};
    // Bold follows the bright bit of the foreground and blink its own bit. Reverse needs a light
    // background under a foreground that is not bright white: 1 on 3 and 8 on 7 are reversed, 14
    // on 1 and 15 on 7 are not.
    const ColourCase cases[] = {
        {15, 0, false, "1"},                        // the monochrome scheme's bright
        {7, 0, true, "5"},                          // its blinking
        {0, 7, false, "7"},                         // its reversed
        {8, 7, false, "1;7"}, {14, 1, false, "1"},  // yellow on blue: bright on a dark background
        {1, 3, false, "7"},                         // blue on cyan
        {15, 7, false, "1"},                        // a bright foreground on white is not reversed
    };
    for (const ColourCase& c : cases) {
        ScreenImage after = blank_screen();
        put(after, 1, 1, "x", attribute(c.foreground, c.background, c.blink));
        EXPECT_EQ(next_frame(blank_screen(), after, kMono), std::string("\x1b[H\x1b[") + c.sgr + "mx")
            << c.foreground << " on " << c.background;
    }
    // Different colours of the same look send nothing; no colour SGR at all.
    ScreenImage red = blank_screen();
    put(red, 4, 4, "x", attribute(4, 1));
    ScreenImage green = blank_screen();
    put(green, 4, 4, "x", attribute(2, 0));
    // 4 on 1 and 2 on 0 both come out as plain text in this mode, so the cell counts as unchanged.
    EXPECT_EQ(next_frame(red, green, kMono), "");
    EXPECT_EQ(first_frame(red, kMono), "\x1b[0m\x1b[2J\x1b[4;4Hx");
}

TEST(FrameEncoder, GlyphsInUtf8AndInAscii) {
    ScreenImage image = blank_screen();
    // The printable ASCII range ends at 126: 127 is a glyph of its own.
    const std::uint8_t frame[] = {201, 205, 187, 186, 200, 188, 'A', 176,
                                  196, 179, 0,   255, 130, '!', '~', 127};
    for (std::size_t i = 0; i < std::size(frame); ++i)
        image.at(1, static_cast<int>(i) + 1).character = frame[i];
    EXPECT_EQ(next_frame(blank_screen(), image),
              "\x1b[H\u2554\u2550\u2557\u2551\u255a\u255d"
              "A\u2591\u2500\u2502  \u00e9!~\u2302");
    EXPECT_EQ(next_frame(blank_screen(), image, {ColourMode::Ansi16, GlyphMode::Ascii}),
              "\x1b[H+=+|++A?-|  ?!~?");
}

TEST(FrameEncoder, NeverSendsAControlByteForAGlyph) {
    ScreenImage image = blank_screen();
    // Lays all 256 codes out over rows 1 to 4; code 255 lands in row 4, column 16.
    for (int code = 0; code < 256; ++code)
        image.at(code / 80 + 1, code % 80 + 1).character = static_cast<std::uint8_t>(code);
    for (GlyphMode glyphs : {GlyphMode::Unicode, GlyphMode::Ascii}) {
        std::string out = first_frame(image, {ColourMode::Ansi16, glyphs});
        // Escape sequences aside, only printable bytes and (for Unicode) UTF-8 go out.
        for (std::size_t i = 0; i < out.size(); ++i) {
            auto byte = static_cast<unsigned char>(out[i]);
            if (byte == 0x1b) {
                // Steps past the escape byte, then on to the final byte of the sequence. '[' lies
                // in the range of final bytes itself, so it has to be excluded. The loop's own
                // increment then leaves the final byte behind.
                ++i;
                while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e && out[i] != '[')) ++i;
                continue;
            }
            bool printable = byte >= 32 && byte != 127 && (glyphs == GlyphMode::Unicode || byte < 128);
            // Carriage return, line feed and backspace are let through because the encoder uses
            // them as cursor moves.
            EXPECT_TRUE(printable || byte == '\r' || byte == '\n' || byte == '\b')
                << "byte " << int(byte) << " at " << i;
        }
    }
}

TEST(FrameEncoder, EchoOfATypedKeyIsTheKeyAlone) {
    ScreenImage before = blank_screen();
    put(before, 17, 6, "Prompt? ");
    before.cursor_visible = true;
    before.cursor_row = 17;
    before.cursor_column = 14;
    ScreenImage typed = before;
    put(typed, 17, 14, "a");
    typed.cursor_column = 15;
    // The cursor already stands where the letter goes, and writing it moves the cursor to column
    // 15, as the new image wants. So no move and no hiding is sent.
    EXPECT_EQ(next_frame(before, typed), "a");
    ScreenImage erased = before;  // Backspace: blank back, cursor back
    // One step back from column 15, a blank over the "a", which moves the cursor right again, and
    // a second step back to column 14.
    EXPECT_EQ(next_frame(typed, erased), "\b \b");
}

TEST(FrameEncoder, HidesTheCursorBeforePaintingAndShowsItAfter) {
    ScreenImage shown = blank_screen();
    shown.cursor_visible = true;
    shown.cursor_row = 17;
    shown.cursor_column = 32;
    ScreenImage hidden = blank_screen();
    put(hidden, 18, 1, "x");
    // The hide goes first so that the cursor is not seen travelling. From row 17 a line feed and a
    // carriage return reach the start of row 18.
    EXPECT_EQ(next_frame(shown, hidden), "\x1b[?25l\n\rx");
    // The first frame left the cursor behind the "x" in column 2, so a carriage return and a blank
    // erase it before the cursor is placed and shown.
    EXPECT_EQ(next_frame(hidden, shown), "\r \x1b[17;32H\x1b[?25h");
}

TEST(FrameEncoder, FinishShowsTheCursorAtTheModelsCursorAndHandsBack) {
    FrameEncoder encoder(kAnsiUnicode);
    std::string out;
    ScreenImage image = blank_screen();
    encoder.start(out);
    encoder.encode(image, out);
    out.clear();
    image.cursor_row = 3;
    image.cursor_column = 1;
    // The cursor is shown although the image does not ask for it, and the colours and automatic
    // wrapping are restored, so the shell gets a usable terminal.
    encoder.finish(image, out);
    EXPECT_EQ(out, "\x1b[3H\x1b[?25h\x1b[0m\x1b[?7h");
}

TEST(FrameEncoder, NoticeReplacesTheImageAndTheNextFrameRepaintsAll) {
    FrameEncoder encoder(kAnsiUnicode);
    std::string out;
    ScreenImage image = blank_screen();
    put(image, 2, 2, "x");
    encoder.start(out);
    encoder.encode(image, out);
    out.clear();
    encoder.encode_notice("too small", out);
    EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[Htoo small");
    out.clear();
    encoder.encode(image, out);
    // The whole image is painted again although it equals the last one encoded. The SGR has no
    // leading 0, because the notice has already reset the pen.
    EXPECT_EQ(out, "\x1b[37;40m\x1b[2J\x1b[2;2Hx");
    out.clear();
    encoder.forget_screen();
    encoder.encode(image, out);
    // forget_screen drops what is known of the cells but not the pen: the clear comes without any
    // SGR.
    EXPECT_EQ(out, "\x1b[2J\x1b[2;2Hx");
}

TEST(FrameEncoder, WithoutBceTheClearLeavesNoColourAndEveryOtherCellIsWritten) {
    // The third member turns bce off: a clear then leaves the terminal's default background
    // instead of the pen's.
    constexpr TerminalStyle kMono{ColourMode::Monochrome, GlyphMode::Unicode, false};
    constexpr TerminalStyle kAnsi{ColourMode::Ansi16, GlyphMode::Unicode, false};
    ScreenImage image = blank_screen();
    put(image, 3, 5, "H", attribute(15, 1));
    // Monochrome blanks are in the default colours, which the clear gives.
    EXPECT_EQ(first_frame(image, kMono), "\x1b[2J\x1b[3;5H\x1b[0;1mH");

    std::string expected = "\x1b[2J\x1b[H\x1b[0;37;40m" + std::string(80, ' ');
    for (int row = 2; row <= kScreenRows; ++row) {
        // Every row needs its own move, since with wrapping off the cursor stays at the right edge
        // after 80 characters. Row 3 is 4 blanks, the H and 75 blanks, and after the H only the
        // background has to be set back.
        expected += "\x1b[" + std::to_string(row) + "H";
        expected += row == 3 ? std::string(4, ' ') + "\x1b[97;44mH\x1b[40m" + std::string(75, ' ')
                             : std::string(80, ' ');
    }
    EXPECT_EQ(first_frame(image, kAnsi), expected);

    // After it, frames carry only what changed, as with bce.
    ScreenImage next = image;
    put(next, 10, 10, "text  ", attribute(14, 2));
    EXPECT_EQ(next_frame(image, next, kAnsi), next_frame(image, next));
}

TEST(FrameEncoder, APartOfTheModelForASmallerTerminal) {
    ScreenImage image = blank_screen();
    put(image, 1, 75, "abcdef");
    put(image, 24, 1, "row 24");
    image.cursor_visible = true;
    image.cursor_row = 25;
    image.cursor_column = 80;
    FrameEncoder encoder(kAnsiUnicode);
    // The part counts from the top left corner. Of "abcdef" from column 75, the first four letters
    // fit up to column 78.
    encoder.show_part(24, 78);
    std::string out;
    encoder.encode(image, out);
    // Nothing beyond column 78, and no cursor outside the part.
    EXPECT_EQ(out, "\x1b[0;37;40m\x1b[2J\x1b[?25l\x1b[;75Habcd\x1b[24Hrow 24");
    out.clear();
    // Setting the same part again must not force a repaint.
    encoder.show_part(24, 78);
    encoder.encode(image, out);
    EXPECT_EQ(out, "");
    // The last frame shows the cursor at the part's edge nearest to the model's.
    encoder.finish(image, out);
    // The model's cursor at row 25, column 80 is pulled to row 24, column 78. The output had
    // stopped on row 24, so only the column is sent.
    EXPECT_EQ(out, "\x1b[78G\x1b[?25h\x1b[0m\x1b[?7h");
    out.clear();
    // Larger than the model, so the limit is the model's own 25 rows and 80 columns.
    encoder.show_part(30, 90);  // the whole model again: a new part repaints all
    encoder.encode(image, out);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << out;
    EXPECT_NE(out.find("abcdef"), std::string::npos);
}

}  // namespace
}  // namespace quarre::vt
