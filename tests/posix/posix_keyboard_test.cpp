// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The keyboard, the clock and the signals of the real machine, on a pipe in
// place of the terminal. Signals are raised in the test process itself.
#include "platform/posix/posix_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/crash_cleanup.h"
#include "platform/posix/posix_signals.h"
#include "platform/posix/posix_timer.h"
#include "platform/posix/waiting.h"
#include "support/key_printer.h"

namespace quarre::posix {
namespace {

using namespace quarre::shared;  // the pieces every back end reads with

using std::chrono::milliseconds;

constexpr Key ch(int code) { return Key{Key::Kind::Character, static_cast<std::uint8_t>(code)}; }

class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        read_ = fds[0];
        write_ = fds[1];
    }
    ~Pipe() {
        ::close(read_);
        close_writer();
    }
    int reader() const { return read_; }
    void write(std::string_view bytes) {
        ASSERT_EQ(::write(write_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void close_writer() {
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }

private:
    int read_ = -1;
    int write_ = -1;
};

// Does `action` after `delay`, from another thread, while the test's own
// thread sleeps.
class Later {
public:
    template <typename Action>
    Later(milliseconds delay, Action action)
        : thread_([delay, action] {
              std::this_thread::sleep_for(delay);
              action();
          }) {}
    ~Later() { thread_.join(); }

private:
    std::thread thread_;
};

// The actions of `signals` at their defaults while it lives: a test program
// started with them ignored (from nohup, or as a background job of a shell
// without job control) would otherwise see them stay ignored, as the
// program rightly keeps them.
class DefaultActions {
public:
    explicit DefaultActions(std::initializer_list<int> signals) {
        for (int signal : signals) {
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            Found found{signal, {}};
            ::sigaction(signal, &action, &found.action);
            found_.push_back(found);
        }
    }
    ~DefaultActions() {
        for (auto it = found_.rbegin(); it != found_.rend(); ++it)
            ::sigaction(it->signal, &it->action, nullptr);
    }
    DefaultActions(const DefaultActions&) = delete;
    DefaultActions& operator=(const DefaultActions&) = delete;

private:
    struct Found {
        int signal;
        struct sigaction action;
    };
    std::vector<Found> found_;
};

// Sends `signal` to this process after `delay`.
struct LateSignal : Later {
    LateSignal(int signal, milliseconds delay) : Later(delay, [signal] { ::kill(::getpid(), signal); }) {}
};

struct KeyboardOnAPipe : testing::Test {
    DefaultActions defaults{SIGINT, SIGHUP, SIGTERM};
    PosixSignals signals;
    Pipe input;
    int sleeps = 0;
    int resizes_seen = 0;  // by the hook before each sleep, as the display sees them
    int read_error = 0;    // the errno of a failed read, as the keyboard tells it
    PosixKeyboard keyboard{signals, [this] { count_sleep(); }, input.reader(), Multiplexer::None,
                           [this](int error) { read_error = error; }};

    void count_sleep() {
        ++sleeps;
        if (signals.take_resize()) ++resizes_seen;
    }

    Key next_key() {
        Key key;
        EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::Key);
        return key;
    }
};

TEST_F(KeyboardOnAPipe, HandsOutTheKeysInOrderThenTheEndOfInput) {
    input.write("n\r\ncom2\n\x1b[D\x7f");
    input.close_writer();
    for (Key expected :
         {ch('n'), ch(13), ch('c'), ch('o'), ch('m'), ch('2'), ch(13), Key{Key::Kind::Left, 0}, ch(8)}) {
        EXPECT_EQ(next_key(), expected);
    }
    Key key;
    EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::EndOfInput);
    EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::EndOfInput);
    EXPECT_EQ(read_error, 0);
}

TEST_F(KeyboardOnAPipe, ALoneEscCountsAfterItsWait) {
    input.write("\x1b");
    TimePoint start = monotonic_now();
    EXPECT_EQ(next_key(), ch(27));
    EXPECT_GE(monotonic_now() - start, kEscapeWait);
}

TEST_F(KeyboardOnAPipe, AnEscAtTheEndOfInputCountsAtOnce) {
    input.write("\x1b");
    input.close_writer();
    EXPECT_EQ(next_key(), ch(27));
}

TEST_F(KeyboardOnAPipe, TheDeadlineEndsTheWait) {
    Key key;
    EXPECT_EQ(keyboard.wait_key(monotonic_now(), key), Wake::Deadline);
    TimePoint deadline = monotonic_now() + milliseconds(20);
    EXPECT_EQ(keyboard.wait_key(deadline, key), Wake::Deadline);
    EXPECT_GE(monotonic_now(), deadline);
}

TEST_F(KeyboardOnAPipe, TheBreakKeyWakesTheWaitAndStaysRequested) {
    input.write("x");
    ::raise(SIGQUIT);
    Key key;
    EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::Break);
    EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::Break);  // until taken
    EXPECT_TRUE(signals.take_break_request());
    EXPECT_FALSE(signals.take_break_request());
    EXPECT_EQ(next_key(), ch('x'));  // the key stayed queued
}

TEST_F(KeyboardOnAPipe, ATerminatingSignalWakesAWaitAtOnce) {
    TimePoint start = monotonic_now();
    {
        LateSignal later(SIGTERM, milliseconds(30));
        Key key;
        EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::Terminate);
    }
    EXPECT_EQ(signals.termination_request(), SIGTERM);
    EXPECT_LT(monotonic_now() - start,
              std::chrono::seconds(10));  // a generous bound: it was woken, not timed out
}

TEST_F(KeyboardOnAPipe, TheFirstTerminatingSignalIsTheOneKept) {
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    EXPECT_EQ(signals.termination_request(), SIGHUP);
}

// The code a handler interrupts finds errno as it left it, also when the
// handler's wake-up fails on a full pipe (EAGAIN).
TEST_F(KeyboardOnAPipe, TheHandlersLeaveErrnoAsTheyFoundIt) {
    const int page = 4096;
    ASSERT_EQ(::fcntl(signals.wake_fd(), F_SETPIPE_SZ, page), page);
    for (int wake = 0; wake < page; ++wake) ::raise(SIGWINCH);  // one byte each: the pipe is full
    for (int signal : {SIGWINCH, SIGCONT, SIGQUIT, SIGTERM}) {
        errno = EDOM;
        ::raise(signal);
        EXPECT_EQ(errno, EDOM) << sigabbrev_np(signal);
    }
}

#ifdef QUARRE_TESTS_UNDER_EMULATOR
volatile sig_atomic_t g_first_handled = 0;

// Whether the emulator hands over two signals pending at once as the kernel
// does, the lower first and the other after its handler (which blocks every
// signal) has returned. Under qemu-riscv64 the higher runs first, whatever
// the program asks.
bool emulator_runs_pending_signals_in_turn() {
    struct sigaction probe {};
    probe.sa_handler = [](int signal) {
        if (g_first_handled == 0) g_first_handled = signal;
    };
    sigfillset(&probe.sa_mask);
    struct sigaction hangup {};
    struct sigaction terminate {};
    ::sigaction(SIGHUP, &probe, &hangup);
    ::sigaction(SIGTERM, &probe, &terminate);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGHUP);
    sigaddset(&both, SIGTERM);
    sigset_t found;
    g_first_handled = 0;
    ::pthread_sigmask(SIG_BLOCK, &both, &found);
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    ::pthread_sigmask(SIG_SETMASK, &found, nullptr);
    ::sigaction(SIGHUP, &hangup, nullptr);
    ::sigaction(SIGTERM, &terminate, nullptr);
    return g_first_handled == SIGHUP;
}
#endif

// The handlers of the terminating signals run one at a time: of two that
// arrive together, the kernel hands over the lower first, and the other
// waits until its handler is done instead of running inside it.
TEST(PosixSignals, TwoTerminatingSignalsAtOnceRunOneAfterTheOther) {
#ifdef QUARRE_TESTS_UNDER_EMULATOR
    if (!emulator_runs_pending_signals_in_turn())
        GTEST_SKIP()
            << "this emulator runs two pending signals' handlers at once, the higher first: left out";
#endif
    DefaultActions defaults{SIGHUP, SIGTERM, SIGPROF};
    for (auto [one, other] : {std::pair{SIGHUP, SIGTERM}, std::pair{SIGTERM, SIGPROF}}) {
        PosixSignals signals;
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, one);
        sigaddset(&both, other);
        sigset_t found;
        ::pthread_sigmask(SIG_BLOCK, &both, &found);
        ::raise(other);
        ::raise(one);
        ::pthread_sigmask(SIG_SETMASK, &found, nullptr);  // both at once
        EXPECT_EQ(signals.termination_request(), std::min(one, other))
            << sigabbrev_np(one) << sigabbrev_np(other);
    }
}

TEST_F(KeyboardOnAPipe, AResizeDuringAWaitRunsTheWakeHook) {
    {
        Later later(milliseconds(10), [this] {
            ::kill(::getpid(), SIGWINCH);
            std::this_thread::sleep_for(milliseconds(50));
            input.write("x");
        });
        EXPECT_EQ(next_key(), ch('x'));
    }
    EXPECT_EQ(resizes_seen, 1);
}

// Keys already waiting, a few or a paste longer than one read takes, are
// all taken before the wait sleeps, so that the display sends no frame
// between them.
TEST(PosixKeyboard, KeysAlreadyWaitingAreTakenWithoutSleeping) {
    for (std::size_t length : {std::size_t{3}, std::size_t{10'000}}) {
        PosixSignals signals;
        Pipe input;
        int sleeps = 0;
        PosixKeyboard keyboard(
            signals, [&] { ++sleeps; }, input.reader());
        std::string keys;
        for (std::size_t i = 0; i < length; ++i) keys += static_cast<char>('a' + i % 26);
        input.write(keys);
        for (char c : keys) {
            Key key;
            ASSERT_EQ(keyboard.wait_key(std::nullopt, key), Wake::Key);
            ASSERT_EQ(key, ch(c));
        }
        EXPECT_EQ(sleeps, 0) << length << " keys";
        Key key;
        EXPECT_EQ(keyboard.wait_key(monotonic_now() + milliseconds(5), key), Wake::Deadline);
        EXPECT_EQ(sleeps, 1) << length << " keys";
    }
}

TEST_F(KeyboardOnAPipe, DiscardDropsWhatTheDecoderHolds) {
    input.write("abc\x1b[");
    EXPECT_EQ(next_key(), ch('a'));  // the whole write is read at once
    keyboard.discard_keys();
    input.write("D");
    EXPECT_EQ(next_key(), ch('D'));
}

// The keyboard hands its decoder the multiplexer it was told of: behind one,
// ESC and a digit in one read are Esc and the digit; elsewhere an Alt
// combination.
TEST(PosixKeyboard, EscAndAKeyInOneReadBehindAMultiplexer) {
    for (Multiplexer multiplexer : {Multiplexer::None, Multiplexer::InBetween}) {
        const bool behind_multiplexer = multiplexer == Multiplexer::InBetween;
        PosixSignals signals;
        Pipe input;
        PosixKeyboard keyboard(signals, nullptr, input.reader(), multiplexer);
        input.write(
            "\x1b"
            "3");
        input.close_writer();
        std::vector<Key> keys;
        Key key;
        while (keyboard.wait_key(std::nullopt, key) == Wake::Key) keys.push_back(key);
        const std::vector<Key> expected = behind_multiplexer ? std::vector<Key>{ch(27), ch('3')}
                                                             : std::vector<Key>{Key{Key::Kind::Other, 0}};
        EXPECT_EQ(keys, expected) << (behind_multiplexer ? "behind a multiplexer" : "outside one");
    }
}

// An input that cannot be read ends the input, and the harness is told why:
// a descriptor that names no open file, or a directory given as standard
// input (quarre-setup < .), which poll() finds readable for ever.
TEST(PosixKeyboard, AnInputThatCannotBeReadEndsTheInput) {
    PosixSignals signals;  // its pipe made first, so that no number below is reused
    const int directory = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const int closed = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(closed, 0);
    ::close(closed);  // its number now names no open file
    const struct {
        const char* name;
        int fd;
        int error;
    } cases[] = {{"a closed descriptor", closed, EBADF}, {"a directory", directory, EISDIR}};
    for (const auto& c : cases) {
        int read_error = 0;
        PosixKeyboard keyboard(signals, nullptr, c.fd, Multiplexer::None,
                               [&](int error) { read_error = error; });
        Key key;
        EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::EndOfInput) << c.name;
        EXPECT_EQ(read_error, c.error) << c.name;
    }
    ::close(directory);
}

// A terminal whose other side has closed (its window, an ssh link) reads
// nothing, or fails with EIO, and sends this program no SIGHUP when it is not
// the controlling terminal's session leader: the run ends as a hang-up.
TEST(PosixKeyboard, ATerminalThatIsGoneEndsTheRunAsAHangUp) {
    DefaultActions defaults{SIGHUP};
    PosixSignals signals;
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(::grantpt(controller), 0);
    ASSERT_EQ(::unlockpt(controller), 0);
    const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int read_error = 0;
    PosixKeyboard keyboard(signals, nullptr, terminal, Multiplexer::None,
                           [&](int error) { read_error = error; });
    ::close(controller);
    Key key;
    EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::Terminate);
    EXPECT_EQ(signals.termination_request(), SIGHUP);
    EXPECT_EQ(read_error, EIO);
    ::close(terminal);
}

TEST(PosixTimer, SleepsUntilTheDeadline) {
    PosixSignals signals;
    PosixTimer timer(signals, nullptr);
    EXPECT_EQ(timer.sleep_until(timer.now() - milliseconds(1)), Wake::Deadline);
    TimePoint deadline = timer.now() + milliseconds(30);
    EXPECT_EQ(timer.sleep_until(deadline), Wake::Deadline);
    EXPECT_GE(timer.now(), deadline);
}

TEST(PosixTimer, ATerminatingSignalEndsTheSleep) {
    DefaultActions defaults{SIGINT};
    PosixSignals signals;
    PosixTimer timer(signals, nullptr);
    TimePoint start = timer.now();
    {
        LateSignal later(SIGINT, milliseconds(30));
        EXPECT_EQ(timer.sleep_until(start + std::chrono::seconds(30)), Wake::Terminate);
    }
    EXPECT_EQ(signals.termination_request(), SIGINT);
    EXPECT_LT(timer.now() - start, std::chrono::seconds(10));
}

TEST(PosixTimer, TheBreakKeyDoesNotCutASleepShort) {
    PosixSignals signals;
    PosixTimer timer(signals, nullptr);
    TimePoint deadline = timer.now() + milliseconds(60);
    {
        LateSignal later(SIGQUIT, milliseconds(10));
        EXPECT_EQ(timer.sleep_until(deadline), Wake::Deadline);
    }
    EXPECT_GE(timer.now(), deadline);
    EXPECT_TRUE(signals.take_break_request());
}

TEST(PosixSignals, IgnoredInterruptsStayIgnoredAndHandlersAreRestored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before_int {};
    struct sigaction before_term {};
    ::sigaction(SIGINT, &ignore, &before_int);
    ::sigaction(SIGTERM, nullptr, &before_term);
    {
        PosixSignals signals;
        ::raise(SIGINT);
        EXPECT_EQ(signals.termination_request(), 0);
        struct sigaction term {};
        ::sigaction(SIGTERM, nullptr, &term);
        EXPECT_NE(term.sa_handler, before_term.sa_handler);
    }
    struct sigaction after {};
    ::sigaction(SIGINT, &before_int, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before_term.sa_handler);
}

TEST(PosixSignals, StopsIgnoredAtTheStartStayIgnored) {
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before {};
        ::sigaction(signal, &ignore, &before);
        {
            PosixSignals signals;
            struct sigaction now {};
            ::sigaction(signal, nullptr, &now);
            EXPECT_EQ(now.sa_handler, SIG_IGN) << sigabbrev_np(signal);
        }
        ::sigaction(signal, &before, nullptr);
    }
}

#ifdef QUARRE_TESTS_UNDER_EMULATOR
volatile sig_atomic_t g_probe_delivered = 0;

// Whether the emulator delivers `signal` at all: qemu-user keeps the highest
// real-time signals of the host for itself, and a program under it never
// gets them, whatever it installs.
bool emulator_delivers(int signal) {
    struct sigaction probe {};
    probe.sa_handler = [](int) { g_probe_delivered = 1; };
    struct sigaction before {};
    if (::sigaction(signal, &probe, &before) != 0) return false;
    g_probe_delivered = 0;
    ::raise(signal);
    ::sigaction(signal, &before, nullptr);
    return g_probe_delivered != 0;
}
#endif

// Every signal whose default ends the process ends the run as SIGTERM does,
// unless the program was started with it ignored.
TEST(PosixSignals, EveryEndingSignalTerminatesUnlessIgnoredAtTheStart) {
    std::vector<int> ending{SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGIO};
    // Where the machine has them: SIGSTKFLT on most Linux machines, SIGEMT on mips.
#ifdef SIGSTKFLT
    ending.push_back(SIGSTKFLT);
#endif
#ifdef SIGEMT
    ending.push_back(SIGEMT);
#endif
    // The real-time signals that the C library leaves to programs, as it numbers them.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
#ifdef QUARRE_TESTS_UNDER_EMULATOR
        if (!emulator_delivers(signal)) {
            std::printf("signal %d is not delivered under this emulator: left out\n", signal);
            continue;
        }
#endif
        ending.push_back(signal);
    }
    for (int signal : ending) {
        for (bool ignored : {false, true}) {
            struct sigaction start {};
            start.sa_handler = ignored ? SIG_IGN : SIG_DFL;
            struct sigaction before {};
            ::sigaction(signal, &start, &before);
            {
                PosixSignals signals;
                ::raise(signal);
                EXPECT_EQ(signals.termination_request(), ignored ? 0 : signal) << strsignal(signal);
            }
            ::sigaction(signal, &before, nullptr);
        }
    }
}

TEST(PosixSignals, OneSetOfHandlersAtATime) {
    PosixSignals signals;
    EXPECT_THROW(PosixSignals second, std::system_error);
}

TEST(PosixSignalsDeathTest, ACrashRemovesTheTemporaryFileAndDiesOfTheSameSignal) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's file name
    char path[] = "/tmp/quarre-crash-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP}) {
        EXPECT_EXIT(
            {
                PosixSignals signals;
                register_temporary_file(path);
                ::raise(signal);
            },
            testing::KilledBySignal(signal), "")
            << signal;
        struct stat info {};
        EXPECT_NE(::stat(path, &info), 0) << "the temporary file survived signal " << signal;
        fd = ::open(path, O_CREAT | O_WRONLY, 0600);  // again for the next signal
        ::close(fd);
    }
    ::unlink(path);
}

TEST(PosixSignalsDeathTest, DiesOfTheTerminatingSignal) {
#ifdef QUARRE_TESTS_UNDER_EMULATOR
    // The threadsafe style starts the test program anew, which qemu-user
    // cannot: the kernel runs no program of another machine on its own. The
    // child is then a fork of this process.
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, with no state of earlier tests
#endif
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                { PosixSignals signals; }
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, signal);
                ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
                die_of_signal(signal);
                std::exit(0);
            },
            testing::KilledBySignal(signal), "");
    }
}

}  // namespace
}  // namespace quarre::posix
