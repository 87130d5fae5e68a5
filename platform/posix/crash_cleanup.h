// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What a crash signal handler must undo with async-signal-safe calls only:
// the terminal's settings and the temporary file being written. A stop hands
// the terminal back the same way. What is registered lives in fixed storage,
// filled while it is not armed, so that a handler neither allocates nor reads
// half of it.
#pragma once

#include <termios.h>

#include <string_view>

namespace quarre::posix {

// What a crash, or a stop, must put back on the terminal: the settings of `settings_fd`
// as they were, and `reset` written to `output_fd`. The reset is copied.
void register_terminal_for_crash(int settings_fd, const termios& saved, int output_fd,
                                 std::string_view reset);
void forget_terminal_for_crash();

// Remembers the temporary file to unlink if the process dies before it is
// committed or discarded. It is registered before the call that gives it its
// name, so that a crash right after that call leaves nothing; `fd` is the
// file if it is open already (an unnamed one), -1 if the call creates it.
// The path is copied into a fixed buffer (one of PATH_MAX bytes or more is
// not registered).
void register_temporary_file(const char* path, int fd = -1);
// The registered file, now open as `fd`.
void registered_file_is_open(int fd);
void forget_temporary_file();

// Unlinks the registered temporary file if the name is there and is this
// run's: the open file itself, or, while it is not known to be open yet, a
// file that no living run holds. Async-signal-safe.
void remove_registered_temporary_file();

// For a crash: the registered terminal's settings put back and its reset
// written, then the temporary file removed. Async-signal-safe.
void clean_up_after_crash();

// For a stop: when this process group holds the registered terminal, its
// reset written and its settings put back. Async-signal-safe.
void hand_back_terminal_for_stop();

}  // namespace quarre::posix
