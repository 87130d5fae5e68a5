// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The handlers keep to async-signal-safe calls, and those that return leave
// errno as they found it; they set flags, wake the waits (wake_pipe.h), give
// a blocked write its grace (blocking_output.h) and hand the terminal back or
// clean up after a crash (crash_cleanup.h).
#include "platform/posix/posix_signals.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/posix/blocking_output.h"
#include "platform/posix/crash_cleanup.h"
#include "platform/posix/wake_pipe.h"

namespace quarre::posix {
namespace {

// Set by the handlers, read by the run.
volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t terminate_flag = 0;  // the signal's number
volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t resume_flag = 0;

// The crash handler's stack, where the handler alone writes; in the zeroed
// data, so it costs neither memory nor a system call until then.
alignas(16) std::array<char, 64 * 1024> crash_stack;

// Held by each handler that returns: errno as the interrupted code left it.
class KeptErrno {
public:
    KeptErrno() : saved_(errno) {}
    ~KeptErrno() { errno = saved_; }
    KeptErrno(const KeptErrno&) = delete;
    KeptErrno& operator=(const KeptErrno&) = delete;

private:
    int saved_;
};

extern "C" void on_break(int) {
    const KeptErrno kept;
    break_flag = 1;
    wake_waits();
}

// Where the run cannot end on its way, as after a crash: the terminal and
// the temporary file put back, then the death of the signal kept.
[[noreturn]] void end_at_once() {
    const int signal = terminate_flag;
    clean_up_after_crash();
    die_of_signal(signal);
    ::_exit(128 + signal);
}

extern "C" void on_terminate(int signal) {
    const KeptErrno kept;
    if (terminate_flag == 0) terminate_flag = signal;
    // A write the terminal does not take gets its grace, so that the run can
    // end; one that nothing can cut short (no timer to be had) would hold the
    // run for as long as the terminal reads nothing.
    if (!give_the_output_its_grace()) end_at_once();
    wake_waits();
}

// SIGTSTP, SIGTTIN, SIGTTOU: the terminal is handed back, then the process
// stops as the signal's default action does; once it is continued (or was
// not stopped at all, in an orphaned process group) the run takes the
// terminal over again and repaints.
extern "C" void on_stop(int signal) {
    const KeptErrno kept;
    if (terminate_flag == 0) {
        hand_back_terminal_for_stop();
        struct sigaction stop {};
        stop.sa_handler = SIG_DFL;
        sigemptyset(&stop.sa_mask);
        struct sigaction ours {};
        // None of these can fail: the signal and the requests are valid.
        (void)::sigaction(signal, &stop, &ours);
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal);
        sigset_t during;
        (void)::raise(signal);  // pending until unblocked here
        (void)::sigprocmask(SIG_UNBLOCK, &just_this, &during);
        (void)::sigprocmask(SIG_SETMASK, &during, nullptr);
        (void)::sigaction(signal, &ours, nullptr);
        resume_flag = 1;
        wake_waits();
    }
}

extern "C" void on_resize(int) {
    const KeptErrno kept;
    resize_flag = 1;
    wake_waits();
}

extern "C" void on_resume(int) {
    const KeptErrno kept;
    resume_flag = 1;
    wake_waits();
}

// Async-signal-safe calls only. SA_RESETHAND has put the default action back,
// so the signal raised again ends the process as it would have.
extern "C" void on_crash(int signal) {
    clean_up_after_crash();
    (void)::raise(signal);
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
#ifdef SIGEMT
    {SIGEMT, Role::KeepIgnoredTerminate},  // mips, sparc, alpha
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
    {SIGTRAP, Role::Crash},
    // A terminal that has gone away is noticed by the failed write instead.
    {SIGPIPE, Role::Ignore},
    // A file-size limit is a write that fails (EFBIG), not the end of the run.
    {SIGXFSZ, Role::Ignore},
};

// Every signal taken: the table, then the real-time signals that the C library
// leaves to programs, which are known only at run time and end the run as
// SIGTERM does.
template <typename Take>
void for_each_handling(Take take) {
    for (const Handling& handling : kHandlings) take(handling);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        take(Handling{signal, Role::KeepIgnoredTerminate});
}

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

}  // namespace

PosixSignals::PosixSignals() {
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
    reset_output_grace();

    // The crash handler runs on a stack of its own, so that a stack overflow
    // still restores the terminal. Its pages are untouched until a crash.
    stack_t stack{};
    stack.ss_sp = crash_stack.data();
    stack.ss_size = crash_stack.size();
    if (const auto needed = static_cast<std::size_t>(SIGSTKSZ); needed > crash_stack.size()) {
        crash_stack_ = std::make_unique_for_overwrite<char[]>(needed);
        stack.ss_sp = crash_stack_.get();
        stack.ss_size = needed;
    }
    stack_installed_ = ::sigaltstack(&stack, &previous_stack_) == 0;

    // A signal to be left ignored where it was ignored at the start is set
    // with one sigaction, blocked meanwhile, and one found ignored gets its
    // SIG_IGN back, which drops whatever arrived in between: one call a
    // signal rather than a look and then a change.
    auto keeps_ignored = [](Role role) { return role == Role::KeepIgnoredTerminate || role == Role::Stop; };
    sigset_t kept;
    sigemptyset(&kept);
    for_each_handling([&](const Handling& handling) {
        if (keeps_ignored(handling.role)) sigaddset(&kept, handling.signal);
    });
    struct MaskGuard {
        sigset_t found;
        bool restore = true;
        ~MaskGuard() {
            if (restore) (void)::sigprocmask(SIG_SETMASK, &found, nullptr);  // cannot fail: it was the mask
        }
    } mask;
    if (::sigprocmask(SIG_BLOCK, &kept, &mask.found) != 0) {
        mask.restore = false;
        fail(errno);
    }

    sigset_t handled;
    sigemptyset(&handled);
    for_each_handling([&](const Handling& handling) {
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
        if (::sigaction(handling.signal, &action, &old) != 0) fail(errno);
        // A stop ignored by whoever started the program stays ignored too:
        // a write from the background, say, is then meant to go through.
        if (keeps_ignored(handling.role) && old.sa_handler == SIG_IGN) {
            if (::sigaction(handling.signal, &old, nullptr) != 0) fail(errno);
            return;
        }
        saved_.push_back(Saved{handling.signal, old});
        if (handling.role != Role::Ignore) sigaddset(&handled, handling.signal);
    });
    // The mask as found, less what is handled now: a signal blocked by the
    // parent would never reach its handler.
    sigset_t unblocked = mask.found;
    for_each_handling([&](const Handling& handling) {
        if (sigismember(&handled, handling.signal) == 1) sigdelset(&unblocked, handling.signal);
    });
    if (::sigprocmask(SIG_SETMASK, &unblocked, nullptr) == 0) mask.restore = false;
}

PosixSignals::~PosixSignals() { uninstall(); }

void PosixSignals::uninstall() {
    // SIGALRM as the grace found it, then every action as found at the start.
    // Best effort: each is put back whether or not another could be, and the
    // run is over.
    release_output_grace();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        (void)::sigaction(it->signal, &it->action, nullptr);
    if (stack_installed_) (void)::sigaltstack(&previous_stack_, nullptr);
    saved_.clear();
    stack_installed_ = false;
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
    wake_waits();
}

void die_of_signal(int signal) {
    // None of these can fail for a signal that ends the run; should the
    // process live on, the caller ends it with the shell's code for the signal.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    (void)::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    (void)::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    (void)::raise(signal);
}

}  // namespace quarre::posix
