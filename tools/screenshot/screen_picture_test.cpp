// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "screen_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::screenshot {
namespace {

using e2e::TerminalScreen;
using e2e::TerminalSize;

// Feeds terminal output to an emulated screen, turns that into a Picture and compares its runs,
// glyphs and cursor, or the SVG written from it, with exact values. Every test goes through
// picture_after, which starts from a new screen of 25 rows and 80 columns, so the bytes passed in
// carry all the colours and cursor moves that matter. The SVG tests search for literal fragments,
// so reordering attributes in to_svg breaks them even where the drawing stays the same.
constexpr TerminalSize kScreenSize{25, 80};

// The screen ends with this call; the Picture keeps its own runs and glyphs.
Picture picture_after(std::string_view bytes) {
    TerminalScreen screen(kScreenSize);
    screen.feed(bytes);
    return picture_of(screen);
}

struct ColourCase {
    std::string_view sgr;  // put before an "X" in the top left cell
    Rgb foreground;
    Rgb background;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside ColourCase. It makes
// the escape bytes of a failing case readable.
void PrintTo(const ColourCase& colour_case, std::ostream* out) {
    *out << (colour_case.sgr.empty() ? "no SGR" : e2e::visible_bytes(colour_case.sgr));
}

class CellColours : public testing::TestWithParam<ColourCase> {};

TEST_P(CellColours, AreThePcPaletteColoursOfWhatTheTerminalWasTold) {
    const ColourCase& colour_case = GetParam();
    const Picture picture = picture_after(std::string(colour_case.sgr) + "X");
    ASSERT_EQ(picture.texts.size(), 1u);
    EXPECT_EQ(picture.texts[0].colour, colour_case.foreground);
    // picture_of drops runs in the screen's own colour, so a black background is expected as no
    // run at all.
    if (colour_case.background == picture.screen_colour) {
        EXPECT_TRUE(picture.backgrounds.empty());
    } else {
        ASSERT_EQ(picture.backgrounds.size(), 1u);
        EXPECT_EQ(picture.backgrounds[0], (BackgroundRun{1, 1, 1, colour_case.background}));
    }
}

// SGR 33 is ANSI colour 3, which is PC colour 6, brown 0xAA5500. Bold raises only the first eight
// colours, so 1;34 and 1;94 both give 0x5555FF. With 1;7 the bright white of bold text is swapped
// into the background.
INSTANTIATE_TEST_SUITE_P(
    Sgr, CellColours,
    testing::Values(
        // The terminal's own colours: the PC's normal white on black.
        ColourCase{"", 0xAAAAAA, 0x000000},
        // ANSI order on the wire, PC colours in the picture.
        ColourCase{"\x1b[30;47m", 0x000000, 0xAAAAAA}, ColourCase{"\x1b[31m", 0xAA0000, 0x000000},
        ColourCase{"\x1b[33m", 0xAA5500, 0x000000}, ColourCase{"\x1b[34m", 0x0000AA, 0x000000},
        ColourCase{"\x1b[36;41m", 0x00AAAA, 0xAA0000}, ColourCase{"\x1b[44m", 0xAAAAAA, 0x0000AA},
        ColourCase{"\x1b[90m", 0x555555, 0x000000}, ColourCase{"\x1b[93m", 0xFFFF55, 0x000000},
        ColourCase{"\x1b[94m", 0x5555FF, 0x000000}, ColourCase{"\x1b[97m", 0xFFFFFF, 0x000000},
        // 24-bit colour as sent.
        ColourCase{"\x1b[38;2;170;85;0;48;2;0;0;170m", 0xAA5500, 0x0000AA},
        // The monochrome look: bold is the bright form, reverse swaps.
        ColourCase{"\x1b[1m", 0xFFFFFF, 0x000000}, ColourCase{"\x1b[1;34m", 0x5555FF, 0x000000},
        ColourCase{"\x1b[1;94m", 0x5555FF, 0x000000}, ColourCase{"\x1b[7m", 0x000000, 0xAAAAAA},
        ColourCase{"\x1b[1;7m", 0x000000, 0xFFFFFF}),
    named_by([](const ColourCase& colour_case) {
        // GoogleTest allows only letters, digits and underscores in these names and no empty name,
        // so the case without a sequence gets one of its own.
        return colour_case.sgr.empty() ? "no_SGR" : test_name("SGR", colour_case.sgr);
    }));

TEST(ScreenPicture, TextRunsEndAtBlanksAndAtAChangeOfColour) {
    // The blank in column 3 parts "ab" from "cd"; "ef" and "g" follow without a blank and are
    // split by colour and by blink alone. "xyz" fills columns 78 to 80, up to the screen's edge.
    const Picture picture = picture_after("ab cd\x1b[31mef\x1b[5mg\x1b[0m\x1b[3;78Hxyz");
    ASSERT_EQ(picture.texts.size(), 5u);
    EXPECT_EQ(picture.texts[0], (TextRun{1, 1, U"ab", 0xAAAAAA, false, false}));
    EXPECT_EQ(picture.texts[1], (TextRun{1, 4, U"cd", 0xAAAAAA, false, false}));
    EXPECT_EQ(picture.texts[2], (TextRun{1, 6, U"ef", 0xAA0000, false, false}));
    EXPECT_EQ(picture.texts[3], (TextRun{1, 8, U"g", 0xAA0000, true, false}));
    EXPECT_EQ(picture.texts[4], (TextRun{3, 78, U"xyz", 0xAAAAAA, false, false}));
}

TEST(ScreenPicture, BackgroundRunsCoverBlanksAndEndAtAChangeOfBackground) {
    // Blue covers columns 3 to 6, blanks included, and green column 7. Column 8 is back to black
    // and leaves a gap, and the erase fills columns 9 to 80, which is 72 cells.
    const Picture picture = picture_after("\x1b[2;3H\x1b[44m  x \x1b[42m \x1b[0m \x1b[44m\x1b[K");
    ASSERT_EQ(picture.backgrounds.size(), 3u);
    EXPECT_EQ(picture.backgrounds[0], (BackgroundRun{2, 3, 4, 0x0000AA}));
    EXPECT_EQ(picture.backgrounds[1], (BackgroundRun{2, 7, 1, 0x00AA00}));
    // Erasing to the end of the line in a colour colours the rest of the row.
    EXPECT_EQ(picture.backgrounds[2], (BackgroundRun{2, 9, 72, 0x0000AA}));
}

TEST(ScreenPicture, TheDoubleLineFrameGlyphsAreDrawnAndOtherCharactersWritten) {
    // A frame in brown, then a single-line glyph and an ASCII frame corner.
    const Picture picture = picture_after(
        "\x1b[33m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\x1b[2;1H\xe2\x95\x91 \xe2\x95\x91"
        "\x1b[3;1H\xe2\x95\x9a\xe2\x95\x90\xe2\x95\x9d\x1b[0m\xe2\x94\x80+");
    // In the order of the scan, row by row from the left. The blank at row 2, column 2 adds
    // nothing.
    const std::vector<BoxGlyph> frame = {
        {1, 1, U'\u2554', 0xAA5500}, {1, 2, U'\u2550', 0xAA5500}, {1, 3, U'\u2557', 0xAA5500},
        {2, 1, U'\u2551', 0xAA5500}, {2, 3, U'\u2551', 0xAA5500}, {3, 1, U'\u255A', 0xAA5500},
        {3, 2, U'\u2550', 0xAA5500}, {3, 3, U'\u255D', 0xAA5500},
    };
    EXPECT_EQ(picture.box_glyphs, frame);
    ASSERT_EQ(picture.texts.size(), 1u);
    // U+2500 is not among the six glyphs drawn as strokes, so it joins the "+" in an ordinary text
    // run.
    EXPECT_EQ(picture.texts[0], (TextRun{3, 4, U"\u2500+", 0xAAAAAA, false, false}));
}

TEST(ScreenPicture, TheCursorIsMarkedOnlyWhenShownInTheColourOfItsCell) {
    // An untouched cell still has the default foreground, so a cursor on a blank is drawn in
    // 0xAAAAAA.
    EXPECT_EQ(picture_after("\x1b[17;39H").cursor, (CursorMark{17, 39, 0xAAAAAA}));
    EXPECT_EQ(picture_after("\x1b[36mab\x1b[1;2H").cursor, (CursorMark{1, 2, 0x00AAAA}));
    EXPECT_EQ(picture_after("\x1b[?25l\x1b[17;39H").cursor, std::nullopt);
}

TEST(ScreenPictureSvg, PlacesEveryCharacterInItsCellAndEscapesWhatXmlReserves) {
    const std::string svg = to_svg(picture_after("\x1b[2;3H<&>\x1b[5;1H\x1b[41mA"), "a <test> & more");
    // Searching backwards from position 0 can match only at the very start. 80 columns of 9 pixels
    // make 720, and 25 rows of 16 make 400.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"400\"", 0), 0u);
    EXPECT_NE(svg.find("<title>a &lt;test&gt; &amp; more</title>"), std::string::npos);
    // Columns 3 to 5 begin at (3 - 1) * 9 = 18, then 27 and 36; the baseline of row 2 is 16 + 12 =
    // 28.
    EXPECT_NE(svg.find("<text x=\"18 27 36\" y=\"28\" fill=\"#AAAAAA\">&lt;&amp;&gt;</text>"),
              std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"64\" width=\"9\" height=\"16\" fill=\"#AA0000\"/>"),
              std::string::npos);
    // The cursor stands after the A: an underline at the foot of its cell.
    EXPECT_NE(svg.find("<rect x=\"9\" y=\"78\" width=\"9\" height=\"2\" fill=\"#AAAAAA\"/>"),
              std::string::npos);
    // The closing tag and its line break are 7 characters.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(ScreenPictureSvg, BlinkingTextBlinksAndFrameGlyphsAreStrokesThatMeetTheirNeighbours) {
    // Column 4 begins at x = 27, so its two lines stand at 29.5 and 33.5. The corner's row begins
    // at y = 16, where the vertical ends, and its turns lie at 16 + 10.5 = 26.5 and 16 + 6.5 =
    // 22.5. Both glyphs have the same colour and therefore share one path.
    const std::string svg = to_svg(picture_after("\x1b[5mon\x1b[0m \xe2\x95\x91\x1b[2;4H\xe2\x95\x9d"), "t");
    EXPECT_NE(svg.find("<text x=\"0 9\" y=\"12\" fill=\"#AAAAAA\"><animate attributeName=\"opacity\""),
              std::string::npos);
    // The animation has to stand inside the text element, ahead of the characters, to act on that
    // run alone.
    EXPECT_NE(svg.find("repeatCount=\"indefinite\"/>on</text>"), std::string::npos);
    // The vertical in column 4 of row 1, then the corner under it: the same
    // two lines, 4 pixels apart, down to the corner's turn to the left.
    EXPECT_NE(svg.find("<path d=\"M29.5 0L29.5 8L29.5 16M33.5 0L33.5 8L33.5 16"
                       "M33.5 16L33.5 26.5L27 26.5M29.5 16L29.5 22.5L27 22.5\" fill=\"none\" "
                       "stroke=\"#AAAAAA\" stroke-width=\"1\"/>"),
              std::string::npos)
        << svg;
}

}  // namespace
}  // namespace quarre::screenshot
