// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The terminal and the temporary file a dying process must not leave behind.
// The reset and the path live in fixed buffers so that a signal handler can
// use them without allocating.
#include "platform/posix/crash_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/posix/blocking_output.h"
#include "platform/posix/temporary_lock.h"

namespace quarre::posix {
namespace {

// What the handlers restore; filled while `armed` is 0.
struct CrashTerminal {
    volatile std::sig_atomic_t armed = 0;
    int settings_fd = -1;
    int output_fd = -1;
    termios saved{};
    std::array<char, 64> reset{};
    std::size_t reset_size = 0;
};
CrashTerminal crash_terminal;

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
    // Closed by hand: this runs inside a crash's signal handler, which keeps
    // to plain calls on the fixed storage above. Only read: a close that
    // fails loses nothing.
    (void)::close(probe);
    return unheld;
}

}  // namespace

void register_terminal_for_crash(int settings_fd, const termios& saved, int output_fd,
                                 std::string_view reset) {
    crash_terminal.armed = 0;
    crash_terminal.settings_fd = settings_fd;
    crash_terminal.output_fd = output_fd;
    crash_terminal.saved = saved;
    crash_terminal.reset_size = std::min(reset.size(), crash_terminal.reset.size());
    std::copy_n(reset.begin(), crash_terminal.reset_size, crash_terminal.reset.begin());
    std::atomic_signal_fence(std::memory_order_seq_cst);  // filled before the handler may look
    crash_terminal.armed = 1;
}

void forget_terminal_for_crash() { crash_terminal.armed = 0; }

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

void clean_up_after_crash() {
    // Best effort: the process is dying.
    if (crash_terminal.armed != 0) {
        (void)::tcsetattr(crash_terminal.settings_fd, TCSANOW, &crash_terminal.saved);
        write_briefly(crash_terminal.output_fd, crash_terminal.reset.data(), crash_terminal.reset_size);
    }
    remove_registered_temporary_file();
}

void hand_back_terminal_for_stop() {
    // Only where this process group holds the terminal whose settings were changed.
    if (crash_terminal.armed == 0 || ::tcgetpgrp(crash_terminal.settings_fd) != ::getpgrp()) return;
    write_briefly(crash_terminal.output_fd, crash_terminal.reset.data(), crash_terminal.reset_size);
    (void)::tcsetattr(crash_terminal.settings_fd, TCSANOW,
                      &crash_terminal.saved);  // best effort: the stop comes anyway
}

}  // namespace quarre::posix
