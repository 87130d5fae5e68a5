// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-setup writing QUARRE.CFG on real file systems: a read-only file, a
// directory of that name, a read-only and a full medium (tmpfs mounts in a
// private mount namespace). Each must show its error screen, quit with exit
// code 1 and leave the old file, and nothing else, behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quarre_program.h"
#include "required_tool.h"
#include "support/acl_bytes.h"
#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kWritten = "Configuration file written.";
constexpr std::string_view kOldFile = "OLD\r\nCONFIGURATION\r\nLONGER THAN THE NEW ONE\r\n";
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kStrace = "/usr/bin/strace";
// Nine error screens of one second each, on a slow machine.
constexpr auto kNineErrorScreens = 60s;

void put(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// The line of sh that puts kOldFile in the current directory as QUARRE.CFG,
// for a medium that only exists inside the test's mount namespace.
std::string put_old_file() {
    std::string format;  // kOldFile holds no quote, '%' or backslash
    for (char c : kOldFile) format += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return "printf '" + format + "' > QUARRE.CFG\n";
}

std::string error_line(int number, std::string_view device) {
    const std::string digits = std::to_string(number);
    return "ERROR " + std::string(digits.size() < 2 ? " " : "") + digits + " OCCURRED (WITH " +
           std::string(device) + ")";
}

// Why this machine will not let a test mount a file system of its own, empty
// when it will.
std::string mounts_refused() {
    if (!fs::exists(kUnshare)) return std::string(kUnshare) + " is not installed";
    const TempDirectory probe;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(1);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
        if (::mount("quarre-probe", probe.path().c_str(), "tmpfs", 0, "size=4k") != 0) ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    const char* steps[] = {"", "unshare(CLONE_NEWNS)", "making / private", "mounting a tmpfs"};
    const int step = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return std::string("mounts are not permitted here: ") +
           (step >= 1 && step <= 3 ? steps[step] : "child died") + " failed";
}

// Every signal that ends the program, as the tests send them; some have no
// name in every shell, and SIGSTKFLT and SIGEMT only some machines.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGINT,    SIGSEGV, SIGABRT, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

std::string shell_signal_numbers() {
    std::string numbers;
    for (int signal : kEndingSignals) numbers += std::to_string(signal) + " ";
    return numbers;
}

// The program run with its current directory on a fresh tmpfs at `disk` in
// a private mount namespace. `prepare` runs there first, in sh; afterwards the
// directory's listing and QUARRE.CFG are copied to `after`, outside the
// mount, so that the test can look at what the program left on that medium.
SessionOptions on_tmpfs(const fs::path& root, std::string_view size, std::string_view prepare) {
    fs::create_directories(root / "disk");
    fs::create_directories(root / "after");
    const std::string script =
        "set -e\n"
        "mount -t tmpfs -o size=" +
        std::string(size) +
        " quarre-disk disk\n"
        "cd disk\n" +
        std::string(prepare) +
        "\n"
        "set +e\n"
        // Signals sent to the whole group end the program, not this shell.
        "trap : " +
        shell_signal_numbers() +
        "\n"
        "\"$0\"\n"
        "status=$?\n"
        "ls -A > ../after/listing\n"
        "if [ -e QUARRE.CFG ]; then cp QUARRE.CFG ../after/QUARRE.CFG; fi\n"
        "exit $status\n";
    SessionOptions options;
    options.program = kUnshare;
    options.arguments = {"--mount", "--propagation", "private", "/bin/sh", "-c", script, QUARRE_BINARY};
    options.working_directory = root;
    return options;
}

SessionOptions in_directory(const fs::path& directory) {
    SessionOptions options;
    options.program = QUARRE_BINARY;
    options.working_directory = directory;
    return options;
}

// Nine empty answers, then the run to its end.
std::optional<ExitStatus> answer_and_wait(TerminalSession& session, std::chrono::milliseconds timeout = 20s) {
    if (!session.wait_for_text_at(17, 6, kColourPrompt)) return std::nullopt;
    session.send(std::string(9, '\r'));
    return session.wait_exit(timeout);
}

// The error screen of `number` with the quitting message below it.
void expect_quit_after(const TerminalSession& session, int number, std::string_view device, int quit_row) {
    const TerminalScreen& screen = session.screen();
    const std::string line = error_line(number, device);
    const std::size_t fits = std::min<std::size_t>(line.size(), 80 - 27);
    EXPECT_EQ(screen.text_at(6, 28, static_cast<int>(fits)), line.substr(0, fits)) << session.describe();
    EXPECT_EQ(screen.text_at(8, 34, 10), "PLEASE FIX");
    EXPECT_EQ(screen.text_at(quit_row, 1, static_cast<int>(kQuitting.size())), kQuitting)
        << session.describe();
    // The message in white on black on the error screen's white.
    EXPECT_EQ(screen.cell(quit_row, 1).background, Colour::indexed(0));
    EXPECT_EQ(screen.cell(quit_row, 40).background, Colour::indexed(7));
    EXPECT_FALSE(screen.contains(kWritten));
}

TEST(Disk, AReadOnlyFileIsRefusedAndKept) {
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    put(file, kOldFile);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    TerminalSession session(in_directory(directory.path()));
    EXPECT_EQ(answer_and_wait(session), exited_with(1)) << session.describe();
    expect_quit_after(session, 75, "", 11);
    EXPECT_EQ(file_contents(file), kOldFile);
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
}

TEST(Disk, ADirectoryOfThatNameIsRefused) {
    const TempDirectory directory;
    fs::create_directory(directory.path() / "QUARRE.CFG");

    TerminalSession session(in_directory(directory.path()));
    EXPECT_EQ(answer_and_wait(session), exited_with(1)) << session.describe();
    expect_quit_after(session, 75, "", 11);
    EXPECT_TRUE(fs::is_directory(directory.path() / "QUARRE.CFG"));
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
}

TEST(Disk, ALongerFileIsReplacedWholeAndKeepsItsMode) {
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    put(file, std::string(500, '#'));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    TerminalSession session(in_directory(directory.path()));
    EXPECT_EQ(answer_and_wait(session), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(file), kDefaultFile);
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
}

TEST(Disk, AReadOnlyMediumIsAWriteProtectedDisk) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    const std::string prepare = put_old_file() + "mount -o remount,ro \"$PWD\"";

    TerminalSession session(on_tmpfs(root, "64k", prepare));
    EXPECT_EQ(answer_and_wait(session), exited_with(1)) << session.describe();
    expect_quit_after(session, 70, (root / "disk").string(), 19);
    EXPECT_EQ(session.screen().text_at(18, 22, 34), "WRITE-PROTECT TAB IS ON YOUR DISK!");
    EXPECT_EQ(file_contents(root / "after" / "QUARRE.CFG"), kOldFile);
    EXPECT_EQ(file_contents(root / "after" / "listing"), "QUARRE.CFG\n");
}

// Nothing fits: every line fails with its own error screen, and the old file
// stays whole.
TEST(Disk, AFullMediumFailsEveryLineAndKeepsTheOldFile) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    const std::string prepare = put_old_file() + "cat /dev/zero > filler 2>/dev/null || true";

    TerminalSession session(on_tmpfs(root, "16k", prepare));
    EXPECT_EQ(answer_and_wait(session, kNineErrorScreens), exited_with(1)) << session.describe();
    expect_quit_after(session, 61, "", 19);
    EXPECT_EQ(session.screen().text_at(18, 30, 18), "YOUR DISK IS FULL!");
    EXPECT_EQ(session.screen().bells(), 9);  // one error screen for each line
    EXPECT_EQ(file_contents(root / "after" / "QUARRE.CFG"), kOldFile);
    EXPECT_EQ(file_contents(root / "after" / "listing"), "QUARRE.CFG\nfiller\n");
}

// Once the rename has gone through, the file is written, whatever the sync
// of its directory says: a directory the user may write and search but not
// read (so not open) still gives the written ending.
struct UnreadableDirectoryCase {
    std::string_view name;
    bool old_file;  // a QUARRE.CFG of the user's own is there before
};
void PrintTo(const UnreadableDirectoryCase& c, std::ostream* out) { *out << c.name; }

class UnreadableDirectory : public ::testing::TestWithParam<UnreadableDirectoryCase> {};

TEST_P(UnreadableDirectory, IsWrittenAndEndsWithZero) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    constexpr uid_t kNobody = 65534;
    const TempDirectory directory;
    const fs::path disk = directory.path() / "disk";
    fs::create_directory(disk);
    if (GetParam().old_file) {
        put(disk / "QUARRE.CFG", kOldFile);
        ASSERT_EQ(::chown((disk / "QUARRE.CFG").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(disk.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(disk.c_str(), 0300), 0);

    SessionOptions options = in_directory(disk);
    options.program = "/usr/bin/setpriv";
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", QUARRE_BINARY};
    if (!fs::exists(options.program)) GTEST_SKIP() << options.program << " is not installed";
    TerminalSession session(options);
    ASSERT_TRUE(answer_questions(session)) << session.describe();
    session.wait_until(
        [&] { return session.screen().contains(kWritten) || session.screen().contains("ERROR"); });
    EXPECT_TRUE(session.screen().contains(kWritten)) << session.describe();
    EXPECT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(disk / "QUARRE.CFG"), kDefaultFile);
    EXPECT_EQ(directory_entries(disk), std::vector<std::string>{"QUARRE.CFG"});
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableDirectory,
                         ::testing::Values(UnreadableDirectoryCase{"NewFile", false},
                                           UnreadableDirectoryCase{"OldFileReplaced", true}),
                         named_by(&UnreadableDirectoryCase::name));

// A file-size limit that the lines do not fit (ulimit -f 0) makes every
// write fail as a full disk does, instead of killing the run.
struct SizeLimitCase {
    std::string_view name;
    bool old_file;
};
void PrintTo(const SizeLimitCase& c, std::ostream* out) { *out << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(FileSizeLimit, IsAShortWriteAndKeepsTheOldFile) {
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    if (GetParam().old_file) put(file, kOldFile);
    SessionOptions options = in_directory(directory.path());
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -f 0 && exec \"$0\"", QUARRE_BINARY};

    TerminalSession session(options);
    EXPECT_EQ(answer_and_wait(session, kNineErrorScreens), exited_with(1)) << session.describe();
    expect_quit_after(session, 61, "", 19);
    EXPECT_EQ(session.screen().text_at(18, 30, 18), "YOUR DISK IS FULL!");
    EXPECT_EQ(restoration_faults(session), "") << session.describe();
    if (GetParam().old_file) {
        EXPECT_EQ(file_contents(file), kOldFile);
        EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
    } else {
        EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimit,
                         ::testing::Values(SizeLimitCase{"NoOldFile", false},
                                           SizeLimitCase{"OldFileKept", true}),
                         named_by(&SizeLimitCase::name));

// `body`, in a child process of its own with a private mount namespace;
// what it returns, or why it could not run.
std::string with_private_mounts(const std::function<std::string()>& body) {
    int report[2];
    if (::pipe(report) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string result = "private mounts refused";
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            result = body();
        const bool sent =
            ::write(report[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    std::string result;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (the child failed)";
    return result;
}

// One moment of a run: the entry of the `nth` call of `call`.
struct Moment {
    const char* call;
    int nth;
};

// The program under strace with `options` in the current directory,
// answering from `answers`, its output thrown away; returns strace's pid.
pid_t start_traced(const fs::path& answers, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {kStrace};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(QUARRE_BINARY);
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open(answers.c_str(), O_RDONLY);
        const int null = ::open("/dev/null", O_WRONLY);
        if (input < 0 || null < 0 || ::dup2(input, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
            ::_exit(127);
        // LeakSanitizer cannot run under a tracer.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(kStrace, argv.data());
        ::_exit(127);
    }
    return child;
}

// The wait status of a traced run; strace dies of the signal that killed the
// program, and exits with its exit code otherwise.
int run_traced(const fs::path& answers, const std::vector<std::string>& options) {
    int status = 0;
    ::waitpid(start_traced(answers, options), &status, 0);
    return status;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + sigabbrev_np(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The program under strace, answering from `answers`, killed with SIGKILL by
// strace at `moment`; returns strace's pid.
pid_t start_killed_at(const fs::path& answers, Moment moment) {
    const std::string inject =
        std::string("inject=") + moment.call + ":signal=SIGKILL:when=" + std::to_string(moment.nth);
    return start_traced(answers, {"-o", "/dev/null", "-e", "trace=write,fchmod,fsync", "-e", inject});
}

// The entries of the current directory other than QUARRE.CFG, each with a
// note where it is not a temporary file's name.
std::string others_in_directory() {
    std::string others;
    for (const std::string& name : directory_entries(".")) {
        if (name == "QUARRE.CFG") continue;
        const bool temporary = name.size() == 18 && name.starts_with(".QUARRE.CFG.");
        others += name + (temporary ? " " : " (not a temporary file) ");
    }
    return others;
}

// The way the run saves on a tmpfs: into an unnamed file, which tmpfs has,
// or into a named one, as where the file system has no unnamed files or the
// process cannot name them later (its look at /proc/self/fd made to fail;
// /proc itself stays, which the sanitizers read).
struct SavingPath {
    std::string_view name;
    bool named;
};
void PrintTo(const SavingPath& c, std::ostream* out) { *out << c.name; }

constexpr SavingPath kSavingPaths[] = {{"Unnamed", false}, {"Named", true}};

// Runs `body` in a fresh tmpfs at `root`/disk, the current directory, with
// a private mount namespace of its own; what it returns, or why it could
// not run.
std::string on_a_fresh_disk(const fs::path& root, const std::function<std::string()>& body) {
    return with_private_mounts([&] {
        const fs::path disk = root / "disk";
        fs::create_directory(disk);
        if (::mount("quarre-disk", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("mount failed");
        if (::chdir(disk.c_str()) != 0) return std::string("chdir failed");
        return body();
    });
}

// Which of the calls `call` in a strace log is the first whose line holds
// `needle`, counted from 1; 0 for none.
int nth_call(const std::string& log, std::string_view call, std::string_view needle) {
    std::istringstream lines(log);
    int nth = 0;
    for (std::string line; std::getline(lines, line);) {
        // A 32-bit machine's C library makes the 64-bit form of some calls (fcntl64).
        if (!line.starts_with(std::string(call) + "(") && !line.starts_with(std::string(call) + "64("))
            continue;
        ++nth;
        if (line.find(needle) != std::string::npos) return nth;
    }
    return 0;
}

// The strace options that make a run in the current directory save on `path`:
// none for the unnamed file, or the look at /proc/self/fd failed, found in a
// whole run traced first (which writes QUARRE.CFG); empty with a reason in
// `fault` if that run fails.
std::vector<std::string> saving_on(const SavingPath& path, const fs::path& answers, const fs::path& log,
                                   std::string& fault) {
    if (!path.named) return {};
    const int traced = run_traced(answers, {"-o", log.string(), "-e", "trace=access"});
    const int nth = nth_call(file_contents(log), "access", "/proc/self/fd");
    if (!WIFEXITED(traced) || WEXITSTATUS(traced) != 0 || nth == 0) {
        fault = "traced run: " + describe_status(traced) + ", access " + std::to_string(nth) + "; ";
        return {};
    }
    return {"-e", "inject=access:error=ENOENT:when=" + std::to_string(nth)};
}

// A run killed while it saves leaves its temporary file: on the unnamed
// path between the link and the rename, on the named one at any moment. The
// next run in that directory removes it, and writes its own file.
class LeftoverOfAKilledRun : public ::testing::TestWithParam<SavingPath> {};

TEST_P(LeftoverOfAKilledRun, IsRemovedByTheNextRun) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    if (!fs::exists(kStrace)) GTEST_SKIP() << kStrace << " is not installed";
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    put(root / "answers", std::string(9, '\n'));
    const std::string kill_at = GetParam().named ? "fsync" : "rename";

    const std::string faults = on_a_fresh_disk(root, [&] {
        std::string found;
        std::vector<std::string> options = saving_on(GetParam(), root / "answers", root / "trace", found);
        if (!found.empty()) return found;
        options.insert(options.end(), {"-o", "/dev/null", "-e", "trace=access," + kill_at, "-e",
                                       "inject=" + kill_at + ":signal=SIGKILL:when=1"});
        put("QUARRE.CFG", kOldFile);
        const int killed = run_traced(root / "answers", options);
        if (!WIFSIGNALED(killed) || WTERMSIG(killed) != SIGKILL)
            found += "killed run: " + describe_status(killed) + "; ";
        const std::string left = others_in_directory();
        if (left.empty() || left.find(' ') != left.size() - 1)
            found += "left by the killed run: " + left + "; ";
        if (file_contents("QUARRE.CFG") != kOldFile) found += "the old file changed; ";

        const int next = run_traced(root / "answers", {"-o", "/dev/null", "-e", "trace=none"});
        if (!WIFEXITED(next) || WEXITSTATUS(next) != 0) found += "next run: " + describe_status(next) + "; ";
        if (file_contents("QUARRE.CFG") != kDefaultFile) found += "not written; ";
        if (const std::string still = others_in_directory(); !still.empty()) found += "left after: " + still;
        return found;
    });
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Paths, LeftoverOfAKilledRun, ::testing::ValuesIn(kSavingPaths),
                         named_by(&SavingPath::name));

// The call that gives the temporary file its name on a path, and its number
// among the calls of that name that a run makes: the link of an unnamed file
// (the first), or the create among the opens of a whole run on the named
// path, found by tracing one.
struct NamingCall {
    std::string call = "linkat";
    int nth = 1;
    std::string fault;  // why it could not be found
};

NamingCall naming_call(const SavingPath& path, std::vector<std::string> options, const fs::path& answers,
                       const fs::path& log) {
    NamingCall naming;
    if (!path.named) return naming;
    naming.call = "openat";
    options.insert(options.end(), {"-o", log.string(), "-e", "trace=access,openat"});
    const int status = run_traced(answers, options);
    naming.nth = nth_call(file_contents(log), "openat", "O_EXCL");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || naming.nth == 0)
        naming.fault =
            "traced named run: " + describe_status(status) + ", openat " + std::to_string(naming.nth);
    return naming;
}

// Adds to `options` what traces into `log` the call that names the temporary
// file and injects `what` (an strace fault) into it; why it could not, or "".
std::string inject_at_naming(const SavingPath& path, std::vector<std::string>& options,
                             const fs::path& answers, const fs::path& log, std::string_view what) {
    const NamingCall naming = naming_call(path, options, answers, log);
    if (!naming.fault.empty()) return naming.fault;
    options.insert(options.end(), {"-o", log.string(), "-e", "trace=access," + naming.call, "-e",
                                   "inject=" + naming.call + ":" + std::string(what) +
                                       ":when=" + std::to_string(naming.nth)});
    return "";
}

// A crash right after the call that gives the temporary file its name (the
// link of an unnamed one, the create of a named one) leaves nothing behind:
// the crash clean-up knew the name before the call.
class CrashWhenTheTemporaryGetsItsName : public ::testing::TestWithParam<SavingPath> {};

TEST_P(CrashWhenTheTemporaryGetsItsName, LeavesNothingBehind) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    if (!fs::exists(kStrace)) GTEST_SKIP() << kStrace << " is not installed";
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    put(root / "answers", std::string(9, '\n'));
    const fs::path log = root / "trace";

    const std::string faults = on_a_fresh_disk(root, [&] {
        std::string found;
        std::vector<std::string> options = saving_on(GetParam(), root / "answers", log, found);
        if (!found.empty()) return found;
        if (const std::string fault =
                inject_at_naming(GetParam(), options, root / "answers", log, "signal=SIGSEGV");
            !fault.empty())
            return fault;
        put("QUARRE.CFG", kOldFile);
        const int crashed = run_traced(root / "answers", options);
        if (!WIFSIGNALED(crashed) || WTERMSIG(crashed) != SIGSEGV)
            found += "crashed run: " + describe_status(crashed) + "; ";
        const std::string trace = file_contents(log);
        if (trace.find(".QUARRE.CFG.") == std::string::npos || trace.find("SIGSEGV") == std::string::npos)
            found += "not crashed where the name is made: " + trace + "; ";
        if (file_contents("QUARRE.CFG") != kOldFile) found += "the old file changed; ";
        if (const std::string left = others_in_directory(); !left.empty()) found += "left: " + left;
        return found;
    });
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Paths, CrashWhenTheTemporaryGetsItsName, ::testing::ValuesIn(kSavingPaths),
                         named_by(&SavingPath::name));

// Waits until a file is made in the directory watched by `watch` (an
// inotify descriptor), at most `timeout`; whether one was.
bool file_made(int watch, std::chrono::milliseconds timeout) {
    pollfd ready{watch, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(timeout.count())) == 1;
}

// Where the file system has no working locks (every lock call fails, as on a
// network file system without its lock service), a run that starts while
// another writes its named temporary file leaves that file alone: both runs
// write QUARRE.CFG whole and end with 0, and nothing is left behind.
TEST(Disk, WithoutLocksALivingRunKeepsItsTemporaryFile) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    QUARRE_REQUIRE_TOOL(kStrace);
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    put(root / "answers", std::string(9, '\n'));
    const fs::path log = root / "trace";

    const std::string faults = on_a_fresh_disk(root, [&] {
        std::string found;
        const std::vector<std::string> named = saving_on(kSavingPaths[1], root / "answers", log, found);
        if (!found.empty()) return found;
        // Every lock call fails, from the first one of a run on.
        std::vector<std::string> traced = named;
        traced.insert(traced.end(), {"-o", log.string(), "-e", "trace=access,/^fcntl(64)?$"});
        const int status = run_traced(root / "answers", traced);
        const int first_lock = nth_call(file_contents(log), "fcntl", "F_OFD_SETLK");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || first_lock == 0)
            return "traced run: " + describe_status(status) + ", lock " + std::to_string(first_lock);
        std::vector<std::string> without_locks = named;
        without_locks.insert(without_locks.end(),
                             {"-o", "/dev/null", "-e", "trace=access,/^fcntl(64)?$,fsync", "-e",
                              "inject=/^fcntl(64)?$:error=ENOLCK:when=" + std::to_string(first_lock) + "+"});
        std::vector<std::string> slow = without_locks;
        // The first run holds its temporary file for a while before the rename.
        slow.insert(slow.end(), {"-e", "inject=fsync:delay_enter=3000000"});

        fs::remove("QUARRE.CFG");
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, ".", IN_CREATE) < 0) return std::string("inotify failed");
        const pid_t first = start_traced(root / "answers", slow);
        if (!file_made(watch, 20s)) found += "the first run made no temporary file; ";
        ::close(watch);
        const int second = run_traced(root / "answers", without_locks);
        if (!WIFEXITED(second) || WEXITSTATUS(second) != 0)
            found += "second run: " + describe_status(second) + "; ";
        int first_status = 0;
        ::waitpid(first, &first_status, 0);
        if (!WIFEXITED(first_status) || WEXITSTATUS(first_status) != 0)
            found += "first run: " + describe_status(first_status) + "; ";
        if (file_contents("QUARRE.CFG") != kDefaultFile) found += "not written; ";
        if (const std::string left = others_in_directory(); !left.empty()) found += "left: " + left;
        return found;
    });
    EXPECT_EQ(faults, "");
}

// The name chosen for the temporary file is taken already (the call that
// would give it that name says EEXIST: the link of an unnamed file, the
// create of a named one): another name is tried, the run writes its file
// and leaves nothing else behind.
class ATemporaryNameTakenAlready : public ::testing::TestWithParam<SavingPath> {};

TEST_P(ATemporaryNameTakenAlready, IsTriedAgainUnderAnother) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    QUARRE_REQUIRE_TOOL(kStrace);
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    put(root / "answers", std::string(9, '\n'));
    const fs::path log = root / "trace";

    const std::string faults = on_a_fresh_disk(root, [&] {
        std::string found;
        std::vector<std::string> options = saving_on(GetParam(), root / "answers", log, found);
        if (!found.empty()) return found;
        if (const std::string fault =
                inject_at_naming(GetParam(), options, root / "answers", log, "error=EEXIST");
            !fault.empty())
            return fault;
        put("QUARRE.CFG", kOldFile);
        const int status = run_traced(root / "answers", options);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) found += "run: " + describe_status(status) + "; ";
        const std::string trace = file_contents(log);
        if (trace.find("EEXIST (File exists) (INJECTED)") == std::string::npos)
            found += "no name was taken: " + trace + "; ";
        if (file_contents("QUARRE.CFG") != kDefaultFile) found += "not written; ";
        if (const std::string left = others_in_directory(); !left.empty()) found += "left: " + left;
        return found;
    });
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Paths, ATemporaryNameTakenAlready, ::testing::ValuesIn(kSavingPaths),
                         named_by(&SavingPath::name));

// On the named path the temporary file is closed before the rename, and a
// close that fails (a network file system may report a lost write only
// then) fails the saving: the old file stays and nothing else is left.
TEST(Disk, AFailedCloseOfTheNamedFileKeepsTheOldOne) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    QUARRE_REQUIRE_TOOL(kStrace);
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    put(root / "answers", std::string(9, '\n'));
    const fs::path log = root / "trace";

    const std::string faults = on_a_fresh_disk(root, [&] {
        std::string found;
        std::vector<std::string> options = saving_on(kSavingPaths[1], root / "answers", log, found);
        if (!found.empty()) return found;
        // The file's close is the first after the duplicate that keeps its lock
        // (by fcntl64 on a 32-bit machine).
        std::vector<std::string> traced = options;
        traced.insert(traced.end(), {"-o", log.string(), "-e", "trace=access,/^fcntl(64)?$,close"});
        const int status = run_traced(root / "answers", traced);
        std::istringstream lines(file_contents(log));
        int closes = 0;
        int nth = 0;
        bool duplicated = false;
        for (std::string line; nth == 0 && std::getline(lines, line);) {
            if (line.find("F_DUPFD_CLOEXEC") != std::string::npos) duplicated = true;
            if (!line.starts_with("close(")) continue;
            ++closes;
            if (duplicated) nth = closes;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || nth == 0)
            return "traced named run: " + describe_status(status) + ", close " + std::to_string(nth);
        options.insert(options.end(), {"-o", "/dev/null", "-e", "trace=access,close", "-e",
                                       "inject=close:error=EIO:when=" + std::to_string(nth)});
        put("QUARRE.CFG", kOldFile);
        const int failed = run_traced(root / "answers", options);
        if (!WIFEXITED(failed) || WEXITSTATUS(failed) != 1) found += "run: " + describe_status(failed) + "; ";
        if (file_contents("QUARRE.CFG") != kOldFile) found += "the old file changed; ";
        if (const std::string left = others_in_directory(); !left.empty()) found += "left: " + left;
        return found;
    });
    EXPECT_EQ(faults, "");
}

// The temporary file's mode cannot be set: the create fails with that
// number, as the new file would keep the temporary's 0600, and the old file
// stays.
TEST(Disk, AModeThatCannotBeSetFailsTheCreate) {
    if (!fs::exists(kStrace)) GTEST_SKIP() << kStrace << " is not installed";
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    put(file, kOldFile);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    SessionOptions options = in_directory(directory.path());
    options.program = kStrace;
    options.arguments = {"-o",         "/dev/null", "-e", "trace=fchmod", "-e", "inject=fchmod:error=EPERM",
                         QUARRE_BINARY};
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    TerminalSession session(options);
    EXPECT_EQ(answer_and_wait(session), exited_with(1)) << session.describe();
    expect_quit_after(session, 75, "", 11);
    EXPECT_EQ(file_contents(file), kOldFile);
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
}

// An old file whose ACL cannot be copied to the new one, in a directory that
// hands down rights of its own (a default ACL): the new file's group bits
// are the old ACL's group entry, not its mask, and nothing of what the
// directory hands down stays, so that nobody gains a right; the run still
// writes the file. Where even the handed-down ACL cannot be taken off, the
// create fails and the old file stays.
struct UncopiedAclCase {
    std::string_view name;
    std::string_view inject;
    int error;  // the number of the error screen (a refusal); 0 for a file written
};
void PrintTo(const UncopiedAclCase& c, std::ostream* out) { *out << c.name; }

class AnAclThatCannotBeCopied : public ::testing::TestWithParam<UncopiedAclCase> {};

TEST_P(AnAclThatCannotBeCopied, GivesNoWiderRights) {
    QUARRE_REQUIRE_TOOL(kStrace);
    const UncopiedAclCase& c = GetParam();
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    if (!set_acl(directory.path().string(), kDefaultAcl,
                 {{AclUserObject, 7}, {AclUser, 7, 2003}, {AclGroupObject, 5}, {AclMask, 7}, {AclOther, 5}}))
        GTEST_SKIP() << "this file system has no ACLs";
    put(file, kOldFile);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const std::vector<AclEntry> old_acl = {
        {AclUserObject, 6}, {AclUser, 6, 65534}, {AclGroupObject, 4}, {AclMask, 6}, {AclOther, 0}};
    ASSERT_TRUE(set_acl(file.string(), kAccessAcl, old_acl));

    SessionOptions options = in_directory(directory.path());
    options.program = kStrace;
    const std::string call(c.inject.substr(0, c.inject.find(':')));
    options.arguments = {
        "-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + std::string(c.inject), QUARRE_BINARY};
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    TerminalSession session(options);
    EXPECT_EQ(answer_and_wait(session), exited_with(c.error == 0 ? 0 : 1)) << session.describe();
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
    if (c.error != 0) {
        expect_quit_after(session, c.error, "", 11);
        EXPECT_EQ(file_contents(file), kOldFile);
        const std::vector<std::uint8_t> bytes = acl_bytes(old_acl);
        EXPECT_EQ(attribute_of(file.string(), kAccessAcl), std::string(bytes.begin(), bytes.end()));
        return;
    }
    EXPECT_EQ(file_contents(file), kDefaultFile);
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(attribute_of(file.string(), kAccessAcl), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, AnAclThatCannotBeCopied,
                         ::testing::Values(UncopiedAclCase{"NotSupported", "fsetxattr:error=EOPNOTSUPP", 0},
                                           UncopiedAclCase{"NoSpace", "fsetxattr:error=ENOSPC", 0},
                                           UncopiedAclCase{"NotPermitted", "fsetxattr:error=EPERM", 0},
                                           UncopiedAclCase{"InputOutput", "fsetxattr:error=EIO", 0},
                                           UncopiedAclCase{"HandedDownAclKept", "fremovexattr:error=EPERM",
                                                           75}),
                         named_by(&UncopiedAclCase::name));

// The old file's attributes cannot be listed: on a file system without
// them it has no ACL either, and its mode is all its rights; where the
// listing fails otherwise its rights are not known, and the new file is the
// owner's alone.
struct UnlistedAttributesCase {
    std::string_view name;
    std::string_view error;
    fs::perms mode;  // of the new file
};
void PrintTo(const UnlistedAttributesCase& c, std::ostream* out) { *out << c.name; }

class UnlistedAttributes : public ::testing::TestWithParam<UnlistedAttributesCase> {};

TEST_P(UnlistedAttributes, GiveTheModeOrTheOwnersRightsAlone) {
    QUARRE_REQUIRE_TOOL(kStrace);
    const TempDirectory directory;
    const fs::path file = directory.path() / "QUARRE.CFG";
    put(file, kOldFile);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    SessionOptions options = in_directory(directory.path());
    options.program = kStrace;
    options.arguments = {"-o",         "/dev/null",
                         "-e",         "trace=llistxattr",
                         "-e",         "inject=llistxattr:error=" + std::string(GetParam().error),
                         QUARRE_BINARY};
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    TerminalSession session(options);
    EXPECT_EQ(answer_and_wait(session), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(file), kDefaultFile);
    EXPECT_EQ(fs::status(file).permissions(), GetParam().mode);
    EXPECT_EQ(directory_entries(directory.path()), std::vector<std::string>{"QUARRE.CFG"});
}

INSTANTIATE_TEST_SUITE_P(
    Errors, UnlistedAttributes,
    ::testing::Values(UnlistedAttributesCase{"NoAttributesHere", "EOPNOTSUPP",
                                             fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read},
                      UnlistedAttributesCase{"Unknown", "EIO",
                                             fs::perms::owner_read | fs::perms::owner_write}),
    named_by(&UnlistedAttributesCase::name));

// A QUARRE.CFG link that another user put into a sticky directory that
// anybody may write is refused at the create: the run quits with 75 and
// the link and the file it points to stay as they were.
TEST(Disk, ALinkPlantedInASharedDirectoryIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a link as another user";
    constexpr uid_t kNobody = 65534;
    const TempDirectory directory;
    const fs::path shared = directory.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path target = directory.path() / "mine.cfg";
    put(target, kOldFile);
    fs::create_symlink(target, shared / "QUARRE.CFG");
    ASSERT_EQ(::lchown((shared / "QUARRE.CFG").c_str(), kNobody, kNobody), 0);

    TerminalSession session(in_directory(shared));
    EXPECT_EQ(answer_and_wait(session), exited_with(1)) << session.describe();
    expect_quit_after(session, 75, "", 11);
    EXPECT_EQ(file_contents(target), kOldFile);
    EXPECT_EQ(fs::read_symlink(shared / "QUARRE.CFG"), target);
    EXPECT_EQ(directory_entries(shared), std::vector<std::string>{"QUARRE.CFG"});
}

// Runs killed with SIGKILL at random moments of the saving on a tmpfs, which
// has unnamed files: at the entry of a system call chosen at random among
// those of a run up to the rename (its writes, the file's mode, its sync).
// Not one leaves a file behind, and QUARRE.CFG is always whole, the old or
// the new.
TEST(Disk, RunsKilledWhileSavingLeaveNothingButAWholeFile) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    QUARRE_REQUIRE_TOOL(kStrace);
    constexpr int kRuns = 200;
    // A run's writes up to the rename: the first frame, the frame sent before
    // the file, then two for each of the nine lines.
    constexpr int kWrites = 20;
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    put(root / "answers", std::string(9, '\n'));
    const unsigned seed = std::random_device{}();

    const std::string faults = with_private_mounts([&] {
        const fs::path disk = root / "disk";
        fs::create_directory(disk);
        if (::mount("quarre-disk", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("mount failed");
        if (::chdir(disk.c_str()) != 0) return std::string("chdir failed");
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pick(1, kWrites + 2);
        std::string found;
        int killed_saving = 0;
        for (int run = 0; run < kRuns; ++run) {
            put("QUARRE.CFG", kOldFile);
            const int chosen = pick(random);
            const Moment moment = chosen <= kWrites       ? Moment{"write", chosen}
                                  : chosen == kWrites + 1 ? Moment{"fchmod", 1}
                                                          : Moment{"fsync", 1};
            ::waitpid(start_killed_at(root / "answers", moment), nullptr, 0);
            const std::string at =
                "run " + std::to_string(run) + " (" + moment.call + " " + std::to_string(moment.nth) + "): ";
            const std::string file = file_contents("QUARRE.CFG");
            if (file != kOldFile && file != kDefaultFile) found += at + "a cut file\n";
            if (file == kOldFile) ++killed_saving;
            for (const std::string& name : directory_entries("."))
                if (name != "QUARRE.CFG") found += at + name + " left\n";
            for (const std::string& name : directory_entries("."))
                if (name != "QUARRE.CFG") fs::remove(name);
        }
        // Most runs must have ended before the rename, or the test proves nothing.
        if (killed_saving < kRuns / 2)
            found += std::to_string(killed_saving) + " runs killed before the rename\n";
        return found;
    });
    EXPECT_EQ(faults, "") << "seed " << seed;
}

// A slow disk (a USB stick, a network file system) takes its time over the
// flush: meanwhile the terminal shows "Writing QUARRE.CFG file", not the last
// question. strace holds every fsync for a second.
TEST(Disk, ASlowFlushShowsTheWritingMessageMeanwhile) {
    if (!fs::exists(kStrace)) GTEST_SKIP() << kStrace << " is not installed";
    if (std::system((std::string(kStrace) + " -o /dev/null true >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "strace cannot trace here";
    SessionOptions options = quarre_setup();
    options.program = kStrace;
    options.arguments = {
        "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=1000000", QUARRE_BINARY};
    // LeakSanitizer cannot run under a tracer.
    options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    TerminalSession session(options);
    ASSERT_TRUE(answer_questions(session)) << session.describe();
    EXPECT_TRUE(session.wait_for_text_at(17, 28, "Writing QUARRE.CFG file")) << session.describe();
    EXPECT_EQ(session.wait_exit(), exited_with(0)) << session.describe();
    EXPECT_EQ(file_contents(session.directory() / "QUARRE.CFG"), kDefaultFile);
}

// The run ended by a signal while the file is open, during an error screen:
// the program dies of it, and neither a temporary file nor a changed
// QUARRE.CFG is left on the medium.
class SignalDuringTheWriting : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringTheWriting, LeavesNoTemporaryFile) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    const std::string prepare = put_old_file() + "cat /dev/zero > filler 2>/dev/null || true";

    TerminalSession session(on_tmpfs(root, "16k", prepare));
    ASSERT_TRUE(session.wait_for_text_at(17, 6, kColourPrompt)) << session.describe();
    session.send(std::string(9, '\r'));
    ASSERT_TRUE(session.wait_for_text_at(6, 28, error_line(61, ""))) << session.describe();
    ASSERT_EQ(::kill(-session.pid(), GetParam()), 0);  // the program and the shell around it
    // The shell reports a child that died of signal N as 128 + N.
    EXPECT_EQ(session.wait_exit(), exited_with(128 + GetParam())) << session.describe();
    // The shell around it reports the signal on the terminal afterwards.
    EXPECT_EQ(output_restoration_faults(session.output()), "") << session.describe();
    EXPECT_EQ(session.settings_now(), session.settings_before());
    EXPECT_EQ(file_contents(root / "after" / "QUARRE.CFG"), kOldFile);
    EXPECT_EQ(file_contents(root / "after" / "listing"), "QUARRE.CFG\nfiller\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheWriting, ::testing::ValuesIn(kEndingSignals),
                         named_by([](int signal) { return sigabbrev_np(signal); }));

}  // namespace
}  // namespace quarre::e2e
