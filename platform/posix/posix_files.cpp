// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <random>

#include "platform/posix/access_rights.h"
#include "platform/posix/crash_cleanup.h"
#include "platform/posix/file_faults.h"
#include "platform/posix/leftovers.h"
#include "platform/posix/temporary_lock.h"
#include "platform/posix/unique_fd.h"

namespace quarre::posix {
namespace {

// A chain of links longer than this is a loop, or a trap.
constexpr int kMaxLinkLevels = 8;
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
// A file that replaces another is made for its owner alone, and takes the
// old file's rights before anything is written; a new one is made as any
// new file is, with the umask or the directory's default ACL.
constexpr mode_t kTemporaryMode = 0600;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kAnyWriteBit = 0222;
constexpr mode_t kGroupBits = 0070;
constexpr int kMountPointField = 4;
// Tries at a free name for a temporary file before the create gives up.
constexpr int kNameTries = 100;
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[nodiscard]] std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

[[nodiscard]] std::string_view base_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where a file that replaces `name` really goes: its symbolic links followed.
// The file at the end need not exist.
struct Target {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// A link in a sticky directory that anybody may write (such as /tmp) is
// followed only when it is the user's own or the directory owner's: one that
// another user planted there would make this run replace a file of the
// user's choosing for them. The kernel's protected_symlinks refuses an open
// through it alike, but this program follows links itself.
[[nodiscard]] int planted_link_refusal(const std::string& path, const struct stat& link) {
    struct stat directory {};
    if (::stat(directory_of(path).c_str(), &directory) != 0) return errno;
    const bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid) return 0;
    return EACCES;
}

// The target, or the errno of what failed.
[[nodiscard]] Outcome<Target, int> follow_links(std::string path) {
    for (int level = 0; level <= kMaxLinkLevels; ++level) {
        Target target{path, false, {}};
        if (::lstat(path.c_str(), &target.status) != 0) {
            if (errno == ENOENT) return {std::move(target), 0};
            return {{}, errno};
        }
        target.exists = true;
        if (!S_ISLNK(target.status.st_mode)) return {std::move(target), 0};
        if (const int refused = planted_link_refusal(path, target.status); refused != 0) return {{}, refused};

        std::array<char, PATH_MAX> link{};
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0) return {{}, errno};
        if (static_cast<std::size_t>(length) == link.size()) return {{}, ENAMETOOLONG};
        std::string next(link.data(), static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : directory_of(path) + "/" + next;
    }
    return {{}, ELOOP};
}

// Why an existing file may not be replaced, 0 when it may. A file without any
// write bit is read-only for root as well.
[[nodiscard]] int refusal(const Target& target) {
    if (!target.exists) return 0;
    const mode_t mode = target.status.st_mode;
    if (S_ISDIR(mode)) return EISDIR;
    if (!S_ISREG(mode)) return EACCES;
    if ((mode & kAnyWriteBit) == 0) return EACCES;
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// Gives the new file the owner, group, permission bits and extended
// attributes of the one it replaces; a file that replaces none keeps what
// its create gave it. Where the process may not give a file away (EPERM),
// the owner and group stay the process's; a mode that cannot be set fails
// the create, as the file would keep the temporary file's 0600. What the
// directory handed down (a default ACL) goes first: the old file's rights
// win over it, also where its own ACL cannot be copied.
[[nodiscard]] int take_over_attributes(int fd, const Target& target) {
    if (!target.exists) return 0;
    if (const int failed = drop_inherited_acl(fd); failed != 0) return failed;
    struct stat own {};
    if (::fstat(fd, &own) != 0) return errno;
    if (own.st_uid != target.status.st_uid || own.st_gid != target.status.st_gid) {
        if (::fchown(fd, target.status.st_uid, target.status.st_gid) != 0) {
            if (errno != EPERM) return errno;
            if (::fchown(fd, static_cast<uid_t>(-1), target.status.st_gid) != 0 && errno != EPERM) {
                return errno;
            }
        }
    }
    // The mode first, no wider than the old file's rights even if its ACL is
    // then refused; the ACL, once set, gives the mode its own bits back.
    auto attributes = attributes_to_copy(target.path);
    mode_t mode = narrowest_mode(attributes, target.status.st_mode & kPermissionBits);
    // A group that could not be kept (the user is not in it) is another
    // group than the one the old file gave its rights to: it gets none.
    if (::fstat(fd, &own) != 0) return errno;
    if (own.st_gid != target.status.st_gid) {
        mode &= ~kGroupBits;
        if (attributes) take_rights_from_group(*attributes);
    }
    if (::fchmod(fd, mode) != 0) return errno;
    if (attributes) copy_attributes(fd, *attributes);
    return 0;
}

// A file with no name in `directory`, where its file system has them (Linux
// O_TMPFILE: a killed run then leaves nothing behind) and the process can
// give it a name later through /proc/self/fd; none where not, and the named
// temporary file says what is wrong.
[[nodiscard]] UniqueFd open_unnamed(const std::string& directory, mode_t mode) {
#ifdef O_TMPFILE
    UniqueFd fd(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    // Without /proc the file goes again, and a named file is made instead.
    if (!fd || ::access("/proc/self/fd", X_OK) != 0) return {};
    return fd;
#else
    (void)directory;
    (void)mode;
    return {};
#endif
}

// Makes the six X at the end of `pattern` random.
void randomise(std::string& pattern, std::random_device& random) {
    std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
    for (std::size_t at = pattern.size() - (kTemporarySuffix.size() - 1); at < pattern.size(); ++at)
        pattern[at] = kNameCharacters[pick(random)];
}

// Gives the unnamed file `fd` a free name `pattern` in its directory, the
// six X at its end made random; the error of the link, or 0. The name is
// registered with the crash clean-up before the link makes it.
[[nodiscard]] int link_unnamed(int fd, std::string& pattern) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::random_device random;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        randomise(pattern, random);
        register_temporary_file(pattern.c_str(), fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        forget_temporary_file();
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Creates and locks a temporary file of a free name `pattern`, as mkstemp
// would but with the name chosen first, so that the crash clean-up knows it
// before the create makes it. A clean-up of another run may take the file
// for a leftover in the moment between its create and its lock; then its
// name has gone once the lock is held, and another is made. The descriptor,
// or none and errno.
[[nodiscard]] UniqueFd create_named(std::string& pattern, mode_t mode) {
    std::random_device random;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        randomise(pattern, random);
        register_temporary_file(pattern.c_str());
        UniqueFd fd(::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd) {
            const int error = errno;
            forget_temporary_file();
            if (error == EEXIST) continue;
            errno = error;
            return {};
        }
        registered_file_is_open(fd.get());
        // Where the file system has no locks no clean-up can take a lock
        // either, so it removes no file of a living run.
        (void)hold_temporary_lock(fd.get());
        struct stat own {};
        struct stat by_name {};
        if (::fstat(fd.get(), &own) == 0 && ::lstat(pattern.c_str(), &by_name) == 0 &&
            same_file(own, by_name))
            return fd;
        // The name is another's now: this file goes, and another name is tried.
        forget_temporary_file();
    }
    errno = EEXIST;
    return {};
}

[[nodiscard]] std::string current_directory() {
    std::array<char, PATH_MAX> buffer{};
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
    return buffer.data();
}

// Read with plain read(): the stream classes would bring the locale
// machinery into the program for this one file.
[[nodiscard]] bool read_whole_file(const char* path, std::string& text) {
    // Only read: a close that fails loses nothing.
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    std::array<char, 4096> buffer;
    text.clear();
    bool complete = false;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got == 0) {
            complete = true;
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    return complete;
}

// Fields of a mountinfo line are separated by single blanks.
[[nodiscard]] std::string_view nth_field(std::string_view line, int index) {
    for (; index > 0; --index) {
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos) return {};
        line.remove_prefix(blank + 1);
    }
    return line.substr(0, line.find(' '));
}

[[nodiscard]] bool is_under(std::string_view path, std::string_view mount_point) {
    if (mount_point == "/") return path.starts_with('/');
    if (!path.starts_with(mount_point)) return false;
    return path.size() == mount_point.size() || path[mount_point.size()] == '/';
}

}  // namespace

PosixFileSystem::~PosixFileSystem() {
    while (!open_.empty()) discard(FileHandle{open_.begin()->first});
}

Outcome<FileHandle> PosixFileSystem::create_replacement(std::string_view name) {
    auto [target, error] = follow_links(std::string(name));
    if (error != 0) return {{}, file_fault_of(error)};
    if (const int refused = refusal(target); refused != 0) return {{}, file_fault_of(refused)};

    const std::string directory = directory_of(target.path);
    // Whatever QUARRE.CFG leads to is no leftover, however it is named.
    remove_leftovers(directory, base_of(name), target.exists ? &target.status : nullptr);
    std::string temporary = directory == "." ? std::string() : directory + "/";
    temporary.append(".").append(base_of(name)).append(kTemporarySuffix);
    const mode_t mode = target.exists ? kTemporaryMode : kNewFileMode;
    UniqueFd file = open_unnamed(directory, mode);
    const bool unnamed = file.valid();
    if (unnamed) {
        // Locked before it has a name, so no clean-up ever takes it for a
        // leftover; the lock belongs to the open file and stays with it
        // through the link. Without locks, as for a named file.
        (void)hold_temporary_lock(file.get());
    } else {
        file = create_named(temporary, mode);
        if (!file) return {{}, file_fault_of(errno)};
    }

    const int fd = file.get();
    if (const int failed = take_over_attributes(fd, target); failed != 0) {
        // Best effort, the name going while the lock is held: `failed` is
        // the error to report.
        if (!unnamed) {
            (void)::unlink(temporary.c_str());
            forget_temporary_file();
        }
        return {{}, file_fault_of(failed)};
    }
    open_.emplace(fd, Replacement{std::move(file), std::move(temporary), std::move(target.path), unnamed});
    return {FileHandle{fd}, FileFault::None};
}

FileFault PosixFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
    if (!open_.contains(file.id)) return file_fault_of(EBADF);
    return write_fully(bytes, [&](std::span<const std::uint8_t> rest) {
        return ::write(file.id, rest.data(), rest.size());
    });
}

FileFault PosixFileSystem::commit(FileHandle file) { return file_fault_of(commit_file(file)); }

int PosixFileSystem::commit_file(FileHandle file) {
    const auto found = open_.find(file.id);
    if (found == open_.end()) return EBADF;
    Replacement replacement = std::move(found->second);
    open_.erase(found);

    int error = 0;
    if (::fsync(file.id) != 0) error = errno;
    if (replacement.unnamed) {
        // Named only for the rename, so that nothing but these two calls
        // stands between a file without a name and QUARRE.CFG replaced.
        std::string temporary = replacement.temporary;
        if (error == 0) error = link_unnamed(file.id, temporary);
        if (error == 0) {
            if (::rename(temporary.c_str(), replacement.target.c_str()) != 0) {
                error = errno;
                (void)::unlink(temporary.c_str());  // best effort: `error` is the one to report
            }
            forget_temporary_file();
        }
        // Its data are on the disk and it has its name, or it vanishes here:
        // the close has nothing left to lose.
        replacement.file.reset();
        if (error != 0) return error;
    } else {
        // A duplicate keeps the file's lock through a slow rename, after the
        // close has said whether the file system stored everything.
        UniqueFd lock(::fcntl(file.id, F_DUPFD_CLOEXEC, 0));
        registered_file_is_open(lock.get());
        // The descriptor is gone after close whatever it reports; EINTR there
        // loses nothing once fsync has succeeded.
        if (const int closed = replacement.file.close(); closed != 0 && error == 0 && closed != EINTR)
            error = closed;
        if (error == 0 && ::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0)
            error = errno;
        // Best effort: the old file stays, and `error` is the one to report.
        if (error != 0) (void)::unlink(replacement.temporary.c_str());
        forget_temporary_file();
        lock.reset();  // only a lock: the file is written or gone
        if (error != 0) return error;
    }

    // The rename lasts only once the directory is on the disk too, so it is
    // flushed as far as it can be. Once the rename has succeeded the old file
    // is gone and the new one is whole: a directory that cannot be read or
    // synced (no read permission, a file system that says EINVAL) changes
    // nothing of that, and is no failure of the write.
    const UniqueFd directory(::open(directory_of(replacement.target).c_str(), O_RDONLY | O_DIRECTORY));
    if (!directory) return 0;
    (void)::fsync(directory.get());
    return 0;
}

void PosixFileSystem::discard(FileHandle file) {
    const auto found = open_.find(file.id);
    if (found == open_.end()) return;
    // A named file loses its name while its lock is held; an unnamed one is
    // gone with the close.
    // Best effort: a discard follows a failure or ends the run, and the target
    // is untouched either way.
    if (!found->second.unnamed) {
        (void)::unlink(found->second.temporary.c_str());
        forget_temporary_file();
    }
    open_.erase(found);  // closes it
}

std::string PosixFileSystem::device_name() {
    const std::string directory = current_directory();
    std::string mountinfo;
    if (!read_whole_file("/proc/self/mountinfo", mountinfo)) return directory;
    std::string mount_point = mount_point_of(mountinfo, directory);
    return mount_point.empty() ? directory : mount_point;
}

std::string mount_point_of(std::string_view mountinfo, std::string_view path) {
    // Each line: id, parent id, major:minor, root, mount point, ... The last of
    // several mounts on one point is the one on top.
    std::string best;
    bool found = false;
    while (!mountinfo.empty()) {
        const auto end = mountinfo.find('\n');
        std::string_view line = mountinfo.substr(0, end);
        mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);

        std::string_view field = nth_field(line, kMountPointField);
        if (field.empty()) continue;
        std::string mount_point = unescape_mount_path(field);
        if (is_under(path, mount_point) && (!found || mount_point.size() >= best.size())) {
            best = std::move(mount_point);
            found = true;
        }
    }
    return best;
}

std::string unescape_mount_path(std::string_view field) {
    auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string path;
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '\\' && at + 3 < field.size() && is_octal(field[at + 1]) &&
            is_octal(field[at + 2]) && is_octal(field[at + 3])) {
            path.push_back(static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                                             (field[at + 3] - '0')));
            at += 3;
        } else {
            path.push_back(field[at]);
        }
    }
    return path;
}

}  // namespace quarre::posix
