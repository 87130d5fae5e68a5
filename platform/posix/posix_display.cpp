// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/posix_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

#include "platform/posix/blocking_output.h"
#include "platform/posix/crash_cleanup.h"
#include "platform/posix/waiting.h"

namespace quarre::posix {
namespace {

constexpr unsigned char kQuitCharacter = 28;  // Ctrl+\, the break key
// How long a run that ends for a signal waits for a terminal that takes no output.
constexpr TimePoint kEndingGrace = std::chrono::milliseconds(250);

// Whether LF only moves the cursor down: true unless the output is a terminal
// that processes its output, which may turn LF into CR LF. Read once the
// input's settings are set, so that one terminal for input and output shows
// its processing switched off, and a file or a pipe answers no terminal.
bool line_feed_moves(int output_fd) {
    termios output{};
    return ::tcgetattr(output_fd, &output) != 0 || (output.c_oflag & OPOST) == 0;
}

int set_settings(int fd, int when, const termios& settings) {
    while (::tcsetattr(fd, when, &settings) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

std::string hand_back_sequence() {
    std::string sequence(vt::kShowCursor);
    sequence += vt::kHandBack;
    return sequence;
}

}  // namespace

termios raw_mode_of(const termios& found) {
    termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Ctrl+C and Ctrl+Z arrive as bytes 3 and 26; Ctrl+\ stays the break key.
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    raw.c_cc[VQUIT] = kQuitCharacter;
    return raw;
}

PosixDisplay::PosixDisplay(PosixSignals& signals, vt::TerminalStyle style, int input_fd, int output_fd)
    : signals_(signals), input_fd_(input_fd), output_fd_(output_fd), encoder_(style) {}

PosixDisplay::~PosixDisplay() {
    if (!open_) return;
    std::string bytes = hand_back_sequence();
    send(bytes);
    restore_settings();
}

void PosixDisplay::open() {
    // Reading the settings is the test for a terminal (isatty does the same).
    if (::tcgetattr(input_fd_, &found_) == 0) {
        raw_ = raw_mode_of(found_);
        // Keys typed ahead stay queued: the settings change now, without a flush.
        if (int error = set_settings(input_fd_, TCSANOW, raw_); error != 0) {
            throw std::system_error(error, std::generic_category());
        }
        settings_changed_ = true;
        register_terminal_for_crash(input_fd_, found_, output_fd_, hand_back_sequence());
    }
    encoder_.set_line_feed_moves(line_feed_moves(output_fd_));
    open_ = true;
    encoder_.start(pending_);
    // Whatever size changes happened before now are seen in this reading.
    signals_.take_resize();
    read_size();
}

void PosixDisplay::present(const ScreenImage& image) {
    last_ = image;
    unsent_ = true;
}

void PosixDisplay::ring_bell() { pending_ += '\a'; }

void PosixDisplay::flush() {
    bool changed = take_changes();
    if (!last_ || !(unsent_ || changed || !pending_.empty())) return;
    paint();
}

void PosixDisplay::close(const ScreenImage& image) {
    take_changes();
    last_ = image;
    take_pending(frame_);
    // Whatever the size, the last screen is the model, as much of it as fits,
    // never the notice: the ending's message and the cursor stay where they belong.
    encoder_.finish(image, frame_);
    send(frame_);
    restore_settings();
    open_ = false;
}

void PosixDisplay::take_pending(std::string& frame) {
    // Swapped, so that both buffers keep what they have grown to.
    frame.clear();
    std::swap(frame, pending_);
}

bool PosixDisplay::take_changes() {
    bool resumed = signals_.take_resume();
    bool resized = signals_.take_resize();
    if (!open_ || (!resumed && !resized)) return false;
    if (resumed) {
        // Whoever had the terminal during the stop may have changed its
        // settings and its screen.
        // Best effort: the run goes on either way, with no other screen to say so on.
        if (settings_changed_) (void)set_settings(input_fd_, TCSANOW, raw_);
        encoder_.forget_terminal();
        encoder_.start(pending_);
    }
    read_size();
    encoder_.forget_screen();  // every resize repaints the whole screen
    notice_shown_ = false;
    return true;
}

void PosixDisplay::read_size() {
    winsize size{};
    bool known = ::ioctl(output_fd_, TIOCGWINSZ, &size) == 0 || ::ioctl(input_fd_, TIOCGWINSZ, &size) == 0;
    // A size of 0 is a terminal that does not know its size: the model is shown.
    if (known && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row < kScreenRows || size.ws_col < kScreenColumns)) {
        smaller_ = Size{size.ws_row, size.ws_col};
        encoder_.show_part(smaller_->rows, smaller_->columns);
    } else {
        smaller_.reset();
        encoder_.show_part(kScreenRows, kScreenColumns);
    }
}

void PosixDisplay::paint() {
    take_pending(frame_);
    if (!smaller_ || shared::image_fits(*last_, smaller_->rows, smaller_->columns)) {
        encoder_.encode(*last_, frame_);
        notice_shown_ = false;
    } else if (!notice_shown_) {
        encoder_.encode_notice(shared::size_notice(smaller_->rows, smaller_->columns), frame_);
        notice_shown_ = true;
    }
    unsent_ = false;
    send(frame_);
}

void PosixDisplay::send(std::string& bytes) {
    if (bytes.empty() || output_lost_) {
        bytes.clear();
        return;
    }
    BlockingOutput blocking(signals_);
    std::size_t sent = 0;
    while (!output_lost_ && sent < bytes.size()) {
        // A terminal that has taken nothing for the grace of a run that ends loses what is left.
        if (blocking.given_up()) {
            output_lost_ = true;
            break;
        }
        ssize_t count = ::write(output_fd_, bytes.data() + sent, bytes.size() - sent);
        if (count >= 0) {
            sent += static_cast<std::size_t>(count);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Output shared with a non-blocking reader of the terminal: wait
            // until it drains. A terminal that takes nothing while the run
            // ends loses what is left.
            if (!wait_until_writable()) output_lost_ = true;
        } else if (errno != EINTR) {
            // The terminal has gone away: the run ends as it would on a hang-up.
            output_lost_ = true;
            signals_.request_termination(errno == EPIPE ? SIGPIPE : SIGHUP);
        }
    }
    bytes.clear();
}

bool PosixDisplay::wait_until_writable() {
    // Signals arrive only inside ppoll(), so that none slips in before it sleeps.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    (void)::sigprocmask(SIG_BLOCK, &all, &before);  // cannot fail: the request is valid
    bool writable = true;
    for (;;) {
        if (signals_.termination_request() != 0 && !give_up_at_) give_up_at_ = monotonic_now() + kEndingGrace;
        timespec left{};
        if (give_up_at_) {
            const std::int64_t nanoseconds =
                std::max<std::int64_t>((*give_up_at_ - monotonic_now()).count(), 0);
            left.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
            left.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        }
        pollfd out{output_fd_, POLLOUT, 0};
        const int ready = ::ppoll(&out, 1, give_up_at_ ? &left : nullptr, &before);
        if (ready == 0) writable = false;
        if (ready >= 0 || errno != EINTR) break;  // an error is for the write to report
    }
    (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
    return writable;
}

void PosixDisplay::restore_settings() {
    if (!settings_changed_) return;
    // After the last frame has gone out, exactly as found; at once when the
    // run ends for a signal, since the terminal may not be reading: also when
    // the signal comes while the change waits for the output to drain. Best
    // effort past EINTR: the run is over, and the terminal is the only place
    // to tell.
    BlockingOutput blocking(signals_);
    int when = signals_.termination_request() != 0 ? TCSANOW : TCSADRAIN;
    while (::tcsetattr(input_fd_, when, &found_) != 0 && errno == EINTR) {
        if (signals_.termination_request() != 0) when = TCSANOW;
    }
    settings_changed_ = false;
    forget_terminal_for_crash();
}

}  // namespace quarre::posix
