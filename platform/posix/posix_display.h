// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The display: the model's 25x80 cells painted on the terminal of standard
// output, in raw mode for the run and handed back exactly as found.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_signals.h"
#include "platform/shared/size_notice.h"
#include "platform/vt/frame_encoder.h"
#include "platform/vt/terminal_style.h"

namespace quarre::posix {

// The settings of the run: no echo, no line editing, no CR-to-NL, no output
// processing; signals stay on for the quit character (the break key, Ctrl+\)
// alone, and do not flush what is queued.
termios raw_mode_of(const termios& found);

class PosixDisplay final : public Display {
public:
    PosixDisplay(PosixSignals& signals, vt::TerminalStyle style, int input_fd = 0, int output_fd = 1);
    // Hands the terminal back if close() was never reached.
    ~PosixDisplay() override;
    PosixDisplay(const PosixDisplay&) = delete;
    PosixDisplay& operator=(const PosixDisplay&) = delete;

    // The terminal of input_fd in raw mode (raw_mode_of); on the output the
    // scrolling region reset, autowrap off, the cursor hidden.
    void open() override;
    // Keeps `image` for the frame that flush() sends: a frame goes out when
    // the program is about to wait, so that keys taken one after another
    // without waiting (a paste) cost one frame, not one each.
    void present(const ScreenImage& image) override;
    // A BEL at the head of the next frame.
    void ring_bell() override;
    // The last frame, the cursor shown, SGR reset, autowrap on, and the
    // terminal's settings as found once the output has drained.
    void close(const ScreenImage& image) override;

    // Sends the frame of the image last presented, with the bells rung since,
    // or repaints it all after a resize or after the process was continued
    // from a stop; sends nothing when the terminal already shows it. A frame
    // is one write, continued until all of it is out or the terminal is gone,
    // so that the terminal never shows half of one. Run by every wait before
    // it sleeps, and asked for before a file operation.
    void flush() override;

private:
    struct Size {
        int rows;
        int columns;
    };
    // Starts `frame` with what is pending for the next frame.
    void take_pending(std::string& frame);
    bool take_changes();
    void read_size();
    void paint();
    void send(std::string& bytes);
    // Until the output takes more; false once a run that ends for a signal
    // has waited its grace for it.
    bool wait_until_writable();
    void restore_settings();

    PosixSignals& signals_;
    int input_fd_;
    int output_fd_;
    vt::FrameEncoder encoder_;

    bool open_ = false;
    bool settings_changed_ = false;  // the terminal of input_fd_ is in raw mode
    termios found_{};
    termios raw_{};
    bool output_lost_ = false;
    std::optional<TimePoint> give_up_at_;  // of the output, once the run ends for a signal

    std::optional<Size> smaller_;  // the size of a terminal smaller than the model
    bool notice_shown_ = false;
    std::optional<ScreenImage> last_;
    bool unsent_ = false;  // last_ has not gone out yet
    std::string pending_;  // bytes for the next frame: the take-over, bells
    std::string frame_;
};

}  // namespace quarre::posix
