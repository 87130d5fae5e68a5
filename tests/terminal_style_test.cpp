/*
 * Checks how a terminal's colours and glyphs are chosen from plain strings: the terminal type and
 * two colour variables give a ColourMode, a character set or locale name gives a GlyphMode. The
 * values are passed as arguments, so the tests need not change the environment. The last test also
 * looks at the process's own locale, which the lookup has to leave alone.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/posix/terminal_detection.h"

namespace quarre::posix {
namespace {

using namespace quarre::vt;  // the VT pieces this back end draws and reads with

// The rows that set several values fix which one wins: a non-empty NO_COLOR beats "truecolor", and
// so does the terminal type "dumb". An unrecognised COLORTERM such as "yes" leaves xterm at
// Ansi16.
TEST(TerminalStyle, ColourModeFromTheEnvironment) {
    struct Case {
        const char* term;
        const char* colorterm;
        const char* no_color;
        ColourMode mode;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, ColourMode::Ansi16},
        {"xterm", "", nullptr, ColourMode::Ansi16},
        {"screen", nullptr, "", ColourMode::Ansi16},  // NO_COLOR set but empty
        {"linux", nullptr, nullptr, ColourMode::Ansi16},
        {"xterm-256color", "truecolor", nullptr, ColourMode::TrueColour},
        {"tmux-256color", "24bit", nullptr, ColourMode::TrueColour},
        {"xterm", "yes", nullptr, ColourMode::Ansi16},
        {"xterm-256color", "truecolor", "1", ColourMode::Monochrome},
        {"xterm", nullptr, "1", ColourMode::Monochrome},
        {"dumb", nullptr, nullptr, ColourMode::Monochrome},
        {"dumb", "truecolor", nullptr, ColourMode::Monochrome},
        {"vt100", nullptr, nullptr, ColourMode::Monochrome},
        {"vt220", nullptr, nullptr, ColourMode::Monochrome},
        {"vt100-color", nullptr, nullptr, ColourMode::Ansi16},
        {"xterm-mono", nullptr, nullptr, ColourMode::Monochrome},
        {"ansi-m", nullptr, nullptr, ColourMode::Monochrome},
        {"", nullptr, nullptr, ColourMode::Monochrome},
        {nullptr, nullptr, nullptr, ColourMode::Monochrome},
    };
    for (const Case& c : cases) {
        // Null is printed as "(unset)" to keep it apart from an empty string, which can give
        // another result.
        EXPECT_EQ(colour_mode_for(c.term, c.colorterm, c.no_color), c.mode)
            << (c.term ? c.term : "(unset)") << " / " << (c.colorterm ? c.colorterm : "(unset)") << " / "
            << (c.no_color ? c.no_color : "(unset)");
    }
}

TEST(TerminalStyle, GlyphModeFromTheCharacterSet) {
    EXPECT_EQ(glyph_mode_for("UTF-8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for("utf8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for("ANSI_X3.4-1968"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for("ISO-8859-1"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for(""), GlyphMode::Ascii);

    // The character set stands after the dot and before any '@': "de_DE.UTF-8@euro" is Unicode,
    // while "de_DE@euro" names none and falls to Ascii.
    EXPECT_EQ(glyph_mode_for_locale_name("en_GB.UTF-8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for_locale_name("C.utf8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for_locale_name("de_DE.UTF-8@euro"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for_locale_name("de_DE@euro"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for_locale_name("POSIX"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for_locale_name("fr_FR.ISO-8859-1"), GlyphMode::Ascii);
}

TEST(TerminalStyle, GlyphModeOfTheEnvironmentsLocale) {
    EXPECT_EQ(glyph_mode_of_locale(""), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_of_locale("C"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_of_locale("POSIX"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_of_locale("en_GB.UTF-8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_of_locale("xx_NOWHERE"), GlyphMode::Ascii);  // not installed: the C locale
    // With a null name setlocale only asks, so this fails if a lookup above left another LC_CTYPE
    // behind.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");             // the program's own stays
}

}  // namespace
}  // namespace quarre::posix
