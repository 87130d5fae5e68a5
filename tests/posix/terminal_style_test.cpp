// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "platform/posix/terminal_detection.h"

namespace quarre::posix {
namespace {

using namespace quarre::shared;  // the pieces every back end draws and reads with
using namespace quarre::vt;      // the VT pieces this back end draws and reads with

// Adding a null pointer to a std::string is undefined behaviour, so an unset variable has to
// become text first. A variable that is set but empty still prints as nothing, which keeps the two
// cases apart in a failure message.
const char* shown(const char* value) { return value == nullptr ? "(unset)" : value; }

std::string describe(const TerminalEnvironment& environment) {
    // Starting from a std::string makes the + signs join text; two const char* operands could not
    // be added.
    return std::string("TERM ") + shown(environment.term) + ", COLORTERM " + shown(environment.colorterm) +
           ", NO_COLOR " + shown(environment.no_color) + ", TMUX " + shown(environment.tmux) + ", STY " +
           shown(environment.sty);
}

// Keeps apart three states that the tests treat differently: no entry at all, an entry whose
// colour count is not known, and an entry with a number, where -1 is printed as it stands.
std::string describe(const std::optional<TerminfoEntry>& entry) {
    if (!entry) return "no entry";
    return std::string(entry->back_colour_erase ? "bce" : "no bce") + ", colors " +
           (entry->colours ? std::to_string(*entry->colours) : "not known");
}

// The rows pin the order of the rules when there is no entry. A NO_COLOR of "1" wins over
// COLORTERM, and "dumb" stays Monochrome even with "truecolor". For a TERM with colour,
// "truecolor" and "24bit" raise the mode to TrueColour, while "yes" leaves it at Ansi16. The name
// rule must also tell vt100-color from vt100.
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
        // Without a terminfo entry, as these all are here.
        const TerminalEnvironment environment{
            .term = c.term, .colorterm = c.colorterm, .no_color = c.no_color};
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the rows have no
        // names, so the message identifies one by its variables.
        EXPECT_EQ(colour_mode_for(environment, std::nullopt), c.mode) << describe(environment);
    }
}

// An entry's `colors` decides over the name; NO_COLOR over both; GNU screen
// anywhere in the chain drops the COLORTERM it passes in from outside.
TEST(TerminalStyle, ColourModeFromTheEntryAndTheMultiplexer) {
    // Eight is the smallest count in the table that gives colour and seven the largest that gives
    // none, so the two together fix the threshold.
    const TerminfoEntry eight{.colours = 8};
    // A count of 256 gives only Ansi16 by itself; TrueColour needs COLORTERM as well.
    const TerminfoEntry many{.back_colour_erase = true, .colours = 256};
    // -1 is a definite "no colours", not a missing answer: with it xterm is Monochrome even when
    // COLORTERM says truecolor.
    const TerminfoEntry none{.colours = -1};
    const TerminfoEntry seven{.colours = 7};
    // Unlike -1, an unknown count hands the decision back to the name, so with this entry vt100 is
    // Monochrome and xterm is Ansi16.
    const TerminfoEntry unknown{};  // its numbers were cut short
    struct Case {
        TerminalEnvironment environment;
        // std::nullopt means that no entry was found. It differs from `unknown`, an entry that was
        // read but gives no count, though both end at the name rule.
        std::optional<TerminfoEntry> entry;
        ColourMode mode;
    } cases[] = {
        // xterm-r6 and a user's own entry without colours.
        {{.term = "xterm-r6"}, none, ColourMode::Monochrome},
        {{.term = "quarre-plain"}, none, ColourMode::Monochrome},
        {{.term = "xterm", .colorterm = "truecolor"}, none, ColourMode::Monochrome},
        {{.term = "xterm"}, seven, ColourMode::Monochrome},
        {{.term = "xterm"}, TerminfoEntry{.colours = 0}, ColourMode::Monochrome},
        // A vt100 entry with colours, and more colours than eight.
        {{.term = "vt100"}, eight, ColourMode::Ansi16},
        {{.term = "dumb"}, eight, ColourMode::Ansi16},
        {{.term = "xterm-256color"}, many, ColourMode::Ansi16},
        {{.term = "xterm-256color", .colorterm = "truecolor"}, many, ColourMode::TrueColour},
        {{.term = "vt100", .colorterm = "24bit"}, eight, ColourMode::TrueColour},
        // An entry that does not say: the name rule.
        {{.term = "vt100"}, unknown, ColourMode::Monochrome},
        {{.term = "xterm"}, unknown, ColourMode::Ansi16},
        {{.term = "xterm", .no_color = "1"}, many, ColourMode::Monochrome},
        {{.term = "vt100", .no_color = "1"}, eight, ColourMode::Monochrome},
        {{.term = "vt100", .no_color = ""}, eight, ColourMode::Ansi16},
        // GNU screen anywhere in the chain (STY set), whatever TERM it was
        // given: its own, one a .screenrc chose, tmux's inside it, or an
        // outer terminal's name.
        {{.term = "screen", .colorterm = "truecolor", .sty = "1234.pts-0.host"}, eight, ColourMode::Ansi16},
        {{.term = "screen.xterm-256color", .colorterm = "truecolor", .sty = "1234.pts-0.host"},
         many,
         ColourMode::Ansi16},
        {{.term = "screen", .colorterm = "24bit", .sty = "1234.pts-0.host"},
         std::nullopt,
         ColourMode::Ansi16},
        {{.term = "screen-256color", .colorterm = "truecolor", .sty = "1234.pts-0.host"},
         many,
         ColourMode::Ansi16},
        {{.term = "screen-16color", .colorterm = "24bit", .sty = "1234.pts-0.host"},
         eight,
         ColourMode::Ansi16},
        {{.term = "screen-bce", .colorterm = "truecolor", .sty = "1234.pts-0.host"},
         std::nullopt,
         ColourMode::Ansi16},
        {{.term = "tmux-256color",
          .colorterm = "truecolor",
          .tmux = "/tmp/tmux-0/default,1,0",
          .sty = "1234.pts-0.host"},
         many,
         ColourMode::Ansi16},
        {{.term = "tmux-256color", .colorterm = "truecolor", .sty = "1234.pts-0.host"},
         many,
         ColourMode::Ansi16},
        {{.term = "xterm-256color", .colorterm = "truecolor", .sty = "1234.pts-0.host"},
         many,
         ColourMode::Ansi16},
        {{.term = "screenplay", .colorterm = "truecolor", .sty = "1234.pts-0.host"},
         eight,
         ColourMode::Ansi16},
        {{.term = "screen",
          .colorterm = "truecolor",
          .tmux = "/tmp/tmux-0/default,1,0",
          .sty = "1234.pts-0.host"},
         eight,
         ColourMode::Ansi16},
        {{.term = "screen", .colorterm = "truecolor", .no_color = "1", .sty = "1234.pts-0.host"},
         eight,
         ColourMode::Monochrome},
        {{.term = "screen-256color", .sty = "1234.pts-0.host"}, many, ColourMode::Ansi16},
        // No GNU screen: tmux alone (its TERM may be "screen" too), screen's
        // TERM without its STY, an empty STY.
        {{.term = "screen", .colorterm = "truecolor", .tmux = "/tmp/tmux-0/default,1,0"},
         eight,
         ColourMode::TrueColour},
        {{.term = "tmux-256color", .colorterm = "truecolor", .tmux = "/tmp/tmux-0/default,1,0"},
         many,
         ColourMode::TrueColour},
        {{.term = "screen-256color", .colorterm = "truecolor"}, many, ColourMode::TrueColour},
        {{.term = "screen", .colorterm = "truecolor", .sty = ""}, eight, ColourMode::TrueColour},
    };
    // Two rows show what STY changes. TERM "screen", COLORTERM "truecolor" and eight colours give
    // TrueColour; with STY set as well, COLORTERM is dropped and the eight colours leave Ansi16.
    // Setting NO_COLOR to "1" on top of that gives Monochrome.
    for (const Case& c : cases)
        EXPECT_EQ(colour_mode_for(c.environment, c.entry), c.mode)
            << describe(c.environment) << "; " << describe(c.entry);
}

// The cheap erase only where it is certain: the entry has bce, or tmux is the
// multiplexer nearest the program.
TEST(TerminalStyle, ErasesInTheCurrentColourOnlyWhereCertain) {
    // This entry and `plain` differ in the flag alone, so where the variables are the same a
    // different result can only come from bce.
    const TerminfoEntry bce{.back_colour_erase = true, .colours = 8};
    const TerminfoEntry plain{.colours = 8};
    constexpr const char* kTmux = "/tmp/tmux-1000/default,4242,0";
    constexpr const char* kSty = "1234.pts-0.host";
    struct Case {
        TerminalEnvironment environment;
        std::optional<TerminfoEntry> entry;
        // False also covers doubt: without an entry and without tmux the expected answer is false,
        // since an erase that leaves the wrong background is worse than a slower one.
        bool erases;
    } cases[] = {
        {{.term = "xterm-256color"}, bce, true},
        {{.term = "quarre-plain"}, plain, false},
        {{.term = "quarre-none"}, std::nullopt, false},  // in doubt
        {{}, std::nullopt, false},
        {{.term = "tmux-256color", .tmux = kTmux}, plain, true},
        {{.term = "screen", .tmux = kTmux}, plain, true},  // tmux's default TERM
        {{.term = "xterm", .tmux = kTmux}, std::nullopt, true},
        {{.term = "screen", .tmux = ""}, plain, false},
        // GNU screen inside tmux keeps TMUX; tmux inside GNU screen keeps STY.
        {{.term = "screen", .tmux = kTmux, .sty = kSty}, plain, false},
        {{.term = "screen.xterm-256color", .tmux = kTmux, .sty = kSty}, plain, false},
        {{.term = "screen-256color", .tmux = kTmux, .sty = kSty}, plain, false},
        {{.term = "tmux", .tmux = kTmux, .sty = kSty}, plain, true},
        {{.term = "tmux-256color", .tmux = kTmux, .sty = kSty}, plain, true},
        {{.term = "tmuxed", .tmux = kTmux, .sty = kSty}, plain, false},
        {{.term = "screen", .sty = kSty}, plain, false},
        {{.term = "screen", .tmux = kTmux, .sty = kSty}, bce, true},  // the entry says so
    };
    // With both TMUX and STY set, the variables cannot tell which multiplexer is the inner one, so
    // TERM decides. "tmux" and "tmux-256color" give true, the screen names give false, and
    // "tmuxed" gives false, so a bare prefix match on "tmux" would fail here. A bce entry settles
    // the matter before any of this.
    for (const Case& c : cases)
        EXPECT_EQ(erases_in_current_colour(c.environment, c.entry), c.erases)
            << describe(c.environment) << "; " << describe(c.entry);
}

// Only TMUX and STY count as evidence. TERM may be inherited or chosen by the user, so a screen or
// tmux name alone must not give true, and a plain "xterm" must not hide a multiplexer.
TEST(TerminalStyle, InsideAMultiplexerWhereTmuxOrGnuScreenSaySo) {
    EXPECT_FALSE(inside_multiplexer({.term = "screen"}));
    EXPECT_FALSE(inside_multiplexer({.term = "tmux-256color", .tmux = "", .sty = ""}));
    // Either variable is enough by itself; this line and the next set one each.
    EXPECT_TRUE(inside_multiplexer({.term = "xterm", .tmux = "/tmp/tmux-0/default,1,0"}));
    EXPECT_TRUE(inside_multiplexer({.term = "xterm", .sty = "1234.pts-0.host"}));
}

TEST(TerminalStyle, GlyphModeFromTheCharacterSet) {
    // Both spellings are in use for the same character set, so the comparison has to allow for
    // letter case and the missing hyphen.
    EXPECT_EQ(glyph_mode_for("UTF-8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for("utf8"), GlyphMode::Unicode);
    // This is the name glibc reports for plain ASCII, the character set of the C locale.
    EXPECT_EQ(glyph_mode_for("ANSI_X3.4-1968"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for("ISO-8859-1"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for(""), GlyphMode::Ascii);

    // Here the character set has to be cut out of a locale name: it follows the dot and ends at an
    // @ modifier, if there is one. "de_DE.UTF-8@euro" therefore gives UTF-8, while "de_DE@euro"
    // names no character set and falls to Ascii.
    EXPECT_EQ(glyph_mode_for_locale_name("en_GB.UTF-8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for_locale_name("C.utf8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for_locale_name("de_DE.UTF-8@euro"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_for_locale_name("de_DE@euro"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for_locale_name("POSIX"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_for_locale_name("fr_FR.ISO-8859-1"), GlyphMode::Ascii);
}

// Works on locale names as the environment would give them, and checks at the end that asking has
// no lasting effect on the process.
TEST(TerminalStyle, GlyphModeOfTheEnvironmentsLocale) {
    EXPECT_EQ(glyph_mode_of_locale(""), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_of_locale("C"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_of_locale("POSIX"), GlyphMode::Ascii);
    EXPECT_EQ(glyph_mode_of_locale("en_GB.UTF-8"), GlyphMode::Unicode);
    EXPECT_EQ(glyph_mode_of_locale("xx_NOWHERE"), GlyphMode::Ascii);  // not installed: the C locale
    // A null second argument queries the locale without changing it. A C or C++ program starts in
    // the "C" locale, so a different name here would mean that one of the calls above had switched
    // the process over and not switched it back. The check has to come last to cover them all.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");             // the program's own stays
}

}  // namespace
}  // namespace quarre::posix
