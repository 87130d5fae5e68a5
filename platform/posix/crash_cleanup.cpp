// The temporary file a dying process must not leave behind. The path lives in
// a fixed buffer so that a signal handler can unlink it without allocating.
#include "platform/posix/crash_cleanup.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

namespace quarre::posix {
namespace {

char registered_path[PATH_MAX];
volatile std::sig_atomic_t registered = 0;

}  // namespace

void register_temporary_file(const char* path) {
    registered = 0;
    // A path that does not fit is not registered: a cut one would name another file.
    std::size_t length = std::strlen(path);
    if (length >= sizeof registered_path) return;
    std::memcpy(registered_path, path, length + 1);
    registered = 1;
}

void forget_temporary_file() { registered = 0; }

void remove_registered_temporary_file() {
    if (registered == 0) return;
    registered = 0;
    (void)::unlink(registered_path);  // best effort: the process is dying
}

}  // namespace quarre::posix
