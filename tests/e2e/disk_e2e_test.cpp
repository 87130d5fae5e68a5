// quarre-setup writing QUARRE.CFG on real file systems: a read-only file, a
// directory of that name, a read-only and a full medium (tmpfs mounts in a
// private mount namespace). Each must show its error screen, quit with exit
// code 1 and leave the old file, and nothing else, behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "quarre_program.h"
#include "required_tool.h"
#include "support/test_names.h"
#include "terminal_session.h"

namespace quarre::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kQuitting = "ERROR WRITING TO DISK. QUITTING.";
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
// name in every shell.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGSEGV, SIGABRT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT};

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
    const std::string prepare =
        "printf 'OLD\\r\\nCONFIGURATION\\r\\nLONGER THAN THE NEW ONE\\r\\n' > QUARRE.CFG\n"
        "mount -o remount,ro \"$PWD\"";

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
    const std::string prepare =
        "printf 'OLD\\r\\nCONFIGURATION\\r\\nLONGER THAN THE NEW ONE\\r\\n' > QUARRE.CFG\n"
        "cat /dev/zero > filler 2>/dev/null || true";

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

// The program under strace, answering from `answers`, killed with SIGKILL by
// strace at `moment`; returns strace's pid.
pid_t start_killed_at(const fs::path& answers, Moment moment) {
    const std::string inject =
        std::string("inject=") + moment.call + ":signal=SIGKILL:when=" + std::to_string(moment.nth);
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open(answers.c_str(), O_RDONLY);
        const int null = ::open("/dev/null", O_WRONLY);
        if (input < 0 || null < 0 || ::dup2(input, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
            ::_exit(127);
        // LeakSanitizer cannot run under a tracer.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        ::execl(kStrace, kStrace, "-o", "/dev/null", "-e", "trace=write,fchmod,fsync", "-e", inject.c_str(),
                QUARRE_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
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
    // A run's writes up to the rename: the first frame, then two for each of the nine lines.
    constexpr int kWrites = 19;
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

// The run ended by a signal while the file is open, during an error screen:
// the program dies of it, and neither a temporary file nor a changed
// QUARRE.CFG is left on the medium.
class SignalDuringTheWriting : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringTheWriting, LeavesNoTemporaryFile) {
    if (const std::string refused = mounts_refused(); !refused.empty()) GTEST_SKIP() << refused;
    const TempDirectory directory;
    const fs::path root = fs::canonical(directory.path());
    const std::string prepare =
        "printf 'OLD\\r\\nCONFIGURATION\\r\\nLONGER THAN THE NEW ONE\\r\\n' > QUARRE.CFG\n"
        "cat /dev/zero > filler 2>/dev/null || true";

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
