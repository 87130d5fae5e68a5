// What a crash signal handler must undo with async-signal-safe calls only:
// the terminal's settings and the temporary file being written.
#pragma once

namespace quarre::posix {

// Remembers the temporary file to unlink if the process dies before it is
// committed or discarded; the path is copied into a fixed buffer (one of
// PATH_MAX bytes or more is not registered).
void register_temporary_file(const char* path);
void forget_temporary_file();

// Unlinks the registered temporary file, if any. Async-signal-safe.
void remove_registered_temporary_file();

}  // namespace quarre::posix
