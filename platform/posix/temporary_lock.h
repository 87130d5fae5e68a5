// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The lock that marks a temporary file as the file of a living run: its
// writer holds it from the file's creation until after the rename, and the
// lock goes with the process, so a file whose lock can be taken is the
// leftover of a run that has ended.
#pragma once

#include <sys/stat.h>

namespace quarre::posix {

// Takes the lock of the temporary file open for writing as `fd`, waiting
// while another run's clean-up looks at it; false where the file system has
// no locks. Async-signal-safe.
[[nodiscard]] bool hold_temporary_lock(int fd);

// Whether no living run holds the file open as `fd`: its lock could be taken,
// and stays taken until `fd` is closed. A lock call that fails for any reason
// (held, or no locks on this file system) says no, so that a file nobody can
// be sure of stays. Never waits. Async-signal-safe.
[[nodiscard]] bool lock_if_unheld(int fd);

// Whether `a` and `b` are one file.
[[nodiscard]] inline bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace quarre::posix
