// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace quarre::e2e {
namespace {

// Runs a program on a new pseudo-terminal so that a test can type to it, read its output and learn
// how it ended. The constructor opens the terminal, forks, and returns once the child's exec has
// succeeded, or throws the child's error. After that pump() is the driver: it waits on the
// terminal's master side and on a pidfd, hands output to read_available() and the ending to
// reap(). Those two record their findings in master_open_ and exit_status_, which decide what
// pump() still watches and whether the pid may still be signalled.
[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Adds one flag and keeps those already set. The get and set commands must be a pair:
// F_GETFD/F_SETFD for descriptor flags, F_GETFL/F_SETFL for status flags.
void set_flag(int fd, int get, int set, int flag) {
    const int flags = fcntl(fd, get);
    if (flags < 0 || fcntl(fd, set, flags | flag) < 0) throw_errno("fcntl");
}

// The pointers lead into the strings of `texts`, so that vector must outlive the result and stay
// unchanged. The closing null is how execve finds the end; an empty vector gives just that null.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What the program inherits of signals: those of `ignored` (`ignored_count`
// of them) ignored, `blocked` as its mask, every other action the default.
struct StartingSignals {
    const int* ignored;
    std::size_t ignored_count;
    sigset_t blocked;
};

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_program(int slave, int report_fd, const char* directory, const char* program,
                                 char* const* argv, char* const* envp, const StartingSignals& signals) {
    // A fresh session whose controlling terminal is the slave, as a terminal
    // window's shell gives a program; it is then the foreground group.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0) goto failed;
    // The copies dup2 makes do not carry close-on-exec, so they survive execve while the original
    // slave descriptor closes.
    if (dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0 || dup2(slave, STDERR_FILENO) < 0)
        goto failed;
    // This comes before execve, so a relative program path is looked up from the new directory.
    if (chdir(directory) < 0) goto failed;
    {
        // The test runner's own signal set-up must not leak into the program.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        // exec resets caught signals but keeps ignored ones ignored, hence the explicit reset. The
        // calls for SIGKILL and SIGSTOP fail, which is harmless as their action cannot change.
        for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &default_action, nullptr);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (std::size_t i = 0; i < signals.ignored_count; ++i)
            sigaction(signals.ignored[i], &ignore, nullptr);
        sigprocmask(SIG_SETMASK, &signals.blocked, nullptr);
    }
    execve(program, argv, envp);
failed:
    // Reached only on failure, since a successful execve does not return. errno is saved before
    // write can change it, and _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof error);
    _exit(127);
}

}  // namespace

ExitStatus ExitStatus::from_wait_status(int status) {
    // The signal case is tested first because WEXITSTATUS means something only for a normal exit.
    // On Linux, status 0x0009 becomes killed_by(9) and 0x0300 becomes exited_with(3).
    if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
    return exited_with(WEXITSTATUS(status));
}

ExitStatus exited_with(int code) { return ExitStatus{.exited = true, .code = code, .signal = 0}; }
ExitStatus killed_by(int signal) { return ExitStatus{.exited = false, .code = 0, .signal = signal}; }

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    if (status.exited) return out << "exit code " << status.code;
    return out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
}

// Gives the four mode words and then every control character in hexadecimal, joined by colons, so
// two settings can be compared as text. A control character of 0x7f adds ":7f". Four 64-bit words
// need at most 67 characters, which fits the buffer.
std::string stty_form(const termios& settings) {
    char field[80];
    std::snprintf(field, sizeof field, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(settings.c_iflag),
                  static_cast<unsigned long>(settings.c_oflag), static_cast<unsigned long>(settings.c_cflag),
                  static_cast<unsigned long>(settings.c_lflag));
    std::string text = field;
    for (cc_t character : settings.c_cc) {
        std::snprintf(field, sizeof field, ":%x", static_cast<unsigned>(character));
        text += field;
    }
    return text;
}

PtyProcess::PtyProcess(const Options& options) {
    winsize window{};
    window.ws_row = static_cast<unsigned short>(options.size.rows);
    window.ws_col = static_cast<unsigned short>(options.size.columns);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &window) < 0) throw_errno("openpty");
    master_ = UniqueFd(master);
    UniqueFd slave_fd(slave);
    set_flag(master, F_GETFD, F_SETFD, FD_CLOEXEC);
    set_flag(slave, F_GETFD, F_SETFD, FD_CLOEXEC);
    // Taken before the fork, so the program cannot have altered these settings yet.
    if (tcgetattr(slave, &initial_settings_) < 0) throw_errno("tcgetattr");

    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0) throw_errno("pipe2");
    UniqueFd report_read(report[0]);
    UniqueFd report_write(report[1]);

    // Everything the child needs is built before the fork: after it, the
    // child may only make async-signal-safe calls.
    std::vector<std::string> argument_texts{options.program.string()};
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment_texts = options.environment;
    const std::vector<char*> argv = pointers_to(argument_texts);
    const std::vector<char*> envp = pointers_to(environment_texts);
    const std::string directory = options.working_directory.string();
    const std::string program = options.program.string();
    StartingSignals signals{options.ignored_signals.data(), options.ignored_signals.size(), {}};
    sigemptyset(&signals.blocked);
    for (int signal : options.blocked_signals) sigaddset(&signals.blocked, signal);

    pid_ = fork();
    if (pid_ < 0) throw_errno("fork");
    if (pid_ == 0)
        become_program(slave, report_write.get(), directory.c_str(), program.c_str(), argv.data(),
                       envp.data(), signals);

    // A kept slave shares its open file description with the program's standard streams, which
    // shared_file_flags() relies on. While it stays open, the master does not report EIO when the
    // program ends.
    if (options.keep_terminal)
        kept_terminal_ = std::move(slave_fd);
    else
        slave_fd.reset();
    // The parent's copy must close before the read below, or the read would never see end of file.
    // A successful exec closes the child's copy, so 0 bytes means the program started; a failed
    // start delivers an errno value instead.
    report_write.reset();
    int child_error = 0;
    ssize_t got;
    do {
        got = read(report_read.get(), &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        int status = 0;
        // Reaped here because the destructor does not run for an object whose constructor throws.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        throw std::system_error(child_error, std::generic_category(), "starting " + program);
    }
    // read_available() and write_input() depend on this: both take EAGAIN as the sign that the
    // terminal has nothing more to give or accept for now.
    set_flag(master, F_GETFL, F_SETFL, O_NONBLOCK);
    // A pidfd becomes readable when the process ends, so one poll can wait for output and exit
    // together. The pid is still the child's even if it has already ended, as nothing has reaped
    // it.
    const long pidfd = syscall(SYS_pidfd_open, pid_, 0);
    if (pidfd < 0) throw_errno("pidfd_open");
    pidfd_ = UniqueFd(static_cast<int>(pidfd));
}

PtyProcess::~PtyProcess() {
    // With pid_ at -1, kill(pid_) would address every process the test may signal; after reaping,
    // the number could belong to another process.
    if (pid_ > 0 && !exit_status_) {
        // The child leads its own process group; take anything it started too.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        // Waits until the killed child is collected, so no zombie is left behind.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Returns once the terminal has accepted all bytes, not once the program has read them. A partial
// write just shortens the view: 2 of 5 bytes taken leaves 3 for the next round.
void PtyProcess::write_input(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(master_.get(), bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) throw_errno("write to terminal");
        // The program is not reading and the input queue is full.
        pollfd writable{.fd = master_.get(), .events = POLLOUT, .revents = 0};
        // The ten seconds limit each wait, not the whole call. If poll itself fails, the loop goes
        // back to write.
        if (poll(&writable, 1, 10'000) == 0)
            throw std::system_error(ETIMEDOUT, std::generic_category(), "typing");
    }
}

void PtyProcess::resize(TerminalSize size) {
    winsize window{};
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    // When the size really changes, the kernel sends SIGWINCH to the terminal's foreground process
    // group.
    if (ioctl(master_.get(), TIOCSWINSZ, &window) < 0) throw_errno("TIOCSWINSZ");
}

// Signals the program alone, not its process group. An ended program that pump() has not yet
// reaped still holds its pid, so the ESRCH error starts only after reaping.
void PtyProcess::send_signal(int signal) {
    // Once reaped the pid may belong to someone else.
    if (exit_status_) throw std::system_error(ESRCH, std::generic_category(), "signal to an ended program");
    if (kill(pid_, signal) < 0) throw_errno("kill");
}

// Shows status flags such as O_NONBLOCK that the program set on its standard streams, because they
// share one open file description. Needs keep_terminal.
int PtyProcess::shared_file_flags() const {
    const int flags = fcntl(kept_terminal_.get(), F_GETFL);
    if (flags < 0) throw_errno("F_GETFL");
    return flags;
}

void PtyProcess::hang_up() {
    // Closing the master hangs up the terminal, as closing a terminal window does. With
    // master_open_ false, pump() can still wait for the exit through the pidfd.
    master_.reset();
    master_open_ = false;
}

termios PtyProcess::settings() const {
    termios settings{};
    if (tcgetattr(master_.get(), &settings) < 0) throw_errno("tcgetattr");
    return settings;
}

// Appends all that is waiting and returns without blocking. Only the end of the terminal clears
// master_open_; an empty buffer leaves it set.
void PtyProcess::read_available(std::string& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master_.get(), buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        // EIO (or end of file): every slave descriptor is closed.
        if (got < 0 && errno != EIO) throw_errno("read from terminal");
        master_open_ = false;
        return;
    }
}

void PtyProcess::reap() {
    int status = 0;
    pid_t got;
    do {
        // WNOHANG gives 0 while the program still runs, and exit_status_ then stays unset.
        got = waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw_errno("waitpid");
    if (got == pid_) exit_status_ = ExitStatus::from_wait_status(status);
}

// Does one round of waiting and appends what arrived. True means call again, even if nothing was
// added; false means finished or the deadline passed, so callers loop and tell the two apart
// afterwards.
bool PtyProcess::pump(std::string& output, SteadyClock::time_point deadline) {
    if (finished()) return false;
    // poll skips negative descriptors. Without this, a closed terminal or an ended program would
    // report ready on every call and the loop would spin.
    pollfd watched[2] = {{.fd = master_open_ ? master_.get() : -1, .events = POLLIN, .revents = 0},
                         {.fd = exit_status_ ? -1 : pidfd_.get(), .events = POLLIN, .revents = 0}};
    // Rounded up so that 0.3 ms left waits 1 ms rather than 0, which would give up early. A
    // deadline already past becomes 0, which still checks once, where a negative timeout would
    // wait forever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    const int timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    const int ready = poll(watched, 2, timeout);
    if (ready < 0 && errno != EINTR) throw_errno("poll");
    if (ready < 0) return true;  // a signal to the test itself: look again
    if (ready == 0) return false;
    // Tests for any event, since a hang-up arrives as POLLHUP and not necessarily as POLLIN; the
    // read then meets EIO and clears master_open_.
    if (watched[0].revents != 0) read_available(output);
    if (watched[1].revents != 0) {
        reap();
        // What it wrote before it ended is still in the terminal's buffer.
        if (master_open_) read_available(output);
    }
    return true;
}

}  // namespace quarre::e2e
