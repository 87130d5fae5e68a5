#include "platform/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/posix/crash_cleanup.h"

namespace quarre::posix {
namespace {

// Set by the handlers, read by the run.
volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t terminate_flag = 0;  // the signal's number
volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t resume_flag = 0;
volatile std::sig_atomic_t wake_write_fd = -1;
// The descriptor of a write that may block for good (see BlockingOutput), and
// its flags from before a terminating signal made it non-blocking, -1 while not.
volatile std::sig_atomic_t blocking_output_fd = -1;
volatile std::sig_atomic_t blocking_output_flags = -1;

// What the crash handler restores; filled while `armed` is 0.
struct CrashTerminal {
    volatile std::sig_atomic_t armed = 0;
    int settings_fd = -1;
    int output_fd = -1;
    termios saved{};
    std::array<char, 64> reset{};
    std::size_t reset_size = 0;
};
CrashTerminal crash_terminal;

void wake() {
    int fd = wake_write_fd;
    if (fd < 0) return;
    char byte = 0;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
}

extern "C" void on_break(int) {
    int saved_errno = errno;
    break_flag = 1;
    wake();
    errno = saved_errno;
}

// Async-signal-safe; runs with every signal blocked, so once at a time.
void make_blocking_output_nonblocking() {
    int fd = blocking_output_fd;
    if (fd < 0 || blocking_output_flags >= 0) return;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
    if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) blocking_output_flags = flags;
}

// For the handlers: what the terminal does not take at once is dropped, so
// that a terminal that has stopped reading cannot hold them up.
void write_without_blocking(int fd, const char* bytes, std::size_t size) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return;
    if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    [[maybe_unused]] ssize_t written = ::write(fd, bytes, size);
    if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
}

// Whether this process group holds the terminal whose settings were changed.
bool holds_the_terminal() {
    return crash_terminal.armed != 0 && ::tcgetpgrp(crash_terminal.settings_fd) == ::getpgrp();
}

void hand_back_terminal_now() {
    write_without_blocking(crash_terminal.output_fd, crash_terminal.reset.data(), crash_terminal.reset_size);
    ::tcsetattr(crash_terminal.settings_fd, TCSANOW, &crash_terminal.saved);
}

extern "C" void on_terminate(int signal) {
    int saved_errno = errno;
    if (terminate_flag == 0) terminate_flag = signal;
    // A write the terminal does not take now returns, so that the run can end.
    make_blocking_output_nonblocking();
    wake();
    errno = saved_errno;
}

// SIGTSTP, SIGTTIN, SIGTTOU: the terminal is handed back, then the process
// stops as the signal's default action does; once it is continued (or was
// not stopped at all, in an orphaned process group) the run takes the
// terminal over again and repaints.
extern "C" void on_stop(int signal) {
    int saved_errno = errno;
    if (terminate_flag == 0) {
        if (holds_the_terminal()) hand_back_terminal_now();
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        struct sigaction ours {};
        ::sigaction(signal, &stop, &ours);
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal);
        sigset_t during;
        ::raise(signal);  // pending until unblocked here
        ::sigprocmask(SIG_UNBLOCK, &just_this, &during);
        ::sigprocmask(SIG_SETMASK, &during, nullptr);
        ::sigaction(signal, &ours, nullptr);
        resume_flag = 1;
        wake();
    }
    errno = saved_errno;
}

extern "C" void on_resize(int) {
    int saved_errno = errno;
    resize_flag = 1;
    wake();
    errno = saved_errno;
}

extern "C" void on_resume(int) {
    int saved_errno = errno;
    resume_flag = 1;
    wake();
    errno = saved_errno;
}

// Async-signal-safe calls only. SA_RESETHAND has put the default action back,
// so the signal raised again ends the process as it would have.
extern "C" void on_crash(int signal) {
    if (crash_terminal.armed != 0) {
        ::tcsetattr(crash_terminal.settings_fd, TCSANOW, &crash_terminal.saved);
        write_without_blocking(crash_terminal.output_fd, crash_terminal.reset.data(),
                               crash_terminal.reset_size);
    }
    remove_registered_temporary_file();
    ::raise(signal);
}

enum class Role { Break, Terminate, KeepIgnoredTerminate, Resize, Resume, Stop, Crash, Ignore };

struct Handling {
    int signal;
    Role role;
};

constexpr Handling kHandlings[] = {
    {SIGQUIT, Role::Break},
    {SIGTERM, Role::Terminate},
    {SIGINT, Role::KeepIgnoredTerminate},
    {SIGHUP, Role::KeepIgnoredTerminate},
    // Every other signal whose default ends the process ends the run as
    // SIGTERM does, so that the terminal and the disk are left in order.
    {SIGUSR1, Role::KeepIgnoredTerminate},
    {SIGUSR2, Role::KeepIgnoredTerminate},
    {SIGALRM, Role::KeepIgnoredTerminate},
    {SIGXCPU, Role::KeepIgnoredTerminate},
    {SIGVTALRM, Role::KeepIgnoredTerminate},
    {SIGPROF, Role::KeepIgnoredTerminate},
#ifdef SIGPWR
    {SIGPWR, Role::KeepIgnoredTerminate},
#endif
#ifdef SIGIO
    {SIGIO, Role::KeepIgnoredTerminate},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Role::KeepIgnoredTerminate},
#endif
    {SIGWINCH, Role::Resize},
    {SIGCONT, Role::Resume},
    {SIGTSTP, Role::Stop},
    {SIGTTIN, Role::Stop},
    {SIGTTOU, Role::Stop},
    {SIGSEGV, Role::Crash},
    {SIGABRT, Role::Crash},
    {SIGBUS, Role::Crash},
    {SIGFPE, Role::Crash},
    {SIGILL, Role::Crash},
    {SIGSYS, Role::Crash},
    // A terminal that has gone away is noticed by the failed write instead.
    {SIGPIPE, Role::Ignore},
    // A file-size limit is a write that fails (EFBIG), not the end of the run.
    {SIGXFSZ, Role::Ignore},
};

void (*handler_for(Role role))(int) {
    switch (role) {
        case Role::Break:
            return on_break;
        case Role::Terminate:
        case Role::KeepIgnoredTerminate:
            return on_terminate;
        case Role::Resize:
            return on_resize;
        case Role::Resume:
            return on_resume;
        case Role::Stop:
            return on_stop;
        case Role::Crash:
            return on_crash;
        case Role::Ignore:
            return SIG_IGN;
    }
    return SIG_DFL;
}

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

void make_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) fail(errno);
    int fd_flags = ::fcntl(fd, F_GETFD);
    if (fd_flags < 0 || ::fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) < 0) fail(errno);
}

}  // namespace

PosixSignals::PosixSignals() {
    // The handlers reach one instance's pipe: two at once would steal each other's wake-ups.
    if (wake_write_fd != -1) fail(EBUSY);
    try {
        install();
    } catch (...) {
        uninstall();
        throw;
    }
}

void PosixSignals::install() {
    break_flag = 0;
    terminate_flag = 0;
    resize_flag = 0;
    resume_flag = 0;

    int fds[2];
    if (::pipe(fds) != 0) fail(errno);
    wake_read_ = fds[0];
    wake_write_ = fds[1];
    make_nonblocking(wake_read_);
    make_nonblocking(wake_write_);
    wake_write_fd = wake_write_;

    // The crash handler runs on a stack of its own, so that a stack overflow
    // still restores the terminal.
    std::size_t stack_size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
    crash_stack_ = std::make_unique_for_overwrite<char[]>(stack_size);  // untouched until a crash
    stack_t stack{};
    stack.ss_sp = crash_stack_.get();
    stack.ss_size = stack_size;
    stack_installed_ = ::sigaltstack(&stack, &previous_stack_) == 0;

    sigset_t handled;
    sigemptyset(&handled);
    for (const Handling& handling : kHandlings) {
        struct sigaction action {};
        action.sa_handler = handler_for(handling.role);
        // These handlers touch the output's flags and the terminal: one at a time.
        if (handling.role == Role::Terminate || handling.role == Role::KeepIgnoredTerminate ||
            handling.role == Role::Stop) {
            sigfillset(&action.sa_mask);
        } else {
            sigemptyset(&action.sa_mask);
        }
        action.sa_flags = handling.role == Role::Crash ? SA_RESETHAND | SA_ONSTACK : SA_RESTART;
        struct sigaction old {};
        // A stop ignored by whoever started the program stays ignored too:
        // a write from the background, say, is then meant to go through.
        if (handling.role == Role::KeepIgnoredTerminate || handling.role == Role::Stop) {
            if (::sigaction(handling.signal, nullptr, &old) != 0) fail(errno);
            if (old.sa_handler == SIG_IGN) continue;
            if (::sigaction(handling.signal, &action, nullptr) != 0) fail(errno);
        } else if (::sigaction(handling.signal, &action, &old) != 0) {
            fail(errno);
        }
        saved_.push_back(Saved{handling.signal, old});
        if (handling.role != Role::Ignore) sigaddset(&handled, handling.signal);
    }
    // A signal blocked by the parent would never reach its handler.
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

PosixSignals::~PosixSignals() { uninstall(); }

void PosixSignals::uninstall() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) ::sigaction(it->signal, &it->action, nullptr);
    if (stack_installed_) ::sigaltstack(&previous_stack_, nullptr);
    saved_.clear();
    stack_installed_ = false;
    wake_write_fd = -1;
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
    wake_read_ = wake_write_ = -1;
}

bool PosixSignals::take_break_request() {
    if (break_flag == 0) return false;
    break_flag = 0;
    return true;
}

int PosixSignals::termination_request() { return terminate_flag; }

bool PosixSignals::break_requested() const { return break_flag != 0; }

bool PosixSignals::take_resize() {
    if (resize_flag == 0) return false;
    resize_flag = 0;
    return true;
}

bool PosixSignals::take_resume() {
    if (resume_flag == 0) return false;
    resume_flag = 0;
    return true;
}

void PosixSignals::request_termination(int signal) {
    if (terminate_flag == 0) terminate_flag = signal;
    wake();
}

void PosixSignals::drain_wakes() {
    std::array<char, 64> bytes;
    while (::read(wake_read_, bytes.data(), bytes.size()) > 0) {
    }
}

void register_terminal_for_crash(int settings_fd, const termios& saved, int output_fd,
                                 std::string_view reset) {
    crash_terminal.armed = 0;
    crash_terminal.settings_fd = settings_fd;
    crash_terminal.output_fd = output_fd;
    crash_terminal.saved = saved;
    crash_terminal.reset_size = std::min(reset.size(), crash_terminal.reset.size());
    std::copy_n(reset.begin(), crash_terminal.reset_size, crash_terminal.reset.begin());
    std::atomic_signal_fence(std::memory_order_seq_cst);  // filled before the handler may look
    crash_terminal.armed = 1;
}

void forget_terminal_for_crash() { crash_terminal.armed = 0; }

BlockingOutput::BlockingOutput(int fd) : fd_(fd) {
    blocking_output_fd = fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (terminate_flag == 0) return;
    // The run is ending: the write must not wait for a terminal that may never
    // read again. With the signals blocked, as their handlers run.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    make_blocking_output_nonblocking();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

BlockingOutput::~BlockingOutput() {
    blocking_output_fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (blocking_output_flags < 0) return;
    ::fcntl(fd_, F_SETFL, static_cast<int>(blocking_output_flags));
    blocking_output_flags = -1;
}

void die_of_signal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}

}  // namespace quarre::posix
