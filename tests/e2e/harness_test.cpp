// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The harness itself, driven by small shell scripts whose output is known:
// if these fail, the end-to-end tests of the program cannot be trusted.
#include <gtest/gtest.h>
#include <signal.h>

#include <system_error>

#include "terminal_screen.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

using namespace std::chrono_literals;

// Each session gets fresh options: only the program, its arguments and the size are set, so
// terminal type, locale and environment stay at their defaults unless a test changes them. The
// script is one argument after -c, so the shell parses it whole.
SessionOptions shell(std::string script, TerminalSize size = {}) {
    SessionOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::move(script)};
    options.size = size;
    return options;
}

TEST(Harness, ShowsColoursAndAttributesAsTheTerminalWasTold) {
    TerminalSession session(
        shell(R"sh(printf '\033[97mA\033[34;41mB\033[0;1;5;7mC\033[0m\033[38;2;170;85;0mD')sh"));
    // The screen is read only after the exit, when the script has printed everything.
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    const TerminalScreen& screen = session.screen();
    EXPECT_EQ(screen.text_at(1, 1, 4), "ABCD");
    // SGR 90 to 97 are the bright colours 8 to 15, so 97 gives 15; below, 34 gives 4 and 41 gives
    // 1.
    EXPECT_EQ(screen.cell(1, 1).foreground, Colour::indexed(15));
    EXPECT_EQ(screen.cell(1, 1).background, Colour::default_colour());
    EXPECT_EQ(screen.cell(1, 2).foreground, Colour::indexed(4));
    EXPECT_EQ(screen.cell(1, 2).background, Colour::indexed(1));
    const TerminalCell attributes = screen.cell(1, 3);
    // The 0 that leads C's sequence clears B's colours before 1, 5 and 7 set bold, blink and
    // reverse.
    EXPECT_EQ(attributes.foreground, Colour::default_colour());
    EXPECT_TRUE(attributes.bold && attributes.blink && attributes.reverse);
    EXPECT_FALSE(screen.cell(1, 1).bold || screen.cell(1, 1).blink || screen.cell(1, 1).reverse);
    EXPECT_EQ(screen.cell(1, 4).foreground, Colour::rgb_value(0xAA5500));
    // The pen is left as the last SGR set it.
    EXPECT_EQ(screen.pen().foreground, Colour::rgb_value(0xAA5500));
}

TEST(Harness, DecodesUtf8AndKeepsTheRawBytes) {
    // The octal bytes 342 225 224 are E2 95 94, the UTF-8 form of U+2554. ESC[?7l shows nothing,
    // so only the raw output can prove that it arrived.
    TerminalSession session(shell(R"sh(printf '\033[?7l\342\225\224\342\225\220x')sh"));
    ASSERT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_EQ(session.screen().cell(1, 1).code_point, U'\u2554');
    EXPECT_EQ(session.screen().row_code_points(1).substr(0, 3), U"\u2554\u2550x");
    // The 3 counts columns, not bytes: the text returned is seven bytes long.
    EXPECT_EQ(session.screen().text_at(1, 1, 3), "\u2554\u2550x");
    EXPECT_NE(session.output().find("\x1b[?7l"), std::string::npos);
}

// The program's output reaches the screen in whatever pieces the pty hands
// over: a read may end anywhere, inside a character or an escape sequence.
TEST(Harness, ShowsTheSameScreenHoweverTheOutputIsCutIntoReads) {
    struct Stream {
        std::string_view name;
        std::string bytes;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x1b7" would
    // be one escape, not ESC and then 7.
    const Stream streams[] = {
        {"box drawing after plain text", "\x1b[2;3Hab\u2554\u2550\u2557x"},
        {"box drawing after an escape", "\x1b[33m\u2554\u2550\u2550\u2557\x1b[0m"},
        {"a frame's rows", "\x1b[3;2H\u2551\x1b[36mCom \x1b[12G\x1b[33m\u2551\n\x1b[2G\u255a\u2550\u255d ok"},
        {"two, three and four bytes after text", "a\u00e9b\u2592c\U0001F600d"},
        {"erases kept in the default colours",
         "\x1b[41m\x1b[2J\x1b[4;4Hx\x1b"
         "7\x1b[0m\x1b[K\x1b"
         "8\u2588y"},
        {"a lone lead byte and a stray continuation",
         "a\xe2"
         "b\x95"
         "c\u2550"},
    };
    constexpr TerminalSize kSize{6, 20};
    for (const Stream& stream : streams) {
        TerminalScreen whole(kSize);
        whole.feed(stream.bytes);
        // Text, colours and cursor are compared separately, as two screens can agree in one and
        // differ in another.
        auto expect_as_whole = [&](const TerminalScreen& pieces, const std::string& how) {
            EXPECT_EQ(pieces.dump(), whole.dump()) << stream.name << ", " << how;
            EXPECT_EQ(look_differences(whole, pieces), "") << stream.name << ", " << how;
            EXPECT_EQ(pieces.cursor(), whole.cursor()) << stream.name << ", " << how;
        };
        const std::string_view bytes = stream.bytes;
        // Cuts run from 1 to size - 1, so neither read is empty, and each cut starts on a new
        // screen so that no state carries over.
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            TerminalScreen two_reads(kSize);
            two_reads.feed(bytes.substr(0, cut));
            two_reads.feed(bytes.substr(cut));
            expect_as_whole(two_reads, "cut after byte " + std::to_string(cut));
        }
        TerminalScreen byte_by_byte(kSize);
        // The view points at the loop's own char and is good for this call only, so the screen
        // itself must hold the bytes of an unfinished character or sequence.
        for (char byte : bytes) byte_by_byte.feed(std::string_view(&byte, 1));
        expect_as_whole(byte_by_byte, "one byte a read");
    }
}

TEST(Harness, ModelsATerminalThatErasesInItsDefaultColours) {
    // Red fills the screen, x lands at row 3, column 3, and ESC[K erases from column 4 on. The two
    // models must therefore differ in column 4 but agree on the x.
    const std::string output = "\x1b[41m\x1b[2J\x1b[3;3Hx\x1b[K";
    TerminalScreen current({5, 10});
    current.feed(output);
    TerminalScreen default_erase({5, 10});
    default_erase.feed(erasing_in_default_colours(output));
    EXPECT_EQ(current.cell(1, 1).background, Colour::indexed(1));
    EXPECT_EQ(default_erase.cell(1, 1).background, Colour::default_colour());
    EXPECT_EQ(default_erase.cell(3, 3).background, Colour::indexed(1));  // the pen came back
    EXPECT_EQ(default_erase.cell(3, 4).background, Colour::default_colour());
    // Rewriting the erases may change colours but must not move the cursor.
    EXPECT_EQ(default_erase.cursor(), current.cursor());
    EXPECT_EQ(look_differences(current, current), "");
    // The colour of the first screen passed is named first.
    EXPECT_NE(look_differences(current, default_erase).find("row 3, column 4: colour 1 and default"),
              std::string::npos);
}

TEST(Harness, FollowsTheCursorAndItsVisibility) {
    TerminalSession session(shell(R"sh(printf '\033[5;10H\033[?25l')sh"));
    ASSERT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_EQ(session.screen().cursor(), (CursorState{5, 10, false}));
}

TEST(Harness, ReportsExitCodesAndDeathBySignal) {
    TerminalSession exits(shell("exit 3"));
    // $$ is the shell's own process ID, so the shell itself dies of the signal instead of exiting
    // with a code.
    TerminalSession killed(shell("kill -TERM $$"));
    EXPECT_EQ(exits.wait_exit(), exited_with(3));
    EXPECT_EQ(killed.wait_exit(), killed_by(SIGTERM));
}

TEST(Harness, TypedKeysReachTheProgram) {
    TerminalSession session(shell(R"sh(read line; echo "got:$line")sh"));
    session.send("hello");
    session.send(keys::kEnter);
    // The terminal may echo the typed hello, so the "got:" prefix is what proves that the program
    // read the line.
    EXPECT_TRUE(session.wait_for_text("got:hello")) << session.describe();
    EXPECT_EQ(session.wait_exit(), exited_with(0));
}

TEST(Harness, TheQuitCharacterRaisesSigquitInTheProgram) {
    // No core file is left by SIGQUIT, and exec gives sleep the shell's process, so the status
    // seen is that of the process the signal ended.
    TerminalSession session(shell("ulimit -c 0; echo ready; exec sleep 30"));
    ASSERT_TRUE(session.wait_for_text("ready"));
    // This is typed, not sent as a signal: the terminal turns the character into SIGQUIT.
    session.send(keys::kBreak);
    EXPECT_EQ(session.wait_exit(), killed_by(SIGQUIT)) << session.describe();
}

TEST(Harness, SignalsGoToTheProgram) {
    TerminalSession session(shell("echo ready; exec sleep 30"));
    ASSERT_TRUE(session.wait_for_text("ready"));
    session.send_signal(SIGHUP);
    EXPECT_EQ(session.wait_exit(), killed_by(SIGHUP));
    // The exit has been collected, so there is no process left to signal, and that must be an
    // error.
    EXPECT_THROW(session.send_signal(SIGTERM), std::system_error);
}

TEST(Harness, ResizingTellsTheProgramAndTheScreen) {
    // The trap is set before "was" is printed, so a resize after that text cannot be missed. The
    // shell runs the trap only when the current sleep ends, so the answer can take about a second.
    TerminalSession session(
        shell(R"sh(trap 'echo "now $(stty size)"; exit 0' WINCH; echo "was $(stty size)"; )sh"
              R"sh(while :; do sleep 1; done)sh",
              {12, 40}));
    ASSERT_TRUE(session.wait_for_text("was 12 40")) << session.describe();
    session.resize({25, 80});
    // The screen's size is checked without a wait: it must have changed by the time resize
    // returns.
    EXPECT_EQ(session.screen().size(), (TerminalSize{25, 80}));
    EXPECT_TRUE(session.wait_for_text("now 25 80")) << session.describe();
}

TEST(Harness, ControlsTheTerminalAndLocaleEnvironment) {
    // ${NAME-unset} without a colon prints "unset" only for a variable that is absent; an empty
    // one would print nothing.
    const std::string script =
        R"sh(echo "T=${TERM-unset} L=${LANG-unset} A=${LC_ALL-unset} C=${COLORTERM-unset} N=${NO_COLOR-unset}"; pwd)sh";
    TerminalSession plain(shell(script));
    ASSERT_EQ(plain.wait_exit(), exited_with(0));
    // The expected text is 52 characters and a blank, so a longer last value would fail.
    EXPECT_EQ(plain.screen().row_text(1).substr(0, 53),
              "T=xterm-256color L=C.UTF-8 A=C.UTF-8 C=unset N=unset ");
    EXPECT_EQ(plain.screen().row_text(2).substr(0, plain.directory().string().size()),
              plain.directory().string());

    SessionOptions options = shell(script);
    options.term = "dumb";
    options.locale = "C";
    options.environment = {"NO_COLOR=1", "COLORTERM=truecolor"};
    TerminalSession changed(options);
    ASSERT_EQ(changed.wait_exit(), exited_with(0));
    EXPECT_TRUE(changed.screen().contains("T=dumb L=C A=C C=truecolor N=1")) << changed.describe();
}

TEST(Harness, ReadsTheTerminalSettingsAsSttyPrintsThem) {
    TerminalSession reported(shell("stty -g"));
    ASSERT_EQ(reported.wait_exit(), exited_with(0));
    // The line is longer than the terminal is wide.
    const std::string printed = reported.screen().row_text(1) + reported.screen().row_text(2);
    // The extra blank shows that the printed settings end where the expected ones do.
    EXPECT_EQ(printed.substr(0, reported.settings_before().size() + 1), reported.settings_before() + " ");

    // A change made by the program is seen from the outside, and a program
    // that puts the settings back leaves them equal to the ones before.
    TerminalSession changed(shell(R"sh(stty raw -echo; echo changed; read x)sh"));
    ASSERT_TRUE(changed.wait_for_text("changed"));
    // The script's final read keeps the shell running, so its changed settings are seen while it
    // still holds the terminal.
    EXPECT_NE(changed.settings_now(), changed.settings_before());
    TerminalSession restored(shell(R"sh(saved=$(stty -g); stty raw -echo; stty "$saved")sh"));
    ASSERT_EQ(restored.wait_exit(), exited_with(0));
    EXPECT_EQ(restored.settings_now(), restored.settings_before());
}

TEST(Harness, AnswersQueriesLikeATerminal) {
    // Raw mode delivers the reply without waiting for a newline, and -echo keeps it off the
    // screen. For row 3, column 4 the reply is ESC[3;4R, exactly the six bytes dd reads; od turns
    // them into visible hex.
    TerminalSession session(shell(
        R"sh(stty raw -echo; printf '\033[3;4H\033[6n'; r=$(dd bs=1 count=6 2>/dev/null | od -An -tx1); )sh"
        R"sh(printf '\033[10;1H%s' "$r")sh"));
    ASSERT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_TRUE(session.screen().contains("1b 5b 33 3b 34 52")) << session.describe();
}

TEST(Harness, CountsRowsScrolledOffTheTop) {
    TerminalSession session(shell("i=0; while [ $i -lt 27 ]; do echo line$i; i=$((i+1)); done"));
    ASSERT_EQ(session.wait_exit(), exited_with(0));
    // After 27 lines, each with its newline, the cursor needs row 28; on 25 rows that scrolls 28 -
    // 25 = 3 rows, line0 to line2, off the top.
    EXPECT_EQ(session.screen().scrolled_rows(), 3);
    EXPECT_EQ(session.screen().text_at(1, 1, 5), "line3");
}

TEST(Harness, AWaitThatCannotSucceedEndsAtItsTimeout) {
    TerminalSession session(shell("echo ready; exec sleep 30"));
    ASSERT_TRUE(session.wait_for_text("ready"));
    const auto started = SteadyClock::now();
    EXPECT_FALSE(session.wait_for_text("never", 300ms));
    EXPECT_GE(SteadyClock::now() - started, 300ms);
    // The sleep outlasts both waits, so there is no status yet and the result is empty.
    EXPECT_FALSE(session.wait_exit(100ms).has_value());
}

TEST(Harness, AWaitEndsWhenTheProgramEndsWithoutTheText) {
    TerminalSession session(shell("echo bye"));
    const auto started = SteadyClock::now();
    EXPECT_FALSE(session.wait_for_text("never"));
    // The program's end must stop the wait, not the timeout, and what it printed before ending
    // must still reach the screen.
    EXPECT_LT(SteadyClock::now() - started, 5s);
    EXPECT_TRUE(session.screen().contains("bye"));
}

TEST(Harness, AProgramThatCannotBeStartedIsAnError) {
    SessionOptions options;
    options.program = "/nonexistent/program";
    // The constructor itself throws, so a program that never started cannot be taken for one that
    // ran and failed.
    EXPECT_THROW(TerminalSession session(options), std::system_error);
}

}  // namespace
}  // namespace quarre::e2e
