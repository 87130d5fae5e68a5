// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The display on a pseudo-terminal: the settings it takes and gives back,
// what reaches the terminal, the notice on a small terminal, resizes, stops
// and crashes.
#include "platform/posix/posix_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/posix_signals.h"
#include "platform/vt/frame_encoder.h"
#include "support/sample_image.h"

namespace quarre::posix {
namespace {

using namespace quarre::shared;  // the pieces every back end draws and reads with
using namespace quarre::vt;      // the VT pieces this back end draws and reads with

// Runs a PosixDisplay against a pseudo-terminal or a pipe and compares the bytes that arrive with
// what a second FrameEncoder makes of the same images. Pty holds both ends: the display gets the
// terminal end, and the test reads and types at the controller end. A test makes the PosixSignals
// first, then the display, opens it, presents and flushes images, and closes it with the last one.
// Resizes and stops are played by raising the signal in the test process, and the next flush acts
// on it.
constexpr TerminalStyle kStyle{ColourMode::Ansi16, GlyphMode::Unicode};

// Compares field by field because a memcmp of the whole struct would also compare padding. The
// speeds go through their accessors, since POSIX does not say where termios stores them.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class Pty {
public:
    explicit Pty(int rows = 25, int columns = 80) {
        controller_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (controller_ < 0 || ::grantpt(controller_) != 0 || ::unlockpt(controller_) != 0) std::abort();
        terminal_ = ::open(::ptsname(controller_), O_RDWR | O_NOCTTY);
        if (terminal_ < 0) std::abort();
        resize(rows, columns);
    }
    ~Pty() {
        ::close(terminal_);
        ::close(controller_);
    }
    int terminal() const { return terminal_; }
    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(controller_, TIOCSWINSZ, &size);
    }
    termios settings() const {
        termios t{};
        ::tcgetattr(terminal_, &t);
        return t;
    }
    // Everything the program has written so far.
    std::string output() {
        std::string out;
        char buffer[4096];
        pollfd ready{controller_, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
            ssize_t count = ::read(controller_, buffer, sizeof buffer);
            if (count <= 0) break;
            out.append(buffer, static_cast<std::size_t>(count));
        }
        return out;
    }
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(controller_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string read_typed() {
        char buffer[64];
        ssize_t count = ::read(terminal_, buffer, sizeof buffer);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }
    // The terminal opened once more: an open file of its own, with its own flags.
    int open_again(int flags) const { return ::open(::ptsname(controller_), flags | O_NOCTTY | O_CLOEXEC); }
    // Fills what the terminal holds for its reader, which reads nothing
    // meanwhile: a write then waits until output() is called.
    void fill() {
        const int filler = open_again(O_WRONLY | O_NONBLOCK);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'f');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, EAGAIN);
        ::close(filler);
    }

private:
    int controller_ = -1;
    int terminal_ = -1;
};

using quarre::test_images::sample_image;

// Presents `image` and sends it, as a wait does before it sleeps.
void show(PosixDisplay& display, const ScreenImage& image) {
    display.present(image);
    display.flush();
}

// The signals as a parent may hand them to the program: `ignored` ignored,
// `blocked` blocked, SIGTERM at its default; put back as found afterwards.
class Inherited {
public:
    Inherited(const std::vector<int>& ignored, const sigset_t& blocked) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        keep(SIGTERM, action);
        action.sa_handler = SIG_IGN;
        for (int signal : ignored) keep(signal, action);
        ::pthread_sigmask(SIG_SETMASK, &blocked, &mask_);
    }
    ~Inherited() {
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        for (auto it = found_.rbegin(); it != found_.rend(); ++it)
            ::sigaction(it->first, &it->second, nullptr);
    }
    Inherited(const Inherited&) = delete;
    Inherited& operator=(const Inherited&) = delete;

private:
    void keep(int signal, const struct sigaction& action) {
        found_.push_back({signal, {}});
        ::sigaction(signal, &action, &found_.back().second);
    }
    std::vector<std::pair<int, struct sigaction>> found_;
    sigset_t mask_{};
};

sigset_t signal_set(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals) sigaddset(&set, signal);
    return set;
}

sigset_t every_signal() {
    sigset_t set;
    sigfillset(&set);
    return set;
}

// Reads what `pty` holds once `patience` has passed and it is still alive,
// so that a display that waits for good fails its test instead of hanging
// it. Its thread takes no signal: those are for the display.
class Unstall {
public:
    Unstall(Pty& pty, std::chrono::seconds patience) {
        const sigset_t all = every_signal();
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, &all, &mask);
        thread_ = std::thread([this, &pty, patience] {
            std::unique_lock lock(mutex_);
            if (ended_.wait_for(lock, patience, [this] { return done_; })) return;
            while (!done_) {
                pty.output();
                ended_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
            }
        });
        ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    }
    ~Unstall() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Unstall(const Unstall&) = delete;
    Unstall& operator=(const Unstall&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

TEST(PosixDisplay, RawModeForTheRunAndTheSettingsBackExactly) {
    Pty pty;
    termios found = pty.settings();
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    termios raw = pty.settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);
    EXPECT_NE(raw.c_lflag & NOFLSH, 0u);  // the break key flushes neither keys nor frames
    // Without ICRNL the Enter key stays a CR, and without IXON Ctrl-S and Ctrl-Q come in as keys
    // and do not halt the output.
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    // ISIG stays on, so the keys for interrupt and suspend have to be disabled one by one. The
    // quit key, code 28 (Ctrl-\), still raises its signal.
    EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VQUIT], 28);
    show(display, sample_image());
    display.close(sample_image());
    EXPECT_TRUE(same_settings(pty.settings(), found));
}

TEST(PosixDisplay, CtrlCAndCtrlZArriveAsBytes) {
    Pty pty;
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    pty.type("\x03\x1a\r");
    EXPECT_EQ(pty.read_typed(), "\x03\x1a\r");  // and Enter stays CR
    display.close(sample_image());
}

TEST(PosixDisplay, EachFrameIsWhatTheEncoderMakesSentWhenTheProgramWaits) {
    Pty pty;
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    // The encoder sends differences from the image it saw last, so this one must be given exactly
    // the images that the display really sends, in the same order.
    FrameEncoder reference(kStyle);
    std::string expected;

    display.open();
    ScreenImage image = sample_image();
    display.present(image);
    EXPECT_EQ(pty.output(), "");  // the take-over and the frame go out together, before a wait
    display.flush();
    reference.start(expected);
    reference.encode(image, expected);
    EXPECT_EQ(pty.output(), expected);

    show(display, image);
    EXPECT_EQ(pty.output(), "");  // nothing changed, nothing sent

    // Images presented one after another without a wait: only the last goes out.
    image.at(12, 12).character = 'y';
    display.present(image);
    image.at(12, 12).character = 'x';
    // The bell is rung between two images of which the first is dropped. It must survive that and
    // go out ahead of the frame.
    display.ring_bell();
    display.present(image);
    display.flush();
    expected = "\a";
    reference.encode(image, expected);
    EXPECT_EQ(pty.output(), expected);

    display.ring_bell();  // a bell alone goes out too
    display.flush();
    EXPECT_EQ(pty.output(), "\a");

    image.cursor_row = 20;
    display.close(image);
    expected.clear();
    // Closing brings the cursor's new row along without a frame of its own before it: finish alone
    // has to account for all the bytes.
    reference.finish(image, expected);
    EXPECT_EQ(pty.output(), expected);
}

TEST(PosixDisplay, ASmallTerminalShowsTheNoticeUntilAResizeMakesRoom) {
    // The long form of the notice takes 48 columns, so on 40 the shorter one is expected.
    Pty pty(12, 40);
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    ScreenImage image = sample_image();
    show(display, image);
    std::string out = pty.output();
    EXPECT_TRUE(out.ends_with("\x1b[Hquarre-setup needs 80x25, has 40x12")) << out;
    EXPECT_EQ(out.find("underway"), std::string::npos);

    image.at(1, 1).character = 'x';  // the dialogue goes on underneath
    show(display, image);
    // The notice is already on the screen and the size is the same, so a changed image sends
    // nothing.
    EXPECT_EQ(pty.output(), "");

    // One row and one column short: the missing column alone is enough to keep the image off, and
    // 79 columns have room for the long notice.
    pty.resize(24, 79);
    ::raise(SIGWINCH);
    display.flush();
    EXPECT_NE(pty.output().find("quarre-setup needs 80x25; this terminal is 79x24"), std::string::npos);

    pty.resize(30, 100);
    ::raise(SIGWINCH);
    display.flush();  // as a wait does when the signal wakes it
    out = pty.output();
    // After a resize nothing is known about what the terminal still shows, so the screen is erased
    // and the whole image painted, not just the cells that differ.
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(out.find("underway"), std::string::npos);
    display.close(image);
}

TEST(PosixDisplay, AShortTerminalShowsTheTopRowsWhileTheRowsBelowAreBlank) {
    Pty pty(24, 80);
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    ScreenImage image = sample_image();
    // A coloured blank counts as blank, so this row may be lost although its background would have
    // shown.
    for (int column = 1; column <= 80; ++column) image.at(25, column) = Cell{' ', 0x4F};
    show(display, image);
    std::string out = pty.output();
    EXPECT_NE(out.find("underway"), std::string::npos);
    EXPECT_EQ(out.find("needs"), std::string::npos);

    image.at(25, 40).character = 'x';
    show(display, image);
    EXPECT_TRUE(pty.output().ends_with("\x1b[Hquarre-setup needs 80x25; this terminal is 80x24"));
    // With the glyph gone the rows fit again. The notice has overwritten part of the screen, so a
    // frame of differences would leave its text standing.
    image.at(25, 40).character = ' ';
    show(display, image);
    out = pty.output();
    EXPECT_EQ(out.find("needs"), std::string::npos);
    EXPECT_NE(out.find("underway"), std::string::npos);  // all painted again
    display.close(image);
}

TEST(PosixDisplay, EveryResizeRepaintsTheWholeScreen) {
    Pty pty;
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    show(display, sample_image());
    // Takes the first frame out of the way, so that the checks below see only what later flushes
    // send.
    pty.output();
    display.flush();
    EXPECT_EQ(pty.output(), "");  // no resize, no repaint
    pty.resize(30, 90);
    ::raise(SIGWINCH);
    display.flush();
    std::string out = pty.output();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(out.find("Configuration program underway!"), std::string::npos);
    display.close(sample_image());
}

TEST(PosixDisplay, ClosingOnASmallTerminalLeavesThePartOfTheModelThatFits) {
    Pty pty(10, 60);
    termios found = pty.settings();
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    show(display, sample_image());
    EXPECT_NE(pty.output().find("needs"), std::string::npos);
    ScreenImage last;
    // The text has 68 characters, which fit the model's 80 columns but not the terminal's 60.
    // Exactly the first 60 must arrive: one more would run past the edge.
    const std::string banner = "A banner that is longer than the terminal is wide, by ten characters";
    for (std::size_t i = 0; i < banner.size(); ++i)
        last.at(2, 1 + static_cast<int>(i)).character = static_cast<std::uint8_t>(banner[i]);
    last.cursor_row = 3;
    display.close(last);
    std::string out = pty.output();
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << out;
    EXPECT_NE(out.find(banner.substr(0, 60)), std::string::npos) << out;
    EXPECT_EQ(out.find(banner.substr(0, 61)), std::string::npos) << out;
    EXPECT_EQ(out.find("needs"), std::string::npos) << out;
    // The hand-back has to come last, since a cell sent after it would land on a screen already
    // returned to the shell.
    EXPECT_TRUE(out.ends_with(std::string(kShowCursor) + std::string(kHandBack))) << out;
    EXPECT_TRUE(same_settings(pty.settings(), found));
}

TEST(PosixDisplay, AfterAStopTheSettingsAndTheScreenAreTakenAgain) {
    Pty pty;
    termios found = pty.settings();
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    show(display, sample_image());
    pty.output();
    // Meanwhile a shell had the terminal back in its own settings.
    ::tcsetattr(pty.terminal(), TCSANOW, &found);
    ::raise(SIGCONT);
    display.flush();
    EXPECT_EQ(pty.settings().c_lflag & ICANON, 0u);
    std::string out = pty.output();
    EXPECT_EQ(out.rfind("\x1b[r\x1b[?7l\x1b[?25l", 0), 0u) << out;
    EXPECT_NE(out.find("underway"), std::string::npos);
    // Painted as on a terminal never seen before: whoever had it may have
    // left other colours set, so none is taken as already there.
    FrameEncoder fresh(kStyle);
    std::string expected;
    fresh.start(expected);
    fresh.encode(sample_image(), expected);
    EXPECT_EQ(out, expected);
    display.close(sample_image());
    EXPECT_TRUE(same_settings(pty.settings(), found));
}

TEST(PosixDisplay, HandsTheTerminalBackWhenNeverClosed) {
    Pty pty;
    termios found = pty.settings();
    {
        PosixSignals signals;
        PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
        display.open();
        show(display, sample_image());
        pty.output();
    }
    // The destructor has no last image to draw, so it sends only the reset. The display goes
    // before the signals object, as it was made after it.
    EXPECT_EQ(pty.output(), std::string(kShowCursor) + std::string(kHandBack));
    EXPECT_TRUE(same_settings(pty.settings(), found));
}

TEST(PosixDisplay, WorksOnOutputThatIsNoTerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    PosixSignals signals;
    {
        PosixDisplay display(signals, kStyle, fds[0], fds[1]);
        display.open();
        show(display, sample_image());
        display.close(sample_image());
    }
    char buffer[8192];
    // One read only: the writing end is still open here, so a second read would wait forever and
    // not report the end.
    ssize_t count = ::read(fds[0], buffer, sizeof buffer);
    // A failed read gives -1, which as a size would be enormous; it is taken as empty.
    std::string out(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    EXPECT_NE(out.find("underway"), std::string::npos);
    EXPECT_NE(out.find(kHandBack), std::string::npos);
    ::close(fds[0]);
    ::close(fds[1]);
}

// A terminal too small for the model, with the keys piped in (`printf ... |
// quarre-setup`) or the frames piped out (`quarre-setup | tee log`): its
// size is read from whichever end is the terminal, and the notice shows.
TEST(PosixDisplay, ASmallTerminalIsMeasuredAtWhicheverEndIsTheTerminal) {
    for (bool keys_piped : {true, false}) {
        Pty pty(12, 40);
        int pipe_fds[2];
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
        std::string out;
        {
            PosixSignals signals;
            PosixDisplay display(signals, kStyle, keys_piped ? pipe_fds[0] : pty.terminal(),
                                 keys_piped ? pty.terminal() : pipe_fds[1]);
            display.open();
            show(display, sample_image());
            if (keys_piped) {
                out = pty.output();
            } else {
                char buffer[8192];
                const ssize_t count = ::read(pipe_fds[0], buffer, sizeof buffer);
                out.assign(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
            }
            display.close(sample_image());
        }
        EXPECT_TRUE(out.ends_with("\x1b[Hquarre-setup needs 80x25, has 40x12"))
            << (keys_piped ? "keys piped in: " : "frames piped out: ") << out;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
    }
}

// Every cell a box glyph in a colour of its own: a frame of many kilobytes.
ScreenImage busy_image() {
    // Neighbouring cells differ in foreground, so the encoder has to send a colour for each. Cell
    // 8 gets glyph 201 with 1 + 8 = 9 as foreground and 8 / 7 = 1 as background, together 0x19.
    ScreenImage image;
    for (std::size_t i = 0; i < image.cells.size(); ++i)
        image.cells[i] = Cell{static_cast<std::uint8_t>(i % 2 == 0 ? 201 : 'a' + i % 26),
                              static_cast<std::uint8_t>(1 + i % 15 + (i / 7 % 7 << 4))};
    return image;
}

// An output that takes a frame a little at a time: a pipe of one page, its
// writing end non-blocking, read by a slow reader a few bytes at a time. Each
// write then stores part of what it is given. A terminal that is only slow
// gets the whole frame also when the run ends for a signal: well within the
// grace, which is not given up before its time.
TEST(PosixDisplay, AnOutputThatTakesAFewBytesAtATimeGetsTheWholeFrameInOrder) {
    for (bool ending : {false, true}) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
        ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
        std::string received;
        std::thread reader([&] {
            char buffer[97];
            ssize_t count;
            while ((count = ::read(fds[0], buffer, sizeof buffer)) > 0) {
                received.append(buffer, static_cast<std::size_t>(count));
                std::this_thread::sleep_for(std::chrono::microseconds(50));  // a slow terminal
            }
        });

        const ScreenImage image = busy_image();
        ScreenImage changed = image;
        changed.at(25, 80) = Cell{'z', 0x1E};
        FrameEncoder reference(kStyle);
        std::string expected;
        reference.start(expected);
        reference.encode(image, expected);
        reference.finish(changed, expected);
        ASSERT_GT(expected.size(), 3 * 4096u);  // a frame that cannot go in one write
        {
            Inherited inherited({}, signal_set({}));
            PosixSignals signals;
            PosixDisplay display(signals, kStyle, -1, fds[1]);
            display.open();
            if (ending) ::raise(SIGTERM);
            show(display, image);
            display.close(changed);
            EXPECT_EQ(signals.termination_request(), ending ? SIGTERM : 0);
        }
        ::close(fds[1]);
        reader.join();
        ::close(fds[0]);
        EXPECT_EQ(received.size(), expected.size()) << (ending ? "ending" : "going on");
        EXPECT_TRUE(received == expected) << "the frame arrived changed or out of order";
    }
}

// A terminal that has stopped reading while the run ends for a signal: the
// last frame waits the grace and is then given up, so that the run can end,
// the terminal's settings put back. Whatever the program inherited of
// SIGALRM, on a terminal whose writes wait (the usual one) and on one opened
// non-blocking by its own open file.
TEST(PosixDisplay, ATerminalThatTakesNothingIsGivenUpWhenTheRunEnds) {
    struct Case {
        const char* name;
        std::vector<int> ignored;
        sigset_t blocked;
        bool non_blocking;
    } cases[] = {
        {"as usual", {}, signal_set({}), false},
        {"SIGALRM ignored", {SIGALRM}, signal_set({}), false},
        {"SIGALRM blocked", {}, signal_set({SIGALRM}), false},
        {"SIGALRM ignored and blocked", {SIGALRM}, signal_set({SIGALRM}), false},
        {"every signal blocked, SIGALRM ignored", {SIGALRM}, every_signal(), false},
        {"a non-blocking open file", {}, signal_set({}), true},
    };
    for (const Case& c : cases) {
        Pty pty;
        const termios found = pty.settings();
        const int output = c.non_blocking ? pty.open_again(O_WRONLY | O_NONBLOCK) : pty.terminal();
        ASSERT_GE(output, 0);
        {
            Inherited inherited(c.ignored, c.blocked);
            {
                PosixSignals signals;
                PosixDisplay display(signals, kStyle, pty.terminal(), output);
                display.open();
                show(display, sample_image());
                pty.fill();
                ::raise(SIGTERM);
                EXPECT_EQ(signals.termination_request(), SIGTERM) << c.name;
                const auto start = std::chrono::steady_clock::now();
                {
                    Unstall unstall(pty, std::chrono::seconds(10));
                    display.close(busy_image());
                }
                // The grace is a quarter of a second; the bound is generous.
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
            }
            // SIGALRM as it was found once the handlers are gone: its action,
            // and, where it was ignored (so left alone by the handlers), the mask.
            struct sigaction alarm {};
            ::sigaction(SIGALRM, nullptr, &alarm);
            const bool ignored = std::find(c.ignored.begin(), c.ignored.end(), SIGALRM) != c.ignored.end();
            EXPECT_EQ(alarm.sa_handler, ignored ? SIG_IGN : SIG_DFL) << c.name;
            sigset_t mask;
            ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            if (ignored) {
                EXPECT_EQ(sigismember(&mask, SIGALRM), sigismember(&c.blocked, SIGALRM)) << c.name;
            }
        }
        EXPECT_TRUE(same_settings(pty.settings(), found)) << c.name;
        if (c.non_blocking) ::close(output);
    }
}

// A terminating signal that comes while a frame waits for a terminal that
// has stopped reading: the frame gets its grace, and once the terminal reads
// again within it, the frame goes out whole and the run ends its own way,
// its last frame after it. The signal comes from a timer while the write
// waits; the terminal reads only once the signal has woken the run.
TEST(PosixDisplay, ASignalDuringAWaitingWriteLetsTheFrameFinish) {
    Pty pty;
    Inherited inherited({}, signal_set({}));
    PosixSignals signals;
    PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
    display.open();
    pty.fill();
    std::string received;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    const sigset_t all = every_signal();
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, &all, &mask);  // the reader takes no signal
    std::thread reader([&] {
        pollfd woken{signals.wake_fd(), POLLIN, 0};
        ::poll(&woken, 1, 10'000);
        std::unique_lock lock(mutex);
        while (!done) {
            received += pty.output();
            ended.wait_for(lock, std::chrono::milliseconds(1), [&] { return done; });
        }
        received += pty.output();
    });
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGTERM;
    timer_t timer{};
    ASSERT_EQ(::timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
    itimerspec in_a_moment{};
    in_a_moment.it_value.tv_nsec = 50'000'000;
    ASSERT_EQ(::timer_settime(timer, 0, &in_a_moment, nullptr), 0);
    show(display, busy_image());  // waits until the reader reads
    display.close(sample_image());
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    reader.join();
    ::timer_delete(timer);
    EXPECT_EQ(signals.termination_request(), SIGTERM);
    EXPECT_TRUE(received.ends_with(std::string(kShowCursor) + std::string(kHandBack))) << received.size();
}

// Whether a line feed may move the cursor down is settled by where input and
// output go: only on a terminal without output processing (switched off by this
// program where input and output are one terminal), or on output that is no
// terminal. With input from a pipe or another terminal the terminal of the
// output keeps its settings, which may turn LF into CR LF.
struct LineFeedCase {
    const char* name;
    enum class Input { TheSameTerminal, APipe, AnotherTerminal } input;
    bool output_a_pipe;
    bool line_feed_moves;
    bool output_processing_off = false;  // the output's terminal, before the run
};
void PrintTo(const LineFeedCase& c, std::ostream* out) { *out << c.name; }

class LineFeed : public testing::TestWithParam<LineFeedCase> {};

TEST_P(LineFeed, MovesTheCursorDownOnlyWhereTheOutputKeepsItALineFeed) {
    const LineFeedCase& c = GetParam();
    Pty pty;
    Pty other;
    int input_pipe[2];
    int output_pipe[2];
    ASSERT_EQ(::pipe2(input_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output_pipe, O_CLOEXEC | O_NONBLOCK), 0);
    const int input = c.input == LineFeedCase::Input::TheSameTerminal ? pty.terminal()
                      : c.input == LineFeedCase::Input::APipe         ? input_pipe[0]
                                                                      : other.terminal();
    const int output = c.output_a_pipe ? output_pipe[1] : pty.terminal();
    auto take_output = [&] {
        if (!c.output_a_pipe) return pty.output();
        std::string out;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(output_pipe[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(count));
        return out;
    };

    // A change one row below the last, in the next column: one LF, or ESC[B.
    ScreenImage before = sample_image();
    ScreenImage after = before;
    after.at(5, 10).character = 'X';
    after.at(6, 11).character = 'Y';
    std::string frames[2];
    for (bool moves : {false, true}) {
        FrameEncoder reference(kStyle, moves);
        std::string ignored;
        reference.start(ignored);
        reference.encode(before, ignored);
        reference.encode(after, frames[moves]);
    }
    ASSERT_NE(frames[0], frames[1]);
    if (c.output_processing_off) {
        termios settings{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &settings), 0);
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &settings), 0);
    }

    PosixSignals signals;
    PosixDisplay display(signals, kStyle, input, output);
    display.open();
    show(display, before);
    take_output();
    show(display, after);
    EXPECT_EQ(take_output(), frames[c.line_feed_moves]);
    display.close(after);
    for (int fd : {input_pipe[0], input_pipe[1], output_pipe[0], output_pipe[1]}) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LineFeed,
    testing::Values(
        LineFeedCase{"InputAndOutputOneTerminal", LineFeedCase::Input::TheSameTerminal, false, true},
        LineFeedCase{"InputAPipeOutputATerminal", LineFeedCase::Input::APipe, false, false},
        LineFeedCase{"InputAnotherTerminal", LineFeedCase::Input::AnotherTerminal, false, false},
        LineFeedCase{"OutputATerminalWithoutOutputProcessing", LineFeedCase::Input::APipe, false, true, true},
        LineFeedCase{"OutputAPipe", LineFeedCase::Input::APipe, true, true}),
    [](const testing::TestParamInfo<LineFeedCase>& info) { return std::string(info.param.name); });

TEST(PosixDisplay, AnOutputThatIsGoneEndsTheRunAsAHangUp) {
    int fds[2];
    // With no reader left the first write fails at once. As SIGPIPE is ignored, the failure comes
    // back as an error, which the display turns into a request to end.
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    PosixSignals signals;  // SIGPIPE is ignored while the handlers are in
    PosixDisplay display(signals, kStyle, -1, fds[1]);
    display.open();
    show(display, sample_image());
    EXPECT_EQ(signals.termination_request(), SIGPIPE);
    // Closing must also get through when nothing can be written any more.
    display.close(sample_image());
    ::close(fds[1]);
}

TEST(PosixDisplayDeathTest, ACrashPutsTheTerminalBack) {
    // The fast style forks without starting the program anew, so the child draws on the very
    // pseudo-terminal that the parent checks afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    Pty pty;
    termios found = pty.settings();
    // abort runs no destructors, so only the signal handler can put the terminal back. The child
    // must still die of SIGABRT: the handler may not swallow the crash.
    EXPECT_EXIT(
        {
            PosixSignals signals;
            PosixDisplay display(signals, kStyle, pty.terminal(), pty.terminal());
            display.open();
            show(display, sample_image());
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(same_settings(pty.settings(), found));
    std::string out = pty.output();
    std::string reset = std::string(kShowCursor) + std::string(kHandBack);
    ASSERT_GE(out.size(), reset.size());
    EXPECT_EQ(out.substr(out.size() - reset.size()), reset);
}

// Works on a made-up termios, without a terminal. The character size goes from seven bits to
// eight, while settings such as HUPCL, IUTF8 and the erase key must come through untouched.
TEST(RawMode, KeepsWhatItDoesNotNeedToChange) {
    termios found{};
    found.c_cflag = CS7 | CREAD | HUPCL;
    found.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
    found.c_iflag = ICRNL | IXON | IUTF8;
    found.c_oflag = OPOST | ONLCR;
    found.c_cc[VERASE] = 127;
    termios raw = raw_mode_of(found);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(raw.c_cflag & HUPCL, 0u);
    EXPECT_NE(raw.c_iflag & IUTF8, 0u);
    EXPECT_EQ(raw.c_cc[VERASE], 127);
    // One byte is enough for a read to return, and no timer cuts the wait short.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
}

}  // namespace
}  // namespace quarre::posix
