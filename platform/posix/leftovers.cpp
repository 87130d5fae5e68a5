// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A living run holds the lock of its temporary file from before the file has
// a name (the unnamed file is locked before its link) or from the moment
// after its create (a named one), until after the rename. A leftover is
// removed only while its lock is held here, and only if the name still names
// the file that was locked. That leaves one moment: a named file just
// created and not yet locked looks like a leftover. Its writer closes that
// gap itself: once it holds the lock it checks that its name is still there
// and makes another file if it is not, so a file it writes into always has a
// name that no clean-up will take.
#include "platform/posix/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/temporary_lock.h"
#include "platform/posix/unique_fd.h"

namespace quarre::posix {
namespace {

constexpr std::size_t kRandomCharacters = 6;

bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A link is never opened here, so the links of a chain that leads to the
// file being replaced stay, and that file is `keep`.
void remove_if_left_over(int directory, const char* name, const struct stat* keep) {
    // Closed at the return, the lock with it; only read, so a failed close
    // loses nothing.
    const UniqueFd fd(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return;
    struct stat own {};
    struct stat by_name {};
    if (::fstat(fd.get(), &own) == 0 && S_ISREG(own.st_mode) && own.st_uid == ::geteuid() &&
        (keep == nullptr || !same_file(own, *keep)) && lock_if_unheld(fd.get()) &&
        ::fstatat(directory, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 && same_file(own, by_name)) {
        (void)::unlinkat(directory, name, 0);  // best effort: a leftover kept stays for a later run
    }
}

}  // namespace

bool is_temporary_name(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + 2 + kRandomCharacters) return false;
    if (name[0] != '.' || name.substr(1, base.size()) != base || name[base.size() + 1] != '.') return false;
    const std::string_view random = name.substr(base.size() + 2);
    return std::all_of(random.begin(), random.end(), is_name_character);
}

void remove_leftovers(const std::string& directory, std::string_view base, const struct stat* keep) {
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return;  // a directory the user may not read keeps what it has
    DIR* listing = ::fdopendir(fd.get());
    if (listing == nullptr) return;   // only read, as below
    const int listed = fd.release();  // the listing's now, closed with it
    while (const dirent* entry = ::readdir(listing)) {
        if (is_temporary_name(entry->d_name, base)) remove_if_left_over(listed, entry->d_name, keep);
    }
    (void)::closedir(listing);
}

}  // namespace quarre::posix
