// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-setup.exe under wine in a pseudo-terminal: wine's console draws the
// screen buffer on the terminal, so these runs show that the Windows back end
// puts the panel, the questions, the echo and the cursor where the model has
// them, reads the keys, keeps to the endings and writes the file.
//
// Where wine is not Windows:
// - the terminal's quit character is switched off first (stty quit undef),
//   as a console has none: wine keeps the terminal's signals on, so the
//   break key Ctrl+\ would otherwise be SIGQUIT to wine, not a key;
// - wine makes the terminal raw only a moment after the program first waits,
//   so keys are typed only once it is raw; and the first key its console
//   translates after a while may wait some seconds for wine's desktop
//   process, which it starts again and which, without a display, takes that
//   long to give up: so every wait is as long as wine may take;
// - a pseudo-terminal's resize reaches no wine console as an event, and
//   SIGTERM or SIGHUP kill wine without a control event: those paths are
//   covered by the back end's own tests, not here;
// - wine's console draws a grey foreground on a coloured background, and a
//   black background, in the terminal's default colours, so only the
//   foreground colours other than grey are checked;
// - wine's console leaves the terminal's pen at the colour it drew last,
//   whatever the console's attributes are at the end (the program puts them
//   back as found, for the next program of the console), so the pen is not
//   checked.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarre_program.h"
#include "temp_directory.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kOldFile = "OLD\r\nCONFIGURATION\r\n";
// Long enough for wine to start its console on a busy machine.
constexpr auto kWineTimeout = 30s;

// quarre-setup.exe with `arguments` under wine (in the mingw build's prefix,
// which the runner makes when there is none yet), started by sh with the quit
// character off; `piped_input`, when given, is its standard input instead of
// the terminal; `redirection` (sh syntax) comes after the arguments.
SessionOptions on_wine(std::vector<std::string> arguments = {},
                       std::optional<std::string> piped_input = std::nullopt,
                       std::string_view redirection = "") {
    SessionOptions options;
    options.program = "/bin/sh";
    // Wine's services start first, away from the terminal, which they
    // would otherwise hold open after the program has ended.
    const std::string wine_run(QUARRE_WINE_RUN);
    options.arguments = {"-c",
                         "stty quit undef && " + wine_run + " --prepare && " +
                             (piped_input ? "printf %s \"$QUARRE_INPUT\" | " : "") + "exec " + wine_run +
                             " \"$0\" \"$@\" " + std::string(redirection),
                         QUARRE_WINDOWS_EXE};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    if (piped_input) options.environment.push_back("QUARRE_INPUT=" + *piped_input);
    return options;
}

// The settings a fresh terminal has, with the quit character off: what
// every run must leave.
std::string settings_to_leave() {
    int master = -1;
    int slave = -1;
    termios settings{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &settings);
        ::close(master);
        ::close(slave);
    }
    settings.c_cc[VQUIT] = _POSIX_VDISABLE;
    return stty_form(settings);
}

// Reads output until the screen is `expected` with the cursor at `cursor`,
// when given, waiting as long as wine may take.
bool shows(TerminalSession& session, const std::string& expected,
           std::optional<CursorState> cursor = std::nullopt) {
    return session.wait_until(
        [&] {
            return session.screen().dump() == expected && (!cursor || session.screen().cursor() == *cursor);
        },
        kWineTimeout);
}

// Waits until wine has made the terminal raw: only then are keys read as the
// console's key events, one by one and without echo.
bool waits_for_keys(TerminalSession& session) {
    const auto deadline = SteadyClock::now() + kWineTimeout;
    while ((session.termios_now().c_lflag & ICANON) != 0) {
        if (SteadyClock::now() > deadline || session.exit_status()) return false;
        session.wait_until([] { return false; }, 20ms);
    }
    return true;
}

// The colour question on the monochrome panel, and the terminal raw.
bool at_first_question(TerminalSession& session) {
    return shows(session, question_screen(kColourQuestion, ""), cursor_after(kColourQuestion, 0)) &&
           waits_for_keys(session);
}

// What an ending left wrong on the terminal, one line each.
std::string handed_back_faults(const TerminalSession& session) {
    std::ostringstream faults;
    if (session.settings_now() != settings_to_leave())
        faults << "terminal settings " << session.settings_now() << ", not " << settings_to_leave() << '\n';
    const TerminalScreen& screen = session.screen();
    if (!screen.cursor().visible) faults << "cursor hidden\n";
    if (screen.alternate_screen_used()) faults << "the alternate screen was used\n";
    return faults.str();
}

void put(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// The whole dialogue typed in monochrome: every question in its place with
// its echo, the editing keys, the file's bytes and the banner ending.
TEST(WindowsConsole, AsksEveryQuestionInItsPlaceAndEndsWithTheBanner) {
    TerminalSession session(on_wine());
    ASSERT_TRUE(at_first_question(session)) << session.describe();
    // Ctrl+C is a key like any other here, and dropped.
    session.send(std::string(keys::kCtrlC) + "n");
    ASSERT_TRUE(shows(session, question_screen(kColourQuestion, "n"), cursor_after(kColourQuestion, 1)))
        << session.describe();
    session.send(keys::kEnter);

    const std::string_view answers[8] = {"com2", "2400", "e", "7", "2", "atdt", "p", "ann"};
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(testing::Message() << "question " << index + 2);
        const Question& question = kSetupQuestions[index];
        ASSERT_TRUE(shows(session, question_screen(question, ""), cursor_after(question, 0)))
            << session.describe();
        if (index == 0) {
            // Backspace, Left and Esc as the console reports them.
            session.send("com3");
            ASSERT_TRUE(shows(session, question_screen(question, "com3"))) << session.describe();
            session.send(keys::kBackspace);
            ASSERT_TRUE(shows(session, question_screen(question, "com"))) << session.describe();
            session.send(keys::kLeft);
            ASSERT_TRUE(shows(session, question_screen(question, "co"))) << session.describe();
            session.send(keys::kEscape);
            ASSERT_TRUE(shows(session, question_screen(question, ""))) << session.describe();
        }
        session.send(answers[index]);
        ASSERT_TRUE(shows(session, question_screen(question, answers[index]),
                          cursor_after(question, answers[index].size())))
            << session.describe();
        session.send(keys::kEnter);
    }
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"),
              "N\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n");
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{"QUARRE.CFG"});
    EXPECT_EQ(session.screen().dump(), picture(kEmptyScreen, {{2, 1, kBanner}}));
    EXPECT_EQ(session.screen().cursor(), (CursorState{3, 1, true}));
    EXPECT_EQ(handed_back_faults(session), "") << session.describe();
}

// Keys by the character they type, as the Linux build reads the same bytes:
// Ctrl+H (byte 8) erases; Alt combinations (ESC and the key, which wine's
// console reports as the key with Alt held) and the left arrow with Ctrl,
// Shift or Alt do nothing, each seen to by a key typed after it.
TEST(WindowsConsole, KeysAreReadByTheirCharacterAndAltCombinationsDoNothing) {
    struct Ignored {
        const char* name;
        std::string_view bytes;
    };
    constexpr Ignored kIgnored[] = {
        {"Alt+Backspace", "\x1b\x7f"},
        {"Alt+Ctrl+H", "\x1b\b"},
        {"Alt+Enter", "\x1b\r"},
        {"Alt+Left", "\x1b[1;3D"},
        {"Ctrl+Left", "\x1b[1;5D"},
        {"Shift+Left", "\x1b[1;2D"},
        {"Alt+x", "\x1bx"},
    };
    TerminalSession session(on_wine());
    ASSERT_TRUE(at_first_question(session)) << session.describe();
    session.send("n");
    ASSERT_TRUE(shows(session, question_screen(kColourQuestion, "n"))) << session.describe();
    session.send(keys::kEnter);

    const Question& port = kSetupQuestions[0];
    ASSERT_TRUE(shows(session, question_screen(port, ""))) << session.describe();
    session.send("com3");
    ASSERT_TRUE(shows(session, question_screen(port, "com3"))) << session.describe();
    session.send("\b");
    ASSERT_TRUE(shows(session, question_screen(port, "com"), cursor_after(port, 3))) << session.describe();
    session.send("2");
    ASSERT_TRUE(shows(session, question_screen(port, "com2"))) << session.describe();
    for (const Ignored& ignored : kIgnored) {
        SCOPED_TRACE(ignored.name);
        session.send(ignored.bytes);
        session.send("x");
        ASSERT_TRUE(shows(session, question_screen(port, "com2x"), cursor_after(port, 5)))
            << session.describe();
        session.send(keys::kBackspace);
        ASSERT_TRUE(shows(session, question_screen(port, "com2"))) << session.describe();
    }
    session.send(std::string(7, '\r'));

    const Question& name = kSetupQuestions[7];
    ASSERT_TRUE(shows(session, question_screen(name, ""))) << session.describe();
    session.send("ann");
    ASSERT_TRUE(shows(session, question_screen(name, "ann"))) << session.describe();
    session.send("\x1b\r");  // Alt+Enter
    session.send("x");
    ASSERT_TRUE(shows(session, question_screen(name, "annx"))) << session.describe();
    session.send(keys::kEnter);
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"),
              "N\r\nCOM2\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nANNX\r\n");
    EXPECT_EQ(handed_back_faults(session), "") << session.describe();
}

// The colour panel, the defaults, and the hand-off ending with its message
// blinking for its four seconds.
TEST(WindowsConsole, HandsOffWithTheBlinkingMessageAfterTheDefaultsInColour) {
    TerminalSession session(on_wine({"/S"}));
    ASSERT_TRUE(at_first_question(session)) << session.describe();
    session.send(keys::kEnter);
    ASSERT_TRUE(shows(session, question_screen(kSetupQuestions[0], ""))) << session.describe();
    const TerminalScreen& screen = session.screen();
    // The title in light cyan, the frame in brown, the prompt in cyan: the
    // attribute as it is.
    EXPECT_EQ(foreground_faults(screen, 7, 29, 24, pc_colour(11)), "");
    EXPECT_EQ(foreground_faults(screen, 5, 7, 66, pc_colour(6)), "");
    EXPECT_EQ(foreground_faults(screen, 17, 6, static_cast<int>(kPortPrompt.size()), pc_colour(3)), "");
    session.send(std::string(8, '\r'));

    ASSERT_TRUE(session.wait_for_text_at(17, 22, kHandOff, kWineTimeout)) << session.describe();
    // Shown, hidden in its background colour (black, which wine's console
    // leaves to the terminal's default background), shown again.
    auto hidden = [&] { return screen.cell(17, 22).foreground == pc_colour(0); };
    EXPECT_TRUE(session.wait_until(hidden, 2s)) << session.describe();
    EXPECT_TRUE(session.wait_until([&] { return !hidden(); }, 2s)) << session.describe();
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(screen.text_at(17, 22, static_cast<int>(kHandOff.size())), kHandOff);
    EXPECT_FALSE(hidden());  // the last screen shows it
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), kDefaultFile);
    EXPECT_EQ(handed_back_faults(session), "") << session.describe();
}

// NO_COLOR: the colour scheme looks as on a monochrome PC display, bright
// where the colour is a bright one and grey elsewhere.
TEST(WindowsConsole, NoColorGivesTheMonochromeLook) {
    SessionOptions options = on_wine();
    options.environment.push_back("NO_COLOR=1");
    TerminalSession session(options);
    ASSERT_TRUE(at_first_question(session)) << session.describe();
    session.send(keys::kEnter);
    ASSERT_TRUE(shows(session, question_screen(kSetupQuestions[0], ""))) << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(foreground_faults(screen, 7, 29, 24, pc_colour(15)), "");            // light cyan: bright
    EXPECT_EQ(foreground_faults(screen, 5, 7, 66, Colour::default_colour()), "");  // brown: grey
    EXPECT_EQ(
        foreground_faults(screen, 17, 6, static_cast<int>(kPortPrompt.size()), Colour::default_colour()), "");
    session.send(keys::kBreak);
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
}

// The break key (Ctrl+\) at a question: the run ends at once, nothing written.
TEST(WindowsConsole, TheBreakKeyEndsTheRunKeepingTheScreen) {
    TerminalSession session(on_wine());
    ASSERT_TRUE(at_first_question(session)) << session.describe();
    session.send("ye");
    const std::string expected = question_screen(kColourQuestion, "ye");
    ASSERT_TRUE(shows(session, expected, cursor_after(kColourQuestion, 2))) << session.describe();
    session.send(keys::kBreak);
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), expected);
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{});
    EXPECT_EQ(handed_back_faults(session), "") << session.describe();
}

// Answers from a pipe through the same decoder as on a terminal; input that
// ends before the last answer is the break key.
TEST(WindowsConsole, AnswersPipedInAnswerTheQuestions) {
    TerminalSession session(on_wine({}, "n\ncom2\n2400\ne\n7\n2\natdt\np\nann\n"));
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"),
              "N\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n");
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{"QUARRE.CFG"});
    EXPECT_EQ(session.screen().dump(), picture(kEmptyScreen, {{2, 1, kBanner}}));
}

// What a killed run (End task, taskkill /f) left beside the file goes with
// the next run that writes it.
TEST(WindowsConsole, TheNextRunRemovesTheTemporaryFileOfAKilledRun) {
    const TempDirectory directory;
    put(directory.path() / "QUARRE.CFG", kOldFile);
    put(directory.path() / ".QUARRE.CFG.k1LLed", "HALF\r\n");
    SessionOptions options = on_wine({}, "n\ncom2\n2400\ne\n7\n2\natdt\np\nann\n");
    options.working_directory = directory.path();
    TerminalSession session(options);
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(directory.path() / "QUARRE.CFG"),
              "N\r\nCOM2\r\n2400\r\nE\r\n7\r\n2\r\nDT\r\nP\r\nANN\r\n");
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
}

TEST(WindowsConsole, PipedInputEndingEarlyIsTheBreakKey) {
    TerminalSession session(on_wine({}, "n\ncom2\n2400"));
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), question_screen(kSetupQuestions[1], "2400"));
    EXPECT_EQ(directory_entries(session.directory()), std::vector<std::string>{});
}

// Standard output sent to a file: the screen is still the console's, as the
// PC program wrote to the screen whatever its output was sent to.
TEST(WindowsConsole, OutputSentToAFileStillDrawsOnTheConsole) {
    TerminalSession session(on_wine({}, std::nullopt, ">screen.out"));
    ASSERT_TRUE(at_first_question(session)) << session.describe();
    session.send(std::string(9, '\r'));
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(0)) << session.describe();
    EXPECT_EQ(session.screen().dump(), picture(kEmptyScreen, {{2, 1, kBanner}}));
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), kDefaultFile);
    EXPECT_EQ(file_contents(session.directory() / "screen.out"), "");
}

// A read-only QUARRE.CFG (wine's read-only attribute is a file without write
// permission) is refused with error 75 and stays as it was.
TEST(WindowsConsole, AReadOnlyFileIsRefusedWithItsErrorScreen) {
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    put(file, kOldFile);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    SessionOptions options = on_wine();
    options.working_directory = directory.path();
    TerminalSession session(options);
    ASSERT_TRUE(at_first_question(session)) << session.describe();
    session.send(std::string(9, '\r'));
    ASSERT_TRUE(session.wait_for_text_at(6, 28, "ERROR 75 OCCURRED (WITH )", kWineTimeout))
        << session.describe();
    ASSERT_EQ(session.wait_exit(kWineTimeout), exited_with(1)) << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(screen.text_at(8, 34, 10), "PLEASE FIX");
    EXPECT_EQ(screen.text_at(11, 1, static_cast<int>(kQuitting.size())), kQuitting) << session.describe();
    EXPECT_EQ(file_contents(file), kOldFile);
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
    EXPECT_EQ(handed_back_faults(session), "") << session.describe();
}

}  // namespace
}  // namespace quarre::e2e
