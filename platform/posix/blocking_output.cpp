// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The grace's state lives in signal flags, which the handlers and the run
// both read; the run changes it only with every signal blocked. The grace
// takes SIGALRM whatever the program found it to be (ignored, blocked): its
// own action while the run ends, unblocked within each guarded write, and
// what was found put back afterwards.
#include "platform/posix/blocking_output.h"

#include <sys/time.h>
#include <unistd.h>

#include "platform/posix/posix_signals.h"

namespace quarre::posix {
namespace {

// 1 while a write that may block for good is under way (see BlockingOutput).
volatile std::sig_atomic_t writing_output = 0;

// The timer repeats once it has fired, so that a write that starts just after
// it is cut too.
constexpr suseconds_t kEndingGrace = 250'000;    // microseconds, for the frames of a run that ends
constexpr suseconds_t kHandBackGrace = 100'000;  // for the hand-back of a crash or a stop
constexpr suseconds_t kLimitRepeat = 10'000;
enum : std::sig_atomic_t { kNoLimit, kLimitRunning, kLimitPassed };
volatile std::sig_atomic_t write_limit = kNoLimit;
// SIGALRM's action from before the limit took it, put back by release_output_grace().
struct sigaction alarm_found {};
volatile std::sig_atomic_t alarm_taken = 0;

extern "C" void on_write_limit(int) {
    if (write_limit == kLimitRunning) write_limit = kLimitPassed;
}

struct sigaction write_limit_action() {
    struct sigaction action {};
    action.sa_handler = on_write_limit;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the interrupted write returns
    return action;
}

itimerval limit_timer(suseconds_t microseconds) {
    itimerval timer{};
    timer.it_value.tv_usec = microseconds;
    timer.it_interval.tv_usec = kLimitRepeat;
    return timer;
}

// With every signal blocked. The run ends for a signal: the writes of its
// last frames get their grace. Where no timer can be set the output is
// given up at once, and false tells a write under way that nothing will cut
// it short.
bool start_ending_grace() {
    if (write_limit != kNoLimit) return true;
    const struct sigaction action = write_limit_action();
    struct sigaction found {};
    const itimerval timer = limit_timer(kEndingGrace);
    if (::sigaction(SIGALRM, &action, &found) == 0) {
        if (alarm_taken == 0) {
            alarm_found = found;
            alarm_taken = 1;
        }
        if (::setitimer(ITIMER_REAL, &timer, nullptr) == 0) {
            write_limit = kLimitRunning;
            return true;
        }
    }
    write_limit = kLimitPassed;
    return false;
}

// A grace that has passed stays passed: the output is given up.
void pause_ending_grace() {
    if (write_limit == kNoLimit) return;
    const itimerval off{};
    (void)::setitimer(ITIMER_REAL, &off, nullptr);  // cannot fail: the timer and the value are valid
    if (write_limit == kLimitRunning) write_limit = kNoLimit;
}

}  // namespace

BlockingOutput::BlockingOutput(PosixSignals& signals) {
    // With the signals blocked, as their handlers run.
    sigset_t all;
    sigfillset(&all);
    (void)::sigprocmask(SIG_BLOCK, &all, &mask_);  // cannot fail, as below: the requests are valid
    writing_output = 1;
    // The run is ending: the write must not wait for a terminal that may never read again.
    if (signals.termination_request() != 0) (void)start_ending_grace();  // one that cannot start has given up
    // SIGALRM reaches the grace even where the program was started with it
    // blocked; while it is not the grace's, it keeps the action found.
    sigset_t during = mask_;
    sigdelset(&during, SIGALRM);
    (void)::sigprocmask(SIG_SETMASK, &during, nullptr);
}

BlockingOutput::~BlockingOutput() {
    sigset_t all;
    sigfillset(&all);
    (void)::sigprocmask(SIG_BLOCK, &all, nullptr);
    writing_output = 0;
    pause_ending_grace();
    (void)::sigprocmask(SIG_SETMASK, &mask_, nullptr);
}

bool BlockingOutput::given_up() const { return write_limit == kLimitPassed; }

bool give_the_output_its_grace() { return writing_output == 0 || start_ending_grace(); }

void write_briefly(int fd, const char* bytes, std::size_t size) {
    const struct sigaction action = write_limit_action();
    struct sigaction found {};
    if (::sigaction(SIGALRM, &action, &found) != 0) return;
    const std::sig_atomic_t limit_found = write_limit;
    write_limit = kLimitRunning;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigset_t mask;
    (void)::sigprocmask(SIG_UNBLOCK, &alarm, &mask);
    const itimerval timer = limit_timer(kHandBackGrace);
    itimerval timer_found{};
    if (::setitimer(ITIMER_REAL, &timer, &timer_found) == 0) {
        [[maybe_unused]] ssize_t written = ::write(fd, bytes, size);
        // Unblocked meanwhile: a SIGALRM of this timer has reached its handler by now.
        (void)::setitimer(ITIMER_REAL, &timer_found, nullptr);
    }
    (void)::sigprocmask(SIG_SETMASK, &mask, nullptr);
    write_limit = limit_found;
    (void)::sigaction(SIGALRM, &found, nullptr);
}

void reset_output_grace() {
    writing_output = 0;
    write_limit = kNoLimit;
    alarm_taken = 0;
}

void release_output_grace() {
    pause_ending_grace();
    write_limit = kNoLimit;
    if (alarm_taken != 0) (void)::sigaction(SIGALRM, &alarm_found, nullptr);  // best effort: the run is over
    alarm_taken = 0;
}

}  // namespace quarre::posix
