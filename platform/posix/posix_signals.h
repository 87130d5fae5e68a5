// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The signals the program takes: the break key (SIGQUIT, from the terminal's
// quit character), the terminating signals, the window's size, the return
// from a stop, the stops, and the crash signals. The handlers set flags and
// wake the waits through a self-pipe; a stop or a crash also hands the
// terminal back at once. These flags, and those of the modules the handlers
// call, are the program's only global mutable state.
#pragma once

#include <csignal>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/wake_pipe.h"

namespace quarre::posix {

class PosixSignals final : public Signals {
public:
    // Installs the handlers; SIGINT, SIGHUP and the other signals that end a
    // process stay ignored when the process was started with them ignored
    // (nohup, a background job).
    PosixSignals();
    // Puts the handlers found at the start back.
    ~PosixSignals() override;
    PosixSignals(const PosixSignals&) = delete;
    PosixSignals& operator=(const PosixSignals&) = delete;

    bool take_break_request() override;
    int termination_request() override;

    bool break_requested() const;
    // Whether the window changed size since the last look; clears it.
    bool take_resize();
    // Whether the process was continued after a stop since the last look; clears it.
    bool take_resume();
    // Ends the run as `signal` would: for a terminal that has gone away.
    void request_termination(int signal);

    // Readable whenever a signal has arrived since the last drain_wakes().
    int wake_fd() const { return wake_.read_fd(); }
    void drain_wakes() { wake_.drain(); }

private:
    void install();
    void uninstall();

    struct Saved {
        int signal;
        struct sigaction action;
    };
    WakePipe wake_;  // first made, last closed: after every handler is put back
    std::vector<Saved> saved_;
    std::unique_ptr<char[]> crash_stack_;  // where the machine needs more than the static one
    stack_t previous_stack_{};
    bool stack_installed_ = false;
};

// Makes the process die of `signal` with its default action; returns only
// when that action does not end the process.
void die_of_signal(int signal);

}  // namespace quarre::posix
