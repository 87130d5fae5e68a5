// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Every way quarre-setup can end, in a pseudo-terminal: each must hand the
// terminal back as it was found, leave no temporary file and end with the
// status a shell or the calling program expects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarre_program.h"
#include "required_tool.h"
#include "support/test_names.h"
#include "terminal_session.h"
#include "unique_fd.h"

namespace quarre::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWritten = "Configuration file written.";
constexpr std::string_view kOldFile = "OLD\r\nCONFIGURATION\r\n";

// Where the run is when it is ended from outside.
enum class Moment {
    Finished,           // nothing: the run goes to its own end
    AtAQuestion,        // a half-typed answer at the serial-port question, cursor shown
    AfterTheFile,       // the one-second pause after the file was written, cursor hidden
    InTheHandOffPause,  // the four seconds of the blinking hand-off message
};

struct Ending {
    std::string_view name;
    std::vector<std::string> arguments;
    bool read_only_file;  // an old QUARRE.CFG without write permission
    Moment moment;
    std::string_view key;  // typed at that moment
    int signal;            // sent to the process at that moment
    ExitStatus status;
    std::string_view expected_screen_text;  // shown at the end
    std::string_view file;                  // QUARRE.CFG afterwards; empty: none
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

void make_read_only_file(const fs::path& path) {
    std::ofstream(path, std::ios::binary) << kOldFile;
    // No write bit at all: refused even to root.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Brings the run to `moment`; false when it does not get there.
bool reach(TerminalSession& session, Moment moment) {
    switch (moment) {
        case Moment::Finished:
            return answer_questions(session);
        case Moment::AtAQuestion:
            if (!at_colour_question(session)) return false;
            session.send("n\rcom");
            return session.wait_for_text_at(17, 6, std::string(kPortPrompt) + "com");
        case Moment::AfterTheFile:
            return answer_questions(session) && session.wait_for_text(kWritten);
        case Moment::InTheHandOffPause:
            return answer_questions(session) && session.wait_for_text_at(17, 22, kHandOff);
    }
    return false;
}

class Endings : public testing::TestWithParam<Ending> {};

TEST_P(Endings, HandTheTerminalBackAndLeaveNoTemporaryFile) {
    const Ending& ending = GetParam();
    TerminalSession session(quarre_setup(ending.arguments));
    const fs::path config = session.directory() / "QUARRE.CFG";
    // Before any answer: the file is not looked at until all nine are in.
    if (ending.read_only_file) make_read_only_file(config);

    ASSERT_TRUE(reach(session, ending.moment)) << session.describe();
    if (!ending.key.empty()) session.send(ending.key);
    if (ending.signal != 0) session.send_signal(ending.signal);
    ASSERT_EQ(session.wait_exit(), ending.status) << session.describe();

    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    EXPECT_TRUE(session.screen().contains(ending.expected_screen_text)) << session.describe();
    for (const std::string& name : directory_entries(session.directory()))
        EXPECT_FALSE(name.starts_with(".QUARRE.CFG.")) << name << " left behind";
    if (ending.file.empty()) {
        EXPECT_FALSE(fs::exists(config));
    } else {
        EXPECT_EQ(file_contents(config), ending.file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnding, Endings,
    testing::Values(
        Ending{"Banner", {}, false, Moment::Finished, "", 0, exited_with(0), kBanner, kDefaultFile},
        Ending{"HandOff", {"/S"}, false, Moment::Finished, "", 0, exited_with(0), kHandOff, kDefaultFile},
        Ending{
            "QuittingAfterAFailure", {}, true, Moment::Finished, "", 0, exited_with(1), kQuitting, kOldFile},
        Ending{"BreakKey", {}, false, Moment::AtAQuestion, keys::kBreak, 0, exited_with(0), "com", ""},
        Ending{"SIGINT", {}, false, Moment::AtAQuestion, "", SIGINT, killed_by(SIGINT), "com", ""},
        Ending{"SIGTERM",
               {},
               false,
               Moment::AfterTheFile,
               "",
               SIGTERM,
               killed_by(SIGTERM),
               kWritten,
               kDefaultFile},
        Ending{"SIGHUP",
               {"/S"},
               false,
               Moment::InTheHandOffPause,
               "",
               SIGHUP,
               killed_by(SIGHUP),
               kHandOff,
               kDefaultFile},
        Ending{"SIGSEGV",
               {"/S"},
               false,
               Moment::InTheHandOffPause,
               "",
               SIGSEGV,
               killed_by(SIGSEGV),
               kHandOff,
               kDefaultFile},
        Ending{"SIGABRT", {}, false, Moment::AtAQuestion, "", SIGABRT, killed_by(SIGABRT), "com", ""},
        Ending{"SIGTRAP", {}, false, Moment::AtAQuestion, "", SIGTRAP, killed_by(SIGTRAP), "com", ""},
        Ending{"SIGTRAPAfterTheFile",
               {},
               false,
               Moment::AfterTheFile,
               "",
               SIGTRAP,
               killed_by(SIGTRAP),
               kWritten,
               kDefaultFile},
        // The real-time signals are numbered at run time, by the C library.
        Ending{"SIGRTMIN", {}, false, Moment::AtAQuestion, "", SIGRTMIN, killed_by(SIGRTMIN), "com", ""},
        Ending{"SIGRTMINPlus5",
               {},
               false,
               Moment::AfterTheFile,
               "",
               SIGRTMIN + 5,
               killed_by(SIGRTMIN + 5),
               kWritten,
               kDefaultFile},
        Ending{"SIGRTMAX",
               {"/S"},
               false,
               Moment::InTheHandOffPause,
               "",
               SIGRTMAX,
               killed_by(SIGRTMAX),
               kHandOff,
               kDefaultFile}),
    named_by(&Ending::name));

// Whether `pid` sleeps in a write, as a program does whose terminal has
// stopped reading; nullopt when this machine does not show it. A program
// held by its tracer at a write's entry shows the write too, but is not
// asleep in it.
std::optional<bool> blocked_in_write(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream file(process + "/syscall");
    std::string first;  // the system call's number, or "running"
    if (!(file >> first)) return std::nullopt;
    std::ifstream status(process + "/stat");
    std::string stat;
    std::getline(status, stat);
    // The state follows the name, which is in parentheses and may hold anything.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return std::nullopt;
    return first == std::to_string(SYS_write) && stat[name_end + 2] == 'S';
}

// The first child of `pid`, 0 when there is none to be seen.
pid_t child_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    file >> child;
    return child;
}

// A terminal that has stopped reading (a stalled ssh link, a paused pane):
// the test reads nothing while the program repaints again and again (every
// SIGCONT repaints the whole screen) until its output waits in a write. The
// terminating signal must still end the run at once: settings back, no
// temporary file, death by that signal. The same whatever the program
// inherits of SIGALRM (ignored, blocked, or every signal blocked), and where
// it cannot set a timer at all.
struct StalledCase {
    std::string_view name;
    Moment moment;
    int signal;
    std::vector<int> ignored_at_start{};
    std::vector<int> blocked_at_start{};
    bool timer_fails = false;  // every setitimer fails (EPERM, injected by strace)
};
void PrintTo(const StalledCase& c, std::ostream* out) { *out << c.name; }

class StalledTerminal : public testing::TestWithParam<StalledCase> {};

constexpr const char* kStrace = "/usr/bin/strace";

std::vector<int> every_signal() {
    std::vector<int> signals;
    for (int signal = 1; signal < NSIG; ++signal) signals.push_back(signal);
    return signals;
}

enum class Stall { Blocked, NeverFilled, CannotTell };

// Fills what the terminal of `program` holds for its reader, this test,
// which reads nothing meanwhile: through an open file of the test's own, so
// that the program's shared one keeps its flags. Filled again until it takes
// nothing more, as the kernel moves bytes on to the reader's side for a
// while: the program's next write then waits for good, and from its first
// byte, which no part written can cut short.
bool fill_terminal(pid_t program) {
    using namespace std::chrono_literals;
    std::error_code error;
    const fs::path terminal = fs::read_symlink("/proc/" + std::to_string(program) + "/fd/1", error);
    if (error) return false;
    const UniqueFd filler(::open(terminal.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (filler.get() < 0) return false;
    const std::string blanks(4096, ' ');
    for (int round = 0; round < 100; ++round) {
        ssize_t taken = 0;
        for (ssize_t count; (count = ::write(filler.get(), blanks.data(), blanks.size())) > 0;)
            taken += count;
        if (errno != EAGAIN) return false;
        if (round > 0 && taken == 0) return true;
        std::this_thread::sleep_for(10ms);  // nothing to wait on: the kernel moves the bytes on its own
    }
    return false;
}

// Repaints until the output of `program` waits in a write that the terminal,
// which this test does not read, does not take.
Stall stall_output(pid_t program) {
    using namespace std::chrono_literals;
    if (!fill_terminal(program)) return Stall::CannotTell;
    for (int repaint = 0; repaint < 2000; ++repaint) {
        if (::kill(program, SIGCONT) != 0) return Stall::CannotTell;
        std::this_thread::sleep_for(2ms);  // nothing to wait on: the kernel only shows the state
        const std::optional<bool> in_write = blocked_in_write(program);
        if (!in_write) return Stall::CannotTell;
        if (*in_write) return Stall::Blocked;
    }
    return Stall::NeverFilled;
}

TEST_P(StalledTerminal, CannotHoldATerminatingSignalOff) {
    const StalledCase& stalled = GetParam();
    SessionOptions options = quarre_setup({"/S"});
    options.ignored_signals = stalled.ignored_at_start;
    options.blocked_signals = stalled.blocked_at_start;
    if (stalled.timer_fails) {
        QUARRE_REQUIRE_TOOL(kStrace);
        options.program = kStrace;
        options.arguments = {
            "-o",          "/dev/null", "-e", "trace=setitimer", "-e", "inject=setitimer:error=EPERM",
            QUARRE_BINARY, "/S"};
        // LeakSanitizer cannot run under a tracer.
        options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    TerminalSession session(options);
    ASSERT_TRUE(reach(session, stalled.moment)) << session.describe();
    const pid_t program = stalled.timer_fails ? child_of(session.pid()) : session.pid();
    ASSERT_GT(program, 0);

    const Stall stall = stall_output(program);
    if (stall == Stall::CannotTell) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
    ASSERT_EQ(stall, Stall::Blocked) << "the output never filled the terminal's buffer";

    const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, session.pid(), 0)));
    ASSERT_GE(ended.get(), 0);
    ASSERT_EQ(::kill(program, stalled.signal), 0);
    // Still reading nothing: the program must end on its own.
    pollfd watch{ended.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&watch, 1, 5000), 1) << "the signal did not end the run";
    EXPECT_EQ(session.wait_exit(), killed_by(stalled.signal)) << session.describe();
    EXPECT_EQ(session.settings_now(), session.settings_before());
    for (const std::string& name : directory_entries(session.directory()))
        EXPECT_FALSE(name.starts_with(".QUARRE.CFG.")) << name << " left behind";
}

// The terminal's open file is shared with the shell that started the
// program: its flags must stay as they were however the program ends, even
// by a SIGKILL while it gives up a terminal that does not read. The test
// keeps that open file, watches its flags from the SIGTERM on and kills the
// program at `kill_after` (never: it ends on its own).
struct SharedFileCase {
    std::string_view name;
    std::optional<std::chrono::milliseconds> kill_after;
};
void PrintTo(const SharedFileCase& c, std::ostream* out) { *out << c.name; }

class StalledTerminalSharedFile : public testing::TestWithParam<SharedFileCase> {};

TEST_P(StalledTerminalSharedFile, KeepsItsFlagsThroughTheEnd) {
    using namespace std::chrono_literals;
    const SharedFileCase& kill = GetParam();
    SessionOptions options = quarre_setup({"/S"});
    options.keep_terminal = true;
    TerminalSession session(options);
    ASSERT_TRUE(reach(session, Moment::AtAQuestion)) << session.describe();
    const int found = session.shared_file_flags();
    ASSERT_EQ(found & O_NONBLOCK, 0);

    const Stall stall = stall_output(session.pid());
    if (stall == Stall::CannotTell) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
    ASSERT_EQ(stall, Stall::Blocked) << "the output never filled the terminal's buffer";

    const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, session.pid(), 0)));
    ASSERT_GE(ended.get(), 0);
    session.send_signal(SIGTERM);
    const auto sent = SteadyClock::now();
    // Generous: the program gives the terminal a fraction of a second.
    const auto bound = sent + 5s;
    bool non_blocking_seen = false;
    bool killed = false;
    pollfd watch{ended.get(), POLLIN, 0};
    while (::poll(&watch, 1, 0) == 0 && SteadyClock::now() < bound) {
        if ((session.shared_file_flags() & O_NONBLOCK) != 0) non_blocking_seen = true;
        if (kill.kill_after && !killed && SteadyClock::now() >= sent + *kill.kill_after) {
            session.send_signal(SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(1ms);  // the flags can only be looked at
    }
    ASSERT_EQ(::poll(&watch, 1, 0), 1) << "the signal did not end the run";
    EXPECT_FALSE(non_blocking_seen) << "O_NONBLOCK was set on the shared open file meanwhile";
    EXPECT_EQ(session.shared_file_flags(), found);
    EXPECT_EQ(session.wait_exit(), killed_by(killed ? SIGKILL : SIGTERM)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Moments, StalledTerminalSharedFile,
                         testing::Values(SharedFileCase{"EndsOnItsOwn", std::nullopt},
                                         SharedFileCase{"KilledAfter50ms", std::chrono::milliseconds(50)},
                                         SharedFileCase{"KilledAfter120ms", std::chrono::milliseconds(120)},
                                         SharedFileCase{"KilledAfter200ms", std::chrono::milliseconds(200)}),
                         named_by(&SharedFileCase::name));

INSTANTIATE_TEST_SUITE_P(
    Signals, StalledTerminal,
    testing::Values(
        StalledCase{"SIGTERMAtAQuestion", Moment::AtAQuestion, SIGTERM},
        StalledCase{"SIGHUPAtAQuestion", Moment::AtAQuestion, SIGHUP},
        StalledCase{"SIGINTInTheHandOffPause", Moment::InTheHandOffPause, SIGINT},
        StalledCase{"SIGUSR1InTheHandOffPause", Moment::InTheHandOffPause, SIGUSR1},
        StalledCase{"SIGTERMWithSIGALRMIgnored", Moment::AtAQuestion, SIGTERM, {SIGALRM}, {}},
        StalledCase{"SIGTERMWithSIGALRMBlocked", Moment::AtAQuestion, SIGTERM, {}, {SIGALRM}},
        StalledCase{
            "SIGTERMWithSIGALRMIgnoredAndBlocked", Moment::AtAQuestion, SIGTERM, {SIGALRM}, {SIGALRM}},
        StalledCase{"SIGTERMWithEverySignalBlockedAndSIGALRMIgnored",
                    Moment::AtAQuestion,
                    SIGTERM,
                    {SIGALRM},
                    every_signal()},
        StalledCase{"SIGTERMWhereNoTimerCanBeSet", Moment::AtAQuestion, SIGTERM, {}, {}, true},
        StalledCase{"SIGHUPWhereNoTimerCanBeSetInTheHandOffPause",
                    Moment::InTheHandOffPause,
                    SIGHUP,
                    {SIGALRM},
                    every_signal(),
                    true}),
    named_by(&StalledCase::name));

// A stop from outside (kill -TSTP, or the kernel's SIGTTIN and SIGTTOU) under
// a shell with job control: while the program is stopped the shell has the
// terminal as it was found, the cursor shown and autowrap on; `fg` gives it
// back to the program, which takes it over again and repaints.
class Stopped : public testing::TestWithParam<int> {};

TEST_P(Stopped, HandsTheTerminalBackUntilContinued) {
    const int signal = GetParam();
    if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash for job control";
    SessionOptions options = quarre_setup();
    options.program = "/bin/bash";
    options.arguments = {"-m", "-c", "\"$0\"; echo \"stopped:$?\"; read -r line; fg >/dev/null",
                         QUARRE_BINARY};
    TerminalSession session(options);
    ASSERT_TRUE(at_colour_question(session)) << session.describe();
    session.send("n");
    ASSERT_TRUE(session.wait_for_text_at(17, 39, "n")) << session.describe();
    const pid_t program = child_of(session.pid());
    ASSERT_GT(program, 0);

    ASSERT_EQ(::kill(program, signal), 0);
    ASSERT_TRUE(session.wait_for_text("stopped:" + std::to_string(128 + signal))) << session.describe();
    EXPECT_EQ(session.settings_now(), session.settings_before());
    EXPECT_EQ(output_restoration_faults(session.output()), "") << session.describe();
    EXPECT_TRUE(session.screen().cursor().visible);

    session.send("\r");  // to the shell's read: then fg
    ASSERT_TRUE(session.wait_until([&] { return session.settings_now() != session.settings_before(); }))
        << session.describe();
    const std::string expected = question_screen(kColourQuestion, "n");
    EXPECT_TRUE(wait_for_screen(session, expected, cursor_after(kColourQuestion, 1))) << session.describe();
    session.send(std::string(9, '\r'));
    EXPECT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(output_restoration_faults(session.output()), "") << session.describe();
    EXPECT_EQ(session.settings_now(), session.settings_before());
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"),
              "N\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped, testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         named_by([](int signal) { return sigabbrev_np(signal); }));

}  // namespace
}  // namespace quarre::e2e
