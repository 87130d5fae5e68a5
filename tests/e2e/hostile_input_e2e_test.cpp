// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-setup against what a terminal, a keyboard and a shell can throw at
// it: a huge paste, bytes it cannot show, floods of escape sequences, a
// window resized over and over or too small, locales without UTF-8,
// terminals without colour, and standard input or output that is no terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "quarre_program.h"
#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const Question& kPort = kSetupQuestions[0];
constexpr const Question& kName = kSetupQuestions[7];

// The file that the colour answer "n", `port` and seven empty answers give.
std::string file_with_port(std::string_view port) {
    return "N\r\n" + std::string(port) + "\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n";
}

// Brings the run to the serial-port question in the monochrome scheme.
bool at_port_question(TerminalSession& session) {
    if (!at_colour_question(session)) return false;
    session.send("n\r");
    return wait_for_screen(session, question_screen(kPort, ""), cursor_after(kPort, 0));
}

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST(Paste, TenThousandCharactersAtOneQuestionKeepTheFirst255) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send("n" + std::string(8, '\r'));
    ASSERT_TRUE(wait_for_screen(session, question_screen(kName, ""), cursor_after(kName, 0)))
        << session.describe();

    std::string paste;
    for (int i = 0; i < 10'000; ++i) paste += static_cast<char>('a' + i % 26);
    session.send(paste);
    // Wrapped over four rows, the frames on them overwritten; nothing after the 255th.
    ASSERT_TRUE(
        wait_for_screen(session, question_screen(kName, paste.substr(0, 255)), cursor_after(kName, 255)))
        << session.describe();
    session.send(keys::kEnter);
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    const std::string file = file_contents(session.directory() / "QUARRE.CFG");
    const std::string name_line = upper_case(paste.substr(0, 255)) + "\r\n";
    ASSERT_GE(file.size(), name_line.size());
    EXPECT_EQ(file.substr(file.size() - name_line.size()), name_line);
    EXPECT_EQ(file.substr(0, file.size() - name_line.size()),
              "N\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\n");
}

// Bytes 128-255 are dropped one by one, so UTF-8 text of any script types nothing.
TEST(Typing, BytesAbove127AndUtf8TextAreDropped) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_port_question(session)) << session.describe();
    std::string high_bytes;
    for (int byte = 128; byte <= 255; ++byte) high_bytes += static_cast<char>(byte);
    session.send("c" + high_bytes + "o" + "\u00e9\u00fc\u00df\u6f22\u5b57\u0416\U0001F642" + "m2");
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, "com2"), cursor_after(kPort, 4)))
        << session.describe();
    session.send(std::string(8, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), file_with_port("COM2"));
}

// Keys without a character, as terminals send them: none may show or edit.
std::string escape_flood() {
    constexpr std::string_view kSequences[] = {
        "\x1b[A",
        "\x1b[B",
        "\x1b[C",
        "\x1bOA",
        "\x1bOB",
        "\x1bOC",
        "\x1b[H",
        "\x1b[F",
        "\x1b[1~",
        "\x1b[2~",
        "\x1b[3~",
        "\x1b[4~",
        "\x1b[5~",
        "\x1b[6~",
        "\x1bOP",
        "\x1bOQ",
        "\x1bOR",
        "\x1bOS",
        "\x1b[15~",
        "\x1b[17~",
        "\x1b[18~",
        "\x1b[19~",
        "\x1b[20~",
        "\x1b[21~",
        "\x1b[23~",
        "\x1b[24~",
        "\x1b[1;5D",
        "\x1b[1;2C",
        "\x1b[1;3A",
        "\x1b[3;5~",
        "\x1b[[A",
        "\x1b[[E",
        "\x1b[<0;10;5M",
        "\x1b[<0;10;5m",
        "\x1b[<64;1;1M",
        "\x1b[I",
        "\x1b[O",
        "\x1b[200~",
        "\x1b[201~",
        "\x1b"
        "a",
        "\x1b"
        "x",
        "\x1b"
        "1",
        "\x1bO2P",
        "\x1b[?1;2c",
        "\x1b[12;40R",
    };
    // Cut short by the ESC that follows it.
    constexpr std::string_view kUnfinished = "\x1b[1;5";
    std::string flood;
    for (int round = 0; round < 100; ++round) {
        flood += kUnfinished;
        for (std::string_view sequence : kSequences) flood += sequence;
    }
    return flood;
}

TEST(Typing, AFloodOfEscapeSequencesLeavesNoTrace) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_port_question(session)) << session.describe();
    const std::string flood = escape_flood();
    session.send("co" + flood + "m2");
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, "com2"), cursor_after(kPort, 4)))
        << session.describe();
    // An unfinished ESC at the end of the flood is the Esc key once its wait
    // is over: the line is erased.
    session.send(flood + "\x1b");
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, ""), cursor_after(kPort, 0)))
        << session.describe();
    session.send("com3" + std::string(8, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), file_with_port("COM3"));
    EXPECT_EQ(session.screen().bells(), 0);  // dropped without a sound
}

struct EscCase {
    std::string_view name;
    std::vector<std::string> environment;
    std::string keys;  // after "com", in one write
    std::string echo;  // the answer then, as typed
};

void PrintTo(const EscCase& esc, std::ostream* out) { *out << esc.name; }

class EscAndTheNextKey : public testing::TestWithParam<EscCase> {};

// tmux and GNU screen hold an Esc and send it in one write with the key that
// follows: there it is Esc (the answer erased) and then that key. Elsewhere
// ESC and a key at once are an Alt combination, dropped.
TEST_P(EscAndTheNextKey, AtOnceInOneWrite) {
    SessionOptions options = quarre_setup();
    options.environment = GetParam().environment;
    TerminalSession session(options);
    ASSERT_TRUE(at_port_question(session)) << session.describe();
    session.send("com");
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, "com"), cursor_after(kPort, 3)))
        << session.describe();
    const std::string& echo = GetParam().echo;
    session.send(GetParam().keys);
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, echo), cursor_after(kPort, echo.size())))
        << session.describe();
    session.send(std::string(8, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), file_with_port(upper_case(echo)));
}

INSTANTIATE_TEST_SUITE_P(
    Multiplexers, EscAndTheNextKey,
    testing::Values(EscCase{"InsideTmux",
                            {"TMUX=/tmp/tmux-0/default,4242,0"},
                            "\x1b"
                            "3",
                            "3"},
                    EscCase{"InsideGnuScreen",
                            {"STY=4242.pts-0.host"},
                            "\x1b"
                            "3",
                            "3"},
                    EscCase{"Outside",
                            {},
                            "\x1b"
                            "3",
                            "com"},
                    EscCase{"LeftArrowInsideTmux", {"TMUX=/tmp/tmux-0/default,4242,0"}, "\x1b[D3", "co3"},
                    EscCase{"Ss3LeftArrowInsideTmux", {"TMUX=/tmp/tmux-0/default,4242,0"}, "\x1bOD3", "co3"},
                    EscCase{"EscOAndALetterInsideGnuScreen", {"STY=4242.pts-0.host"}, "\x1bOd", "Od"},
                    EscCase{"EscOAndALetterOutside", {}, "\x1bOd", "com"}),
    named_by(&EscCase::name));

TEST(Window, FiftyResizesInARowEndWithTheRightFrame) {
    TerminalSession session(quarre_setup());
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send("y\r");
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, ""))) << session.describe();
    session.send("com2");
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, "com2"), cursor_after(kPort, 4)))
        << session.describe();

    constexpr TerminalSize kSizes[] = {{24, 80}, {40, 120}, {12, 40}, {25, 79}, {60, 200}, {25, 81}, {1, 1}};
    for (int resize = 0; resize < 49; ++resize) session.resize(kSizes[resize % std::size(kSizes)]);
    session.resize({25, 80});
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, "com2"), cursor_after(kPort, 4)))
        << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(screen.cell(7, 29).foreground, pc_colour(11)) << "title";
    EXPECT_EQ(screen.cell(5, 7).foreground, pc_colour(6)) << "frame";
    EXPECT_EQ(foreground_faults(screen, 17, 6, static_cast<int>(kPortPrompt.size()) + 4, pc_colour(3)), "");
    EXPECT_EQ(screen.cell(1, 1).background, pc_colour(0));

    // A frame painted for a larger window may arrive after the window shrank
    // and scroll it; once the size stands still, nothing scrolls any more.
    const int scrolled = screen.scrolled_rows();

    session.send(std::string(8, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(session.settings_now(), session.settings_before());
    EXPECT_EQ(output_restoration_faults(session.output()), "");
    EXPECT_TRUE(screen.cursor().visible);
    EXPECT_EQ(screen.scrolled_rows(), scrolled);
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"),
              "Y\r\nCOM2\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n");
}

// Too small for the panel: only the size notice shows while the dialogue
// goes on unseen beneath it; the last screen is the model's, cut to fit.
TEST(Window, ATerminalOf40x12ShowsOnlyTheSizeNoticeUntilTheEnd) {
    TerminalSession session(quarre_setup({}, {12, 40}));
    std::string notice_only = "quarre-setup needs 80x25, has 40x12\n";
    for (int row = 2; row <= 12; ++row) notice_only += '\n';
    ASSERT_TRUE(session.wait_until([&] { return session.screen().dump() == notice_only; }))
        << session.describe();
    session.send("n" + std::string(9, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    std::string banner_cut = "\n" + std::string(kBanner.substr(0, 40)) + "\n";
    for (int row = 3; row <= 12; ++row) banner_cut += '\n';
    EXPECT_EQ(session.screen().dump(), banner_cut);
    EXPECT_EQ(session.screen().cursor(), (CursorState{3, 1, true}));
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), file_with_port("COM1"));
}

struct LocaleCase {
    std::string_view name;
    std::string locale;                    // LANG and LC_ALL both; empty: neither
    std::vector<std::string> environment;  // further locale variables
    bool ascii;
};

void PrintTo(const LocaleCase& locale, std::ostream* out) { *out << locale.name; }

// The title panel with its box glyphs as + = |.
std::array<std::string, 25> ascii_panel() {
    std::array<std::string, 25> rows;
    for (std::size_t row = 0; row < 25; ++row) {
        std::u32string line = from_utf8(kTitlePanel[row]);
        for (char32_t& c : line) {
            if (c == U'╔' || c == U'╗' || c == U'╚' || c == U'╝') c = U'+';
            if (c == U'═') c = U'=';
            if (c == U'║') c = U'|';
        }
        rows[row] = to_utf8(line);
    }
    return rows;
}

class Locale : public testing::TestWithParam<LocaleCase> {};

// The character set comes from LC_ALL, then LC_CTYPE, then LANG: without
// UTF-8 the frames are drawn in ASCII and no other byte is sent.
TEST_P(Locale, ChoosesTheBoxGlyphs) {
    SessionOptions options = quarre_setup();
    options.locale = GetParam().locale;
    options.environment = GetParam().environment;
    TerminalSession session(options);
    const std::array<std::string, 25> ascii = ascii_panel();
    std::string_view ascii_rows[25];
    for (std::size_t row = 0; row < 25; ++row) ascii_rows[row] = ascii[row];
    const std::string expected = GetParam().ascii ? picture(ascii_rows, {{17, 6, kColourPrompt}})
                                                  : picture(kTitlePanel, {{17, 6, kColourPrompt}});
    ASSERT_TRUE(wait_for_screen(session, expected, cursor_after(kColourQuestion, 0))) << session.describe();
    session.send(std::string(9, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), picture(kEmptyScreen, {{2, 1, kBanner}}));
    const bool all_ascii = std::all_of(session.output().begin(), session.output().end(),
                                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    EXPECT_EQ(all_ascii, GetParam().ascii);
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), kDefaultFile);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, Locale,
    testing::Values(LocaleCase{"LangC", "", {"LANG=C"}, true},
                    LocaleCase{"LcAllCOverUtf8Lang", "", {"LANG=C.UTF-8", "LC_ALL=C"}, true},
                    LocaleCase{"Posix", "POSIX", {}, true}, LocaleCase{"Unset", "", {}, true},
                    LocaleCase{"LcCtypeUtf8OverLangC", "", {"LANG=C", "LC_CTYPE=C.UTF-8"}, false},
                    LocaleCase{"LcAllUtf8", "C.UTF-8", {}, false}),
    named_by(&LocaleCase::name));

struct MonochromeCase {
    std::string_view name;
    std::string term;  // empty: TERM unset
    std::vector<std::string> environment;
};

void PrintTo(const MonochromeCase& monochrome, std::ostream* out) { *out << monochrome.name; }

class Monochrome : public testing::TestWithParam<MonochromeCase> {};

bool is_colour_parameter(int parameter) {
    return (parameter >= 30 && parameter <= 49) || (parameter >= 90 && parameter <= 107);
}

// No colour is sent: bright foregrounds are bold, the error screen's dark on
// light is reverse video, through the colour scheme and the quitting path.
TEST_P(Monochrome, ShowsAttributesInsteadOfColours) {
    SessionOptions options = quarre_setup();
    options.term = GetParam().term;
    options.environment = GetParam().environment;
    TerminalSession session(options);
    const fs::path config = session.directory() / "QUARRE.CFG";
    std::ofstream(config, std::ios::binary) << "OLD\r\n";
    fs::permissions(config, fs::perms::owner_read);  // refused: the error screen

    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_TRUE(screen.cell(7, 29).bold);    // title, 15
    EXPECT_TRUE(screen.cell(8, 32).bold);    // credit, 15
    EXPECT_FALSE(screen.cell(10, 25).bold);  // explanation, 7
    EXPECT_FALSE(screen.cell(17, 6).bold || screen.cell(17, 6).reverse);

    session.send(keys::kEnter);  // colour: the panel again in the colour scheme
    ASSERT_TRUE(wait_for_screen(session, question_screen(kPort, ""))) << session.describe();
    EXPECT_TRUE(screen.cell(7, 29).bold);   // 11
    EXPECT_FALSE(screen.cell(8, 32).bold);  // 3
    EXPECT_FALSE(screen.cell(17, 6).bold);  // 3

    session.send(std::string(8, '\r'));
    ASSERT_EQ(session.wait_exit(), exited_with(1)) << session.describe();
    EXPECT_EQ(screen.text_at(6, 28, 19), "ERROR 75 OCCURRED (") << session.describe();
    EXPECT_TRUE(screen.cell(6, 28).reverse);  // 0 on 7
    EXPECT_TRUE(screen.cell(1, 1).reverse);   // the cleared screen
    EXPECT_EQ(screen.text_at(11, 1, static_cast<int>(kQuitting.size())), kQuitting);
    EXPECT_FALSE(screen.cell(11, 1).reverse);  // 7 on 0
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(screen.cell(row, column).foreground, Colour::default_colour()) << row << "," << column;
            ASSERT_EQ(screen.cell(row, column).background, Colour::default_colour()) << row << "," << column;
        }
    for (int parameter : sgr_parameters(session.output()))
        EXPECT_FALSE(is_colour_parameter(parameter)) << "colour SGR " << parameter;
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_EQ(file_contents(config), "OLD\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Monochrome,
    testing::Values(MonochromeCase{"NoColor", "xterm-256color", {"NO_COLOR=1"}},
                    MonochromeCase{"TermDumb", "dumb", {}}, MonochromeCase{"TermUnset", "", {}},
                    MonochromeCase{"TermVt100", "vt100", {}},
                    // An installed entry without colours, for a name that does not say so.
                    MonochromeCase{"TermXtermR6", "xterm-r6", {}}),
    named_by(&MonochromeCase::name));

// Only a non-empty NO_COLOR asks for monochrome.
TEST(Monochrome, AnEmptyNoColorKeepsTheColours) {
    SessionOptions options = quarre_setup();
    options.environment = {"NO_COLOR="};
    TerminalSession session(options);
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    EXPECT_EQ(session.screen().cell(7, 29).foreground, pc_colour(15));
    EXPECT_FALSE(session.screen().cell(7, 29).bold);
}

struct ClosedInputCase {
    std::string_view name;
    std::string_view redirections;
    std::optional<std::string> piped;
};

void PrintTo(const ClosedInputCase& input, std::ostream* out) { *out << input.name; }

class InputAtItsEnd : public testing::TestWithParam<ClosedInputCase> {};

// Standard input that has ended before the first key is the break key: the
// run stops at the colour question, exit code 0, nothing written.
TEST_P(InputAtItsEnd, EndsTheRunAsTheBreakKeyDoes) {
    TerminalSession session(quarre_setup_in_shell(GetParam().redirections, GetParam().piped));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), question_screen(kColourQuestion, "")) << session.describe();
    EXPECT_EQ(session.screen().cursor(), cursor_after(kColourQuestion, 0));
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputAtItsEnd,
                         testing::Values(ClosedInputCase{"DevNull", "</dev/null", std::nullopt},
                                         ClosedInputCase{"Closed", "<&-", std::nullopt},
                                         ClosedInputCase{"EmptyPipe", "", ""}),
                         named_by(&ClosedInputCase::name));

// A terminal that is gone (its window closed) while the program waits for a
// key, with no SIGHUP for the program: the shell leads the session and
// ignores the hang-up, the only one the kernel sends, and the program is not
// the session's leader. The failed read ends the run as a hang-up: the
// program dies of SIGHUP, which its shell reports as 129, and leaves no file.
struct GoneCase {
    std::string_view name;
    int answers;  // given before the terminal goes
};
void PrintTo(const GoneCase& gone, std::ostream* out) { *out << gone.name; }

class GoneTerminal : public testing::TestWithParam<GoneCase> {};

TEST_P(GoneTerminal, EndsTheRunAsAHangUp) {
    SessionOptions options = quarre_setup();
    options.program = "/bin/sh";
    // Not the last command, so that the shell stays and the program is not its exec.
    options.arguments = {"-c", "trap '' HUP; env --default-signal=HUP \"$0\"; status=$?; exit $status",
                         QUARRE_BINARY};
    TerminalSession session(options);
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    for (int answer = 0; answer < GetParam().answers; ++answer) session.send(keys::kEnter);
    const Question& waiting =
        GetParam().answers == 0 ? kColourQuestion : kSetupQuestions[GetParam().answers - 1];
    ASSERT_TRUE(session.wait_for_text_at(waiting.row, 6, waiting.prompt)) << session.describe();
    session.send("x");
    ASSERT_TRUE(session.wait_for_text_at(waiting.row, waiting.answer_column, "x")) << session.describe();

    session.hang_up();
    EXPECT_EQ(session.wait_exit(), exited_with(128 + SIGHUP)) << session.describe();
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Moments, GoneTerminal,
                         testing::Values(GoneCase{"AtTheColourQuestion", 0},
                                         GoneCase{"AtTheNameQuestion", 8}),
                         named_by(&GoneCase::name));

struct OutputCase {
    std::string_view name;
    std::string_view redirections;
    bool status_is_the_programs;  // else the last command of a pipeline's
};

void PrintTo(const OutputCase& output, std::ostream* out) { *out << output.name; }

class OutputNotATerminal : public testing::TestWithParam<OutputCase> {};

// Keys from a pipe, the screen into a file or a pipe: the run works as in a
// terminal, and what it wrote paints the right screen on one.
TEST_P(OutputNotATerminal, StillRunsAndWritesTheFile) {
    TerminalSession session(
        quarre_setup_in_shell(GetParam().redirections, "n\ncom2\n2400\ne\n7\n2\natdt\np\nann\n"));
    const auto status = session.wait_exit();
    if (GetParam().status_is_the_programs) {
        EXPECT_EQ(status, exited_with(0)) << session.describe();
    }
    EXPECT_EQ(session.output(), "");  // nothing on the terminal, not even an error
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"),
              "N\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n");
    EXPECT_EQ(directory_entries(session.directory()), (std::vector<std::string>{"QUARRE.CFG", "screen.out"}));

    const std::string written = file_contents(session.directory() / "screen.out");
    TerminalScreen screen({25, 80});
    screen.feed(written);
    EXPECT_EQ(screen.dump(), picture(kEmptyScreen, {{2, 1, kBanner}}));
    EXPECT_EQ(screen.cursor(), (CursorState{3, 1, true}));
    EXPECT_EQ(output_restoration_faults(written), "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputNotATerminal,
                         testing::Values(OutputCase{"File", ">screen.out", true},
                                         OutputCase{"Pipe", "| cat >screen.out", false}),
                         named_by(&OutputCase::name));

}  // namespace
}  // namespace quarre::e2e
