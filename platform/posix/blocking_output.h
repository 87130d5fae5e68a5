// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Writes to a terminal that may have stopped reading, and how they are cut
// short so that the run can still end: a timer whose SIGALRM, handled without
// SA_RESTART, makes a blocked write return, whatever the program inherited of
// SIGALRM (ignored, blocked). The terminal's open file, which the shell
// shares, is never touched. What a signal handler calls here is
// async-signal-safe; the handlers of the terminating signals and the stops
// run with every signal blocked, so one at a time.
#pragma once

#include <csignal>
#include <cstddef>

namespace quarre::posix {

class PosixSignals;

// Marks a write to the output that may wait for good: a terminal that has
// stopped reading. Once the run ends for a signal (one that arrives meanwhile,
// or came before), the writes within the mark get a grace, after which a
// blocked write returns (EINTR, or a part written) and given_up() is true.
// Nothing the terminal's other users share is changed: its open file keeps
// its flags.
class BlockingOutput {
public:
    // `signals` tells whether the run ends for a signal already.
    explicit BlockingOutput(PosixSignals& signals);
    ~BlockingOutput();
    BlockingOutput(const BlockingOutput&) = delete;
    BlockingOutput& operator=(const BlockingOutput&) = delete;

    // The run ends for a signal and the terminal has had its time: the rest is dropped.
    bool given_up() const;

private:
    sigset_t mask_{};
};

// For a terminating signal's handler: a write under way gets its grace.
// False when it cannot (no timer can be set): nothing will then cut that
// write short, and the handler must end the process itself.
[[nodiscard]] bool give_the_output_its_grace();

// For the handlers of a crash and a stop: what the terminal does not take
// within a moment is dropped, so that a terminal that has stopped reading
// cannot hold them up. Whatever timer and SIGALRM action were in force are
// put back. Best effort, as all that the handlers do: they have no one to
// tell.
void write_briefly(int fd, const char* bytes, std::size_t size);

// When the signals are installed: no write under way, no grace.
void reset_output_grace();
// When they are put back: the grace stopped and SIGALRM as the grace found it.
void release_output_grace();

}  // namespace quarre::posix
