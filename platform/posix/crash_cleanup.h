// What a crash signal handler must undo with async-signal-safe calls only:
// the terminal's settings and the temporary file being written.
#pragma once

namespace quarre::posix {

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

}  // namespace quarre::posix
