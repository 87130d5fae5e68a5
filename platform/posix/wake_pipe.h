// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The self-pipe through which a signal handler wakes a wait: the handler
// writes a byte, the wait polls the read end. One pipe at a time, since the
// handlers reach it through a flag; wake_waits() is async-signal-safe.
#pragma once

#include "platform/posix/unique_fd.h"

namespace quarre::posix {

class WakePipe {
public:
    // Opens the pipe and makes it the one wake_waits() writes to; fails with
    // EBUSY while another is open.
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // Readable whenever wake_waits() has run since the last drain().
    int read_fd() const { return read_.get(); }
    void drain();

private:
    UniqueFd read_;
    UniqueFd write_;
};

// Wakes the waits on the open pipe, if any. Async-signal-safe.
void wake_waits();

}  // namespace quarre::posix
