// The temporary file a dying process must not leave behind. The path lives in
// a fixed buffer so that a signal handler can unlink it without allocating.
#include "platform/posix/crash_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

#include "platform/posix/temporary_lock.h"

namespace quarre::posix {
namespace {

char registered_path[PATH_MAX];
volatile std::sig_atomic_t registered = 0;
volatile std::sig_atomic_t registered_fd = -1;

// Whether the name found as `by_name` is the file of this run.
bool is_ours(const struct stat& by_name) {
    struct stat own {};
    if (registered_fd >= 0) return ::fstat(registered_fd, &own) == 0 && same_file(own, by_name);
    // Between the registration and the create's return: the create made this
    // file just now, or the name was taken already, by another run that then
    // holds its lock (or will find its name gone and make another).
    const int probe = ::open(registered_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return false;
    const bool unheld = ::fstat(probe, &own) == 0 && same_file(own, by_name) && lock_if_unheld(probe);
    (void)::close(probe);  // only read: a close that fails loses nothing
    return unheld;
}

}  // namespace

void register_temporary_file(const char* path, int fd) {
    registered = 0;
    // A path that does not fit is not registered: a cut one would name another file.
    std::size_t length = std::strlen(path);
    if (length >= sizeof registered_path) return;
    std::memcpy(registered_path, path, length + 1);
    registered_fd = fd;
    registered = 1;
}

void registered_file_is_open(int fd) { registered_fd = fd; }

void forget_temporary_file() { registered = 0; }

void remove_registered_temporary_file() {
    if (registered == 0) return;
    registered = 0;
    struct stat by_name {};
    // A name not made yet, or gone already, is nothing to remove.
    if (::lstat(registered_path, &by_name) != 0 || !S_ISREG(by_name.st_mode)) return;
    if (is_ours(by_name)) (void)::unlink(registered_path);  // best effort: the process is dying
}

}  // namespace quarre::posix
