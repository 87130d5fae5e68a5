// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Open file description locks (Linux): they belong to the open file, not to
// the process, so they hold across linkat and across the close of a
// duplicate, and two opens of one file conflict even in one process. Where
// they are missing, flock has the same sense on the systems that have it.
#include "platform/posix/temporary_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace quarre::posix {
namespace {

int lock(int fd, short type, bool wait) {
#ifdef F_OFD_SETLK
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;  // the whole file: start 0, length 0
    return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
#else
    (void)type;
    return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
#endif
}

}  // namespace

bool hold_temporary_lock(int fd) {
    for (;;) {
        if (lock(fd, F_WRLCK, true) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// A shared lock is enough: it cannot be had while a writer holds its own,
// and it needs only a descriptor open for reading.
bool lock_if_unheld(int fd) { return lock(fd, F_RDLCK, false) == 0; }

}  // namespace quarre::posix
