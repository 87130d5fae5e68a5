// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Terminals told apart by their terminfo entries and their multiplexers.
// Those that erase in their default colours rather than the current ones (no
// terminfo bce, as GNU screen's entries say of it): every cell must show its
// own colours all the same, so the frames paint what an erase would leave in
// the default colours. And the colours an entry says the terminal has. The
// entries are compiled with tic into a scratch TERMINFO directory: the tests
// depend on no installed entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "quarre_program.h"
#include "required_tool.h"
#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEntries =
    "quarre-plain|erases in its default colours,\n"
    "\tam, colors#8, pairs#64, cup=\\E[%i%p1%d;%p2%dH,\n"
    // More than 32767 colour pairs need the entry format with 32-bit numbers.
    "quarre-wide|erases in its default colours; numbers of 32 bits,\n"
    "\tam, colors#8, pairs#65536, cup=\\E[%i%p1%d;%p2%dH,\n"
    "quarre-bce|erases in the current colour,\n"
    "\tam, bce, colors#8, pairs#64, cup=\\E[%i%p1%d;%p2%dH,\n"
    // The multiplexers' own entries have no bce.
    "screen|GNU screen as the tests have it,\n"
    "\tam, colors#8, pairs#64, cup=\\E[%i%p1%d;%p2%dH,\n"
    "tmux-256color|tmux as the tests have it,\n"
    "\tam, colors#256, pairs#32767, cup=\\E[%i%p1%d;%p2%dH,\n"
    // A user's own entries: one without colours, and a vt100 with them.
    "quarre-paper|shows no colour,\n"
    "\tam, cup=\\E[%i%p1%d;%p2%dH,\n"
    "vt100|a vt100 that shows colours,\n"
    "\tam, colors#8, pairs#64, cup=\\E[%i%p1%d;%p2%dH,\n";

constexpr std::string_view kInsideTmux = "TMUX=/tmp/tmux-0/default,4242,0";
constexpr std::string_view kInsideScreen = "STY=4242.pts-0.host";

constexpr int kLegacyFormat = 0432;
constexpr int kWideFormat = 01036;
constexpr int kNoEntry = -1;

// The entries above, compiled into a directory of their own.
class CompiledEntries {
public:
    CompiledEntries() {
        const fs::path source = directory_.path() / "entries.src";
        std::ofstream(source) << kEntries;
        const std::string command =
            "tic -o '" + path() + "' '" + source.string() + "' >'" + path() + "/tic.out' 2>&1";
        status_ = std::system(command.c_str());
    }
    std::string path() const { return directory_.path().string(); }
    bool compiled() const { return status_ == 0; }
    // The magic number of the entry of `term`, which says its format; -1 when
    // there is none.
    int format_of(const std::string& term) const {
        std::ifstream entry(directory_.path() / term.substr(0, 1) / term, std::ios::binary);
        const int low = entry.get();
        const int high = entry.get();
        return entry ? low | (high << 8) : -1;
    }

private:
    TempDirectory directory_;
    int status_ = -1;
};

struct EraseCase {
    std::string_view name;
    std::string term;
    std::vector<std::string> environment;  // beside TERMINFO
    int format;
    bool relies_on_erase;  // the cheap way: the screen cleared in colour
};

void PrintTo(const EraseCase& erase, std::ostream* out) { *out << erase.name; }

class EraseColour : public testing::TestWithParam<EraseCase> {};

// What the screen would look like on a terminal that erases in its default
// colours, against what the program meant it to look like: the cells where
// an erase was left to paint a colour.
std::string cells_left_to_an_erase(const TerminalSession& session) {
    TerminalScreen as_meant(session.screen().size());
    as_meant.feed(session.output());
    TerminalScreen default_erase(session.screen().size());
    default_erase.feed(erasing_in_default_colours(session.output()));
    return look_differences(as_meant, default_erase);
}

TEST_P(EraseColour, EveryCellShowsItsOwnColours) {
    const EraseCase& erase = GetParam();
    QUARRE_REQUIRE_TOOL("tic");
    const CompiledEntries entries;
    ASSERT_TRUE(entries.compiled()) << "tic failed: " << file_contents(entries.path() + "/tic.out");
    ASSERT_EQ(entries.format_of(erase.term), erase.format);

    SessionOptions options = quarre_setup();
    options.term = erase.term;
    options.environment = erase.environment;
    options.environment.push_back("TERMINFO=" + entries.path());
    TerminalSession session(options);
    auto expect_painted = [&](std::string_view where) {
        const std::string left = cells_left_to_an_erase(session);
        if (erase.relies_on_erase) {
            EXPECT_NE(left, "") << where << ": the screen was not cleared in colour";
        } else {
            EXPECT_EQ(left, "") << where << ":\n" << session.describe();
        }
    };

    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    expect_painted("the colour question");
    session.send(keys::kEnter);
    ASSERT_TRUE(session.wait_for_text_at(17, 6, kPortPrompt)) << session.describe();
    expect_painted("the panel in colour");
    session.send(std::string(8, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), picture(kEmptyScreen, {{2, 1, kBanner}}));
    expect_painted("the banner");
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), kDefaultFile);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, EraseColour,
    testing::Values(
        EraseCase{"without bce, entry with 16-bit numbers", "quarre-plain", {}, kLegacyFormat, false},
        EraseCase{"without bce, entry with 32-bit numbers", "quarre-wide", {}, kWideFormat, false},
        EraseCase{
            "without bce but inside tmux", "quarre-plain", {std::string(kInsideTmux)}, kLegacyFormat, true},
        EraseCase{"with bce", "quarre-bce", {}, kLegacyFormat, true},
        // When in doubt every cell is written.
        EraseCase{"without an entry", "quarre-nowhere", {}, kNoEntry, false},
        // GNU screen started inside tmux inherits TMUX.
        EraseCase{"GNU screen inside tmux",
                  "screen",
                  {std::string(kInsideTmux), std::string(kInsideScreen)},
                  kLegacyFormat,
                  false},
        EraseCase{"tmux inside GNU screen",
                  "tmux-256color",
                  {std::string(kInsideTmux), std::string(kInsideScreen)},
                  kLegacyFormat,
                  true},
        EraseCase{"GNU screen", "screen", {std::string(kInsideScreen)}, kLegacyFormat, false}),
    named_by(&EraseCase::name));

enum class Shown : std::uint8_t { Monochrome, Ansi16, TrueColour };

struct ColoursCase {
    std::string_view name;
    std::string term;
    std::vector<std::string> environment;  // beside TERMINFO
    Shown shown;
};

void PrintTo(const ColoursCase& colours, std::ostream* out) { *out << colours.name; }

class ColoursOfTheTerminal : public testing::TestWithParam<ColoursCase> {};

// The colours the terminal's entry says it has, and 24-bit colour where the
// terminal says it shows it and no GNU screen stands in between: the title,
// bright white, as a monochrome display shows it, as SGR 97 or as its RGB.
TEST_P(ColoursOfTheTerminal, AreTheOnesItShows) {
    const ColoursCase& colours = GetParam();
    const CompiledEntries entries;
    ASSERT_TRUE(entries.compiled()) << "tic failed: " << file_contents(entries.path() + "/tic.out");
    SessionOptions options = quarre_setup();
    options.term = colours.term;
    options.environment = colours.environment;
    options.environment.push_back("TERMINFO=" + entries.path());
    TerminalSession session(options);

    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    const TerminalCell title = session.screen().cell(7, 29);
    const bool any_rgb = session.output().find("38;2;") != std::string::npos;
    switch (colours.shown) {
        case Shown::Monochrome:
            EXPECT_EQ(title.foreground, Colour::default_colour());
            EXPECT_TRUE(title.bold);
            for (int parameter : sgr_parameters(session.output()))
                EXPECT_FALSE((parameter >= 30 && parameter <= 49) || (parameter >= 90 && parameter <= 107))
                    << "colour SGR " << parameter;
            break;
        case Shown::Ansi16:
            EXPECT_EQ(title.foreground, pc_colour(15));
            EXPECT_FALSE(any_rgb) << visible_bytes(session.output());
            break;
        case Shown::TrueColour:
            EXPECT_EQ(title.foreground, Colour::rgb_value(kPcPalette[15]));
            break;
    }
    session.send(std::string(9, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ColoursOfTheTerminal,
    testing::Values(ColoursCase{"an entry without colours", "quarre-paper", {}, Shown::Monochrome},
                    ColoursCase{"an entry without colours, COLORTERM set",
                                "quarre-paper",
                                {"COLORTERM=truecolor"},
                                Shown::Monochrome},
                    ColoursCase{"a vt100 entry with colours", "vt100", {}, Shown::Ansi16},
                    ColoursCase{
                        "an entry with colours, NO_COLOR set", "vt100", {"NO_COLOR=1"}, Shown::Monochrome},
                    ColoursCase{"an entry with colours, COLORTERM set",
                                "quarre-plain",
                                {"COLORTERM=truecolor"},
                                Shown::TrueColour},
                    // GNU screen passes its outer terminal's COLORTERM in, and
                    // a tmux inside it shows no more colours than screen.
                    ColoursCase{"GNU screen, COLORTERM set",
                                "screen",
                                {std::string(kInsideScreen), "COLORTERM=truecolor"},
                                Shown::Ansi16},
                    ColoursCase{"tmux inside GNU screen, COLORTERM set",
                                "tmux-256color",
                                {std::string(kInsideTmux), std::string(kInsideScreen), "COLORTERM=truecolor"},
                                Shown::Ansi16}),
    named_by(&ColoursCase::name));

}  // namespace
}  // namespace quarre::e2e
