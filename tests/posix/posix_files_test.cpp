// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The real file system: atomic replacement through a temporary file beside the
// target, refusals, links, modes, and the device of the current directory.
#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/posix/crash_cleanup.h"
#include "platform/posix/leftovers.h"
#include "platform/posix/temporary_lock.h"
#include "support/acl_bytes.h"
#include "support/test_names.h"

namespace quarre::posix {
namespace {

namespace fs = std::filesystem;

// Runs PosixFileSystem on real directories: a replacement is created, written, then committed or
// discarded, and the tests look at the directory between these steps. The fixture gives each test
// a fresh current directory, since the names handed over are relative to it. Where a test needs a
// special file system (tiny, read-only, or with /proc hidden), a forked child mounts it in a
// namespace of its own and sends its findings back as text, because an assertion failing in the
// child would not reach the parent's results. Links, owners, leftovers, crash clean-up and the
// search for the mount point are tested along the same lines.
constexpr char kName[] = "QUARRE.CFG";
// Neither root nor 1234, the other owner used below. chown takes the bare number, so no account of
// this id has to exist.
constexpr uid_t kNobody = 65534;

// A view and not a copy: the text has to outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A missing file reads as empty, so comparing with "" would not prove that a file exists.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
// links, which is why this also works on a /proc/self/fd path.
mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Tells something only right after the close: the next open may get the same number again, and
// then this is true for another file.
bool is_open_descriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The file being written, named or not, as this process can reach it.
fs::path being_written(FileHandle file) { return "/proc/self/fd/" + std::to_string(file.id); }

// The directory of the file being written: the kernel names even a file
// without a name by its directory.
fs::path directory_of_being_written(FileHandle file) {
    // For a file without a name the last part of the link's text is made up by the kernel, so only
    // the parent is of use.
    return fs::read_symlink(being_written(file)).parent_path();
}

// The name pattern of a named temporary file: ".QUARRE.CFG." and six
// letters or digits; empty when `name` fits it.
std::string temporary_name_faults(const std::string& name) {
    const std::string_view prefix = ".QUARRE.CFG.";
    // 12 characters of prefix and 6 of ending: a good name has exactly 18.
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return name + ": not the pattern";
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return name + ": not letters and digits";
    return {};
}

// The temporary files in `directory`: ".QUARRE.CFG." and six characters.
std::vector<std::string> temporaries(const fs::path& directory = ".") {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // The prefix alone decides, so a temporary file with a wrong ending is listed as well and
        // can be caught by temporary_name_faults.
        if (name.starts_with(".QUARRE.CFG")) names.push_back(name);
    }
    return names;
}

// A temporary file as a living run holds it: open, with its lock taken.
class LivingRunsFile {
public:
    explicit LivingRunsFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // Start and length of 0 from SEEK_SET lock the whole file, however long it grows. The
        // empty braces also clear l_pid, which must be 0 for an F_OFD_SETLK lock.
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        // An OFD lock belongs to this open file and not to the process. It therefore stands in the
        // way of another open made by the same test, which an ordinary F_SETLK lock would not do.
        if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &range) != 0)
            throw std::system_error(errno, std::generic_category(), "locking " + path.string());
    }
    // A copy would close the same descriptor twice, and the first close would end the lock.
    LivingRunsFile(const LivingRunsFile&) = delete;
    LivingRunsFile& operator=(const LivingRunsFile&) = delete;
    // Closing gives up the lock but leaves the file where it is; a test that reuses the name has
    // to remove it.
    ~LivingRunsFile() { ::close(fd_); }

private:
    int fd_;
};

std::string attribute(const fs::path& path, const char* name) { return attribute_of(path.string(), name); }

// Whether the user `uid` (with that group alone) may open `name` in the
// current directory for reading; the directory's own ancestors are not
// looked at.
bool readable_by(uid_t uid, const char* name) {
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t group = uid;
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(::open(name, O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` in a child process with a private mount namespace, so that it
// may mount file systems that nobody else sees. Returns what the body returns,
// or nullopt when this machine does not permit it.
std::optional<std::string> in_private_mounts(const std::function<std::string()>& body) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    // The body works on the child's copy of the memory: what it changes in captured variables, its
    // user id or its current directory never comes back. Only the returned text does.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        // unshare gives the child its own mount table, but its mounts may still be shared with the
        // old one. Marking everything below "/" private stops new mounts from spreading back to
        // the machine. Exit status 77 reports that either call was refused.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        const std::string result = body();
        // The child leaves by _exit in either case, so the fixture's destructor does not run there
        // and remove the directory that the parent still uses.
        const bool sent =
            ::write(pipe_ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string result;
    char buffer[256];
    ssize_t got = 0;
    // Ends when no write end is left: the parent has closed its own above, and the child's goes
    // with its exit. Reading before waitpid matters, as a child blocked on a full pipe would never
    // exit.
    while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only this status means "not permitted" and lets the caller skip the test. Any other status
    // but 0, or death by a signal, is a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return result;
}

// Returns an empty string on success, else the reason. Callers hand the reason on as the body's
// result, so a mount that fails inside a permitted namespace fails the test and does not skip it.
std::string mount_tmpfs(const fs::path& where, const char* options) {
    fs::create_directories(where);
    // Nothing unmounts it: the mount goes when the last process of the namespace ends, and the
    // parent only ever sees the bare directory.
    if (::mount("quarre-test", where.c_str(), "tmpfs", 0, options) != 0) {
        return std::string("mount failed: ") + std::strerror(errno);
    }
    return {};
}

// Each test works in a fresh current directory of its own.
class PosixFilesTest : public ::testing::Test {
protected:
    PosixFilesTest() {
        std::string pattern = (fs::temp_directory_path() / "posix-files-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own buffer.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        directory_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(directory_);
    }
    ~PosixFilesTest() override {
        // Leave first, then remove: otherwise the process would stand in a deleted directory and
        // the next test's fs::current_path() would throw.
        fs::current_path(previous_);
        std::error_code ignored;
        // The overload with an error code, since a destructor must not throw.
        fs::remove_all(directory_, ignored);
    }

    // Replaces QUARRE.CFG with `bytes`; the fault of the step that failed.
    FileFault replace(std::string_view bytes) {
        const auto [file, fault] = files.create_replacement(kName);
        if (fault != FileFault::None) return fault;
        if (const FileFault write_fault = files.write(file, bytes_of(bytes));
            write_fault != FileFault::None) {
            // After a failed write the file is still open, and its owner has to discard it.
            files.discard(file);
            return write_fault;
        }
        // No discard follows a failed commit, because the commit closes the file and removes the
        // temporary in that case too.
        return files.commit(file);
    }

    fs::path directory_;
    fs::path previous_;
    PosixFileSystem files;
};

TEST_F(PosixFilesTest, ReplacesTheOldFileOnlyAtTheCommit) {
    const std::string old_bytes(300, 'o');
    put(kName, old_bytes);

    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    // Unnamed where the file system has such files, else one named beside it.
    const std::vector<std::string> open = temporaries();
    ASSERT_LE(open.size(), 1u);
    for (const std::string& name : open) EXPECT_EQ(temporary_name_faults(name), "");

    EXPECT_EQ(files.write(file, bytes_of("NEW\r\n")), FileFault::None);
    EXPECT_EQ(contents(kName), old_bytes);
    // The new bytes are already readable through the descriptor while the name still leads to the
    // old ones, so the write went to another file.
    EXPECT_EQ(contents(being_written(file)), "NEW\r\n");

    EXPECT_EQ(files.commit(file), FileFault::None);
    EXPECT_EQ(contents(kName), "NEW\r\n");  // no byte of the longer old file left
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(is_open_descriptor(file.id));
    EXPECT_EQ(files.commit(file), FileFault::Other);  // no longer open
}

TEST_F(PosixFilesTest, DiscardRemovesTheTemporaryAndKeepsTheOldFile) {
    put(kName, "old\r\n");
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    ASSERT_EQ(files.write(file, bytes_of("partial")), FileFault::None);
    files.discard(file);
    EXPECT_EQ(contents(kName), "old\r\n");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(is_open_descriptor(file.id));
    EXPECT_EQ(files.write(file, bytes_of("x")), FileFault::Other);
}

TEST_F(PosixFilesTest, NoFileBeforeTheCommitWhenThereWasNone) {
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    EXPECT_FALSE(fs::exists(kName));
    files.discard(file);
    EXPECT_FALSE(fs::exists(kName));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(PosixFilesTest, AFileSystemDestroyedWithAnOpenFileLeavesNoTemporary) {
    {
        PosixFileSystem scoped;
        // The handle is dropped without a commit or a discard, so the destructor alone can clear
        // the file away.
        ASSERT_EQ(scoped.create_replacement(kName).fault, FileFault::None);
    }
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(fs::exists(kName));
}

TEST_F(PosixFilesTest, TheCrashCleanupRemovesTheOpenTemporaryOnly) {
    put(kName, "old\r\n");
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    // Takes the name away while the file is still open.
    remove_registered_temporary_file();
    EXPECT_TRUE(temporaries().empty());
    // Has to cope with a temporary file whose name is already gone.
    files.discard(file);

    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    remove_registered_temporary_file();  // nothing registered any more
    EXPECT_EQ(contents(kName), "new\r\n");
}

TEST_F(PosixFilesTest, AFailedRenameRemovesTheTemporary) {
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    ASSERT_EQ(files.write(file, bytes_of("new\r\n")), FileFault::None);
    // Something else puts a directory there before the commit.
    fs::create_directories(fs::path(kName) / "inside");
    EXPECT_EQ(files.commit(file), FileFault::AccessRefused);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(fs::is_directory(fs::path(kName) / "inside"));
    EXPECT_FALSE(is_open_descriptor(file.id));
}

struct UmaskCase {
    mode_t mask;
    mode_t mode;
};

// The leading 0 is always put in front, so 022 prints as "022" and a mask of 0 as "00".
std::string octal(mode_t mode) {
    std::ostringstream text;
    text << '0' << std::oct << mode;
    return text.str();
}

void PrintTo(const UmaskCase& c, std::ostream* out) {
    *out << "umask " << octal(c.mask) << " gives " << octal(c.mode);
}

// TestWithParam would bring in a second ::testing::Test base beside the fixture's, hence the bare
// parameter interface.
class NewFileModes : public PosixFilesTest, public ::testing::WithParamInterface<UmaskCase> {};

TEST_P(NewFileModes, A666LessTheUmask) {
    // The umask belongs to the whole process, so it is changed for the create alone. The later
    // checks show that the mode is settled there and that the commit does not alter it.
    const mode_t previous = ::umask(GetParam().mask);
    const auto [file, fault] = files.create_replacement(kName);
    ::umask(previous);
    ASSERT_EQ(fault, FileFault::None);
    EXPECT_EQ(mode_of(being_written(file)), GetParam().mode);
    ASSERT_EQ(files.commit(file), FileFault::None);
    EXPECT_EQ(mode_of(kName), GetParam().mode);
}

// The last row leaves no write bit at all, 0666 & ~0277 = 0400, and the commit must work even so.
INSTANTIATE_TEST_SUITE_P(
    Umasks, NewFileModes,
    ::testing::Values(UmaskCase{022, 0644}, UmaskCase{077, 0600}, UmaskCase{0, 0666}, UmaskCase{0277, 0400}),
    named_by([](const UmaskCase& c) { return test_name("umask", octal(c.mask), "gives", octal(c.mode)); }));

TEST_F(PosixFilesTest, AReplacedFileKeepsItsPermissionsAndOwner) {
    put(kName, "old\r\n");
    // Not what a new file would get by itself: 0666 less a umask of 022 is 0644. Finding 0620
    // afterwards means the mode was carried over.
    ASSERT_EQ(::chmod(kName, 0620), 0);
    const bool root = ::geteuid() == 0;
    // Only root may give a file away, so the owner is checked for root alone. User and group get
    // different numbers, which would show up a mix-up of the two.
    if (root) {
        ASSERT_EQ(::chown(kName, 1234, 2345), 0);
    }

    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    EXPECT_EQ(mode_of(kName), 0620u);
    if (root) {
        struct stat status {};
        ASSERT_EQ(::stat(kName, &status), 0);
        EXPECT_EQ(status.st_uid, 1234u);
        EXPECT_EQ(status.st_gid, 2345u);
    }
}

// Root replaces a file of which only the owner, or only the group, differs
// from its own: the file keeps both.
TEST_F(PosixFilesTest, AReplacedFileKeepsAnOwnerOrAGroupThatAloneDiffers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    const uid_t own_user = ::geteuid();
    const gid_t own_group = ::getegid();
    for (const auto& [user, group] : {std::pair<uid_t, gid_t>{1234, own_group}, {own_user, 2345}}) {
        put(kName, "old\r\n");
        ASSERT_EQ(::chown(kName, user, group), 0);
        ASSERT_EQ(replace("new\r\n"), FileFault::None);
        struct stat status {};
        ASSERT_EQ(::stat(kName, &status), 0);
        EXPECT_EQ(status.st_uid, user);
        EXPECT_EQ(status.st_gid, group);
    }
}

// An old file beyond what 32 bits hold, dated after January 2038 (a clock
// set wrong, a copy from another machine) or larger than 2 GiB, is replaced
// as any other, on 32-bit machines too. The system's own tools make it, with
// numbers this program's types might not hold.
struct LargeOldFileCase {
    const char* name;
    const char* make;
    friend void PrintTo(const LargeOldFileCase& c, std::ostream* out) { *out << c.make; }
};

class LargeOldFiles : public PosixFilesTest, public ::testing::WithParamInterface<LargeOldFileCase> {};

TEST_P(LargeOldFiles, AreReplacedAsAnyOther) {
    put(kName, "old\r\n");
    if (std::system(GetParam().make) != 0) GTEST_SKIP() << "cannot make it here: " << GetParam().make;
    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    EXPECT_EQ(contents(kName), "new\r\n");
    EXPECT_TRUE(temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(Beyond32Bits, LargeOldFiles,
                         ::testing::Values(LargeOldFileCase{"dated_2040",
                                                            "touch -d 2040-01-01T00:00:00Z QUARRE.CFG"},
                                           LargeOldFileCase{"of_3_GiB", "truncate -s 3G QUARRE.CFG"}),
                         named_by(&LargeOldFileCase::name));

TEST_F(PosixFilesTest, ASymbolicLinkIsFollowedAndStays) {
    fs::create_directories("conf");
    put("conf/real.cfg", "old\r\n");
    fs::create_symlink("real.cfg", "conf/second-link");  // relative to its own directory
    fs::create_symlink("conf/second-link", kName);

    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    EXPECT_TRUE(temporaries().empty());
    // Beside the file it replaces.
    EXPECT_EQ(directory_of_being_written(file), fs::canonical("conf"));
    ASSERT_EQ(files.write(file, bytes_of("new\r\n")), FileFault::None);
    ASSERT_EQ(files.commit(file), FileFault::None);

    EXPECT_TRUE(fs::is_symlink(kName));
    EXPECT_TRUE(fs::is_symlink("conf/second-link"));
    EXPECT_EQ(contents("conf/real.cfg"), "new\r\n");
    EXPECT_TRUE(temporaries("conf").empty());
}

// A name with a directory in it: the temporary file and the leftovers are
// those of its last part, in that directory.
TEST_F(PosixFilesTest, ANameInAnotherDirectoryIsSavedThere) {
    fs::create_directories("conf");
    put("conf/.QUARRE.CFG.dead00", "left");
    const auto [file, fault] = files.create_replacement("conf/QUARRE.CFG");
    ASSERT_EQ(fault, FileFault::None);
    EXPECT_FALSE(fs::exists("conf/.QUARRE.CFG.dead00"));
    ASSERT_EQ(files.write(file, bytes_of("new\r\n")), FileFault::None);
    ASSERT_EQ(files.commit(file), FileFault::None);
    EXPECT_EQ(contents("conf/QUARRE.CFG"), "new\r\n");
    EXPECT_TRUE(temporaries("conf").empty());
}

// The lock of a living run's file: held until its descriptor is closed, and
// said to be missing where it cannot be taken (here a descriptor that may not
// write, which a write lock needs).
TEST_F(PosixFilesTest, TheTemporaryLockIsHeldUntilTheClose) {
    const int writer = ::open("locked", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(writer, 0);
    EXPECT_TRUE(hold_temporary_lock(writer));
    const int looker = ::open("locked", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(looker, 0);
    EXPECT_FALSE(lock_if_unheld(looker));
    ::close(writer);
    EXPECT_TRUE(lock_if_unheld(looker));
    EXPECT_FALSE(hold_temporary_lock(looker));
    ::close(looker);
}

TEST_F(PosixFilesTest, ALinkToNothingCreatesItsTarget) {
    fs::create_directories("conf");
    // conf is there but new.cfg is not, so the link dangles; the commit has to create the file at
    // its far end. The link's text is absolute here, unlike in the test above.
    fs::create_symlink(fs::absolute("conf/new.cfg"), kName);
    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    EXPECT_TRUE(fs::is_symlink(kName));
    EXPECT_EQ(contents("conf/new.cfg"), "new\r\n");
}

TEST_F(PosixFilesTest, ALinkLoopIsRefused) {
    fs::create_symlink("other", kName);
    fs::create_symlink(kName, "other");
    EXPECT_EQ(files.create_replacement(kName).fault, FileFault::Other);  // ELOOP
    EXPECT_TRUE(temporaries().empty());
}

struct RefusalCase {
    const char* name;
    // Called inside the test, when the fixture has already changed into its directory, so plain
    // names land there.
    std::function<void()> make;
    FileFault fault;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class Refusals : public PosixFilesTest, public ::testing::WithParamInterface<RefusalCase> {};

// Also as root: a file without any write bit is read-only for everybody.
TEST_P(Refusals, NothingIsCreatedAndTheNameStaysAsItWas) {
    GetParam().make();
    // symlink_status looks at the name itself, so a link is compared as a link and not as its
    // target.
    const auto before = fs::symlink_status(kName);
    const auto [file, fault] = files.create_replacement(kName);
    EXPECT_EQ(fault, GetParam().fault);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(fs::symlink_status(kName).type(), before.type());
    EXPECT_EQ(fs::symlink_status(kName).permissions(), before.permissions());
    // This test follows links, so the row with a link checks the text of real.cfg. Directories and
    // dangling links have nothing to read, and opening the fifo would wait for a writer forever.
    if (fs::is_regular_file(kName)) {
        EXPECT_EQ(contents(kName), "old\r\n");
    }
}

// The last row differs from a link to a missing file, which is created: here the directory that
// would hold it is missing too, and so the answer is NotFound.
INSTANTIATE_TEST_SUITE_P(
    Names, Refusals,
    ::testing::Values(RefusalCase{"read_only",
                                  [] {
                                      put(kName, "old\r\n");
                                      ::chmod(kName, 0444);
                                  },
                                  FileFault::AccessRefused},
                      RefusalCase{"owner_read_only",
                                  [] {
                                      put(kName, "old\r\n");
                                      ::chmod(kName, 0400);
                                  },
                                  FileFault::AccessRefused},
                      RefusalCase{"read_only_through_a_link",
                                  [] {
                                      put("real.cfg", "old\r\n");
                                      ::chmod("real.cfg", 0444);
                                      fs::create_symlink("real.cfg", kName);
                                  },
                                  FileFault::AccessRefused},
                      RefusalCase{"directory", [] { fs::create_directory(kName); }, FileFault::AccessRefused},
                      RefusalCase{"fifo", [] { ::mkfifo(kName, 0666); }, FileFault::AccessRefused},
                      RefusalCase{"missing_directory_of_a_link_target",
                                  [] { fs::create_symlink("nowhere/real.cfg", kName); },
                                  FileFault::NotFound}),
    named_by(&RefusalCase::name));

// The write bit is there, but not for this user.
TEST_F(PosixFilesTest, AFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Root owns the file with mode 0644, and the directory is opened to everybody. The other user
    // could create a file there, so the refusal has to come from the rights on the old file.
    put(kName, "old\r\n");
    ::chmod(kName, 0644);
    ::chmod(".", 0777);
    const auto result = in_private_mounts([] {
        // The group goes first, because after setuid the process may no longer change it. Giving
        // up root cannot be undone, which is why this happens in the child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("setuid failed");
        PosixFileSystem other;
        return std::to_string(static_cast<int>(other.create_replacement(kName).fault));
    });
    if (!result) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*result, std::to_string(static_cast<int>(FileFault::AccessRefused)));
    EXPECT_EQ(contents(kName), "old\r\n");
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(PosixFilesTest, AReadOnlyFileSystemSaysSo) {
    const fs::path mount_point = directory_ / "disk";
    const auto result = in_private_mounts([&] {
        if (std::string failed = mount_tmpfs(mount_point, "size=64k"); !failed.empty()) return failed;
        // Has to be there before the remount, after which nothing can be created.
        put(mount_point / kName, "old\r\n");
        if (::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("remount failed");
        }
        // Only after the mount: a current directory entered earlier would stay on the directory
        // underneath it.
        if (::chdir(mount_point.c_str()) != 0) return std::string("chdir failed");
        PosixFileSystem disk;
        const auto existing = static_cast<int>(disk.create_replacement(kName).fault);
        // A name without an old file must get the same answer, so the fault cannot depend on
        // finding one.
        const auto fresh = static_cast<int>(disk.create_replacement("OTHER.CFG").fault);
        return std::to_string(existing) + " " + std::to_string(fresh);
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    const std::string read_only = std::to_string(static_cast<int>(FileFault::ReadOnlyMedium));
    EXPECT_EQ(*result, read_only + " " + read_only);
}

// The write stores what fits, then says the medium is full.
TEST_F(PosixFilesTest, AFullFileSystemStoresPartThenRefuses) {
    const fs::path mount_point = directory_ / "disk";
    const auto result = in_private_mounts([&] {
        if (std::string failed = mount_tmpfs(mount_point, "size=8k"); !failed.empty()) return failed;
        if (::chdir(mount_point.c_str()) != 0) return std::string("chdir failed");
        PosixFileSystem disk;
        const auto [file, fault] = disk.create_replacement(kName);
        if (fault != FileFault::None) return "create " + std::to_string(static_cast<int>(fault));
        // 65536 bytes against a file system of 8192, so the write has to stop part of the way.
        const std::string big(64 * 1024, 'x');
        const FileFault write_fault = disk.write(file, bytes_of(big));
        // Taken through the descriptor and before the discard, which closes it.
        const auto size = fs::file_size(being_written(file));
        disk.discard(file);
        const bool left = !temporaries().empty();
        // Only a size above 0 and below 65536 counts as " part"; the expected text also has no "
        // left", so the discard must have cleared the temporary away.
        return std::to_string(static_cast<int>(write_fault)) +
               (size > 0 && size < big.size() ? " part" : " whole") + (left ? " left" : "");
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    EXPECT_EQ(*result, std::to_string(static_cast<int>(FileFault::NoSpace)) + " part");
}

// Where the file system has unnamed files (tmpfs does), the lines go into one
// and it has a name only for the rename: a run killed before leaves nothing.
// Where it has none, or the process cannot name one later (no /proc), the
// file being written is a named one beside QUARRE.CFG.
struct UnnamedCase {
    const char* name;
    bool hide_proc;       // a tmpfs mounted over /proc
    std::size_t visible;  // temporary files in the directory while it is written
};
void PrintTo(const UnnamedCase& c, std::ostream* out) { *out << c.name; }

class TemporaryFiles : public PosixFilesTest, public ::testing::WithParamInterface<UnnamedCase> {};

TEST_P(TemporaryFiles, ReplaceTheOldFileWholeAtTheCommit) {
    const fs::path mount_point = directory_ / "disk";
    const auto result = in_private_mounts([&] {
        if (std::string failed = mount_tmpfs(mount_point, "size=64k"); !failed.empty()) return failed;
        put(mount_point / kName, "old\r\n");
        if (::chdir(mount_point.c_str()) != 0) return std::string("chdir failed");
        // The empty tmpfs covers /proc/self/fd as well. being_written would find nothing from here
        // on, so the checks below look only at the directory.
        if (GetParam().hide_proc && ::mount("quarre-no-proc", "/proc", "tmpfs", 0, "size=4k") != 0)
            return std::string("hiding /proc failed");
        PosixFileSystem disk;
        const auto [file, fault] = disk.create_replacement(kName);
        if (fault != FileFault::None) return "create " + std::to_string(static_cast<int>(fault));
        // Collects every deviation as text, so that one run shows them all. An empty string is
        // success.
        std::string faults;
        const std::vector<std::string> open = temporaries();
        // 0 where the file has no name until the commit, 1 where it is a named one beside the
        // target.
        if (open.size() != GetParam().visible) faults += std::to_string(open.size()) + " visible; ";
        for (const std::string& name : open) faults += temporary_name_faults(name);
        if (const FileFault failed = disk.write(file, bytes_of("new\r\n")); failed != FileFault::None)
            faults += "write " + std::to_string(static_cast<int>(failed)) + "; ";
        if (contents(kName) != "old\r\n") faults += "old file changed early; ";
        if (const FileFault failed = disk.commit(file); failed != FileFault::None)
            faults += "commit " + std::to_string(static_cast<int>(failed)) + "; ";
        if (contents(kName) != "new\r\n") faults += "not replaced; ";
        if (!temporaries().empty()) faults += "temporary left; ";
        return faults;
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    EXPECT_EQ(*result, "");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, TemporaryFiles,
                         ::testing::Values(UnnamedCase{"unnamed_on_tmpfs", false, 0},
                                           UnnamedCase{"named_without_proc", true, 1}),
                         named_by(&UnnamedCase::name));

// In a sticky directory that anybody may write, a link is followed only when
// it is the user's own or the directory owner's, at every step of a chain.
struct PlantedLinkCase {
    const char* name;
    mode_t directory_mode;
    uid_t directory_owner;
    uid_t link_owner;
    uid_t inner_link_owner;  // of a second link in a second such directory; 0 for none
    bool followed;
};
void PrintTo(const PlantedLinkCase& c, std::ostream* out) { *out << c.name; }

class PlantedLinks : public PosixFilesTest, public ::testing::WithParamInterface<PlantedLinkCase> {};

TEST_P(PlantedLinks, AreRefusedUnlessTheUsersOrTheDirectoryOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own links as other users";
    const PlantedLinkCase& c = GetParam();
    put("real.cfg", "old\r\n");
    // Both directories get the same owner and mode in every row; "inner" holds a link only when
    // the row names an owner for one.
    for (const char* shared : {"shared", "inner"}) {
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared, c.directory_owner, c.directory_owner), 0);
        ASSERT_EQ(::chmod(shared, c.directory_mode), 0);
    }
    // The text of a link is read from the directory that holds it, so both targets climb out of
    // "shared" first.
    const char* first_target = c.inner_link_owner != 0 ? "../inner/link" : "../real.cfg";
    fs::create_symlink(first_target, "shared/QUARRE.CFG");
    // lchown changes the link itself, where chown would change real.cfg.
    ASSERT_EQ(::lchown("shared/QUARRE.CFG", c.link_owner, c.link_owner), 0);
    if (c.inner_link_owner != 0) {
        fs::create_symlink("../real.cfg", "inner/link");
        ASSERT_EQ(::lchown("inner/link", c.inner_link_owner, c.inner_link_owner), 0);
    }
    // The name handed over is the bare QUARRE.CFG, which is now the planted link. The test goes
    // back right after the replacement, because the paths below are relative to the fixture's
    // directory.
    fs::current_path("shared");

    const FileFault fault = replace("new\r\n");
    fs::current_path(directory_);
    EXPECT_EQ(fault, c.followed ? FileFault::None : FileFault::AccessRefused);
    EXPECT_EQ(contents("real.cfg"), c.followed ? "new\r\n" : "old\r\n");
    // Followed or refused, the link keeps its text and its owner.
    EXPECT_EQ(fs::read_symlink("shared/QUARRE.CFG"), first_target);
    struct stat link {};
    ASSERT_EQ(::lstat("shared/QUARRE.CFG", &link), 0);
    EXPECT_EQ(link.st_uid, c.link_owner);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(temporaries("shared").empty());
}

// The tests act as root, user 0. In the first row the directory is sticky and open to all, and the
// link's owner 65534 is neither 0 nor the directory's owner 0, so it is refused. In the third row
// 1234 owns both link and directory, so it is followed. In the fifth the first link passes as
// root's own and the second one stops the chain.
INSTANTIATE_TEST_SUITE_P(
    Owners, PlantedLinks,
    ::testing::Values(
        PlantedLinkCase{"another_users_link", 01777, 0, kNobody, 0, false},
        PlantedLinkCase{"the_users_own_link", 01777, 0, 0, 0, true},
        PlantedLinkCase{"the_directory_owners_link", 01777, 1234, 1234, 0, true},
        PlantedLinkCase{"another_users_link_in_a_directory_of_a_third", 01777, 1234, kNobody, 0, false},
        PlantedLinkCase{"another_users_link_further_along", 01777, 0, 0, kNobody, false},
        // Not sticky, or not writable by all: the directory's
        // owner chose who may put links there.
        PlantedLinkCase{"another_users_link_without_the_sticky_bit", 0777, 0, kNobody, 0, true},
        PlantedLinkCase{"another_users_link_in_a_sticky_private_directory", 01775, 0, kNobody, 0, true}),
    named_by(&PlantedLinkCase::name));

// Rights that an ACL gives, and the user's own attributes, come with the new file.
TEST_F(PosixFilesTest, AReplacedFileKeepsItsAclAndAttributes) {
    put(kName, "old\r\n");
    ASSERT_EQ(::chmod(kName, 0640), 0);
    if (!set_acl(
            kName, kAccessAcl,
            {{AclUserObject, 6}, {AclUser, 6, kNobody}, {AclGroupObject, 4}, {AclMask, 6}, {AclOther, 0}}))
        GTEST_SKIP() << "this file system has no ACLs";
    if (::lsetxattr(kName, "user.x", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this file system has no user attributes";
    const std::string acl = attribute(kName, "system.posix_acl_access");
    ASSERT_FALSE(acl.empty());

    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    EXPECT_EQ(contents(kName), "new\r\n");
    EXPECT_EQ(attribute(kName, "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute(kName, "user.x"), "kept");
    EXPECT_EQ(mode_of(kName), 0660u);  // the group bits are the ACL's mask
}

// A directory that hands down rights to a user (a default ACL) gives them to
// a new QUARRE.CFG as to any new file; a file that replaces another keeps
// the old one's rights alone, from before anything is written and whether
// its temporary file has a name or not.
struct DefaultAclCase {
    const char* name;
    bool hide_proc;  // no unnamed files: the temporary one has a name throughout
    bool old_file;
};
void PrintTo(const DefaultAclCase& c, std::ostream* out) { *out << c.name; }

class DirectoryDefaultAcl : public PosixFilesTest, public ::testing::WithParamInterface<DefaultAclCase> {};

TEST_P(DirectoryDefaultAcl, AppliesToANewFileOnly) {
    constexpr uid_t kHandedDown = 2003;
    const DefaultAclCase& c = GetParam();
    const fs::path mount_point = directory_ / "disk";
    const auto result = in_private_mounts([&]() -> std::string {
        if (std::string failed = mount_tmpfs(mount_point, "size=64k"); !failed.empty()) return failed;
        if (::chdir(mount_point.c_str()) != 0) return "chdir failed";
        if (!set_acl(".", kDefaultAcl,
                     {{AclUserObject, 7},
                      {AclUser, 7, kHandedDown},
                      {AclGroupObject, 5},
                      {AclMask, 7},
                      {AclOther, 5}}))
            return "no ACLs";
        if (c.old_file) {
            put(kName, "old\r\n");
            if (::removexattr(kName, kAccessAcl) != 0 || ::chmod(kName, 0640) != 0) return "old file";
        }
        // What any new file gets here.
        const int reference = ::open("reference", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (reference < 0) return "reference";
        ::close(reference);
        if (c.hide_proc && ::mount("quarre-no-proc", "/proc", "tmpfs", 0, "size=4k") != 0)
            return "hiding /proc failed";

        std::string faults;
        auto expect_rights = [&](const fs::path& path, const char* when) {
            const std::string acl = attribute(path, kAccessAcl);
            const std::string expected_acl = c.old_file ? "" : attribute("reference", kAccessAcl);
            const mode_t expected_mode = c.old_file ? 0640 : mode_of("reference");
            if (acl != expected_acl) faults += std::string(when) + ": not the ACL expected; ";
            if (mode_of(path) != expected_mode)
                faults += std::string(when) + ": mode " + octal(mode_of(path)) + "; ";
        };
        PosixFileSystem disk;
        const auto [file, fault] = disk.create_replacement(kName);
        if (fault != FileFault::None) return "create " + std::to_string(static_cast<int>(fault));
        const std::vector<std::string> open = temporaries();
        expect_rights(c.hide_proc && open.size() == 1 ? fs::path(open.front()) : being_written(file),
                      "before the write");
        if (disk.write(file, bytes_of("new\r\n")) != FileFault::None) faults += "write; ";
        if (disk.commit(file) != FileFault::None) faults += "commit; ";
        expect_rights(kName, "after the commit");
        if (::geteuid() == 0 && readable_by(kHandedDown, kName) == c.old_file)
            faults +=
                c.old_file ? "readable by the directory's user; " : "not readable by the directory's user; ";
        return faults;
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    if (*result == "no ACLs") GTEST_SKIP() << "this tmpfs has no ACLs";
    EXPECT_EQ(*result, "");
}

INSTANTIATE_TEST_SUITE_P(Files, DirectoryDefaultAcl,
                         ::testing::Values(DefaultAclCase{"replaced_unnamed", false, true},
                                           DefaultAclCase{"replaced_named", true, true},
                                           DefaultAclCase{"new_unnamed", false, false},
                                           DefaultAclCase{"new_named", true, false}),
                         named_by(&DefaultAclCase::name));

// Replaced by a user who is neither its owner nor, perhaps, in its group:
// the new file is the user's, keeps the old group where the user is in it,
// and where not, the group it gets instead is given no rights, neither in the
// mode nor in the ACL's group entry. Users who had rights keep them.
struct ForeignOwnerCase {
    const char* name;
    bool in_the_group;  // the replacing user is in the old file's group
    bool acl;           // the old file's ACL lets the user write; else the mode does
    gid_t group;        // of the new file
    mode_t mode;
    std::vector<AclEntry> new_acl;  // of the new file, none when empty
};
void PrintTo(const ForeignOwnerCase& c, std::ostream* out) { *out << c.name; }

class ReplacedByAnotherUser : public PosixFilesTest,
                              public ::testing::WithParamInterface<ForeignOwnerCase> {};

constexpr uid_t kOldOwner = 2001;
constexpr uid_t kReplacer = 2002;
constexpr gid_t kOldGroup = 3000;

TEST_P(ReplacedByAnotherUser, GivesTheOldGroupsRightsToNoOtherGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    const ForeignOwnerCase& c = GetParam();
    put(kName, "old\r\n");
    ASSERT_EQ(::chown(kName, kOldOwner, kOldGroup), 0);
    ASSERT_EQ(::chmod(kName, c.acl ? 0640 : 0666), 0);
    if (c.acl &&
        !set_acl(
            kName, kAccessAcl,
            {{AclUserObject, 6}, {AclUser, 6, kReplacer}, {AclGroupObject, 4}, {AclMask, 6}, {AclOther, 0}}))
        GTEST_SKIP() << "this file system has no ACLs";
    ASSERT_EQ(::chmod(".", 0777), 0);
    const auto result = in_private_mounts([&] {
        const std::vector<gid_t> groups =
            c.in_the_group ? std::vector<gid_t>{kReplacer, kOldGroup} : std::vector<gid_t>{kReplacer};
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kReplacer) != 0 ||
            ::setuid(kReplacer) != 0)
            return std::string("setuid failed");
        PosixFileSystem other;
        const auto [file, fault] = other.create_replacement(kName);
        if (fault != FileFault::None) return "create " + std::to_string(static_cast<int>(fault));
        if (other.commit(file) != FileFault::None) return std::string("commit failed");
        return std::string();
    });
    if (!result) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(*result, "");
    struct stat status {};
    ASSERT_EQ(::stat(kName, &status), 0);
    EXPECT_EQ(status.st_uid, kReplacer);
    EXPECT_EQ(status.st_gid, c.group);
    EXPECT_EQ(octal(status.st_mode & 07777), octal(c.mode));
    const std::vector<std::uint8_t> acl =
        c.new_acl.empty() ? std::vector<std::uint8_t>{} : acl_bytes(c.new_acl);
    EXPECT_EQ(attribute(kName, kAccessAcl), std::string(acl.begin(), acl.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Users, ReplacedByAnotherUser,
    ::testing::Values(
        ForeignOwnerCase{"in_the_group", true, false, kOldGroup, 0666, {}},
        ForeignOwnerCase{"not_in_the_group", false, false, kReplacer, 0606, {}},
        ForeignOwnerCase{
            "in_the_group_with_an_acl",
            true,
            true,
            kOldGroup,
            0660,
            {{AclUserObject, 6}, {AclUser, 6, kReplacer}, {AclGroupObject, 4}, {AclMask, 6}, {AclOther, 0}}},
        ForeignOwnerCase{
            "not_in_the_group_with_an_acl",
            false,
            true,
            kReplacer,
            0660,
            {{AclUserObject, 6}, {AclUser, 6, kReplacer}, {AclGroupObject, 0}, {AclMask, 6}, {AclOther, 0}}}),
    named_by(&ForeignOwnerCase::name));

// A leftover is a regular file of the user's own, of the temporary files'
// name, that no living run holds; nothing else of that directory goes.
TEST_F(PosixFilesTest, TheLeftoversOfEndedRunsAreRemovedAndNothingElse) {
    put(kName, "old\r\n");
    put(".QUARRE.CFG.ab12CD", "left by a killed run");
    put(".QUARRE.CFG.Zz9900", "");
    // "living" has six letters and fits the pattern, so the lock alone keeps this file from being
    // removed.
    const LivingRunsFile living(".QUARRE.CFG.living");
    // Each of the first six names breaks the pattern in one place: three characters, seven, a dash
    // among them, no leading dot, a dash for the second-last separator, another base name.
    std::vector<std::string> kept = {".QUARRE.CFG.abc",   ".QUARRE.CFG.abcdefg", ".QUARRE.CFG.abc-ef",
                                     "QUARRE.CFG.abcdef", ".QUARRE.CFG-abcdef",  ".OTHER.CFG.abcdef",
                                     ".QUARRE.CFG.living"};
    for (const std::string& name : kept)
        if (!fs::exists(name)) put(name, "not a leftover");
    put("elsewhere", "a link's target");
    // The link and the directory carry fitting names, so it is their type that must save them.
    fs::create_symlink("elsewhere", ".QUARRE.CFG.link01");
    fs::create_directory(".QUARRE.CFG.dir001");
    kept.insert(kept.end(), {".QUARRE.CFG.link01", ".QUARRE.CFG.dir001", "elsewhere"});
    // Its name fits and nobody locks it, so only the owner tells it from a leftover. Giving it
    // away takes root.
    if (::geteuid() == 0) {
        put(".QUARRE.CFG.nobody", "another user's");
        ASSERT_EQ(::chown(".QUARRE.CFG.nobody", kNobody, kNobody), 0);
        kept.push_back(".QUARRE.CFG.nobody");
    }

    // Nothing else is called to clear up: the leftovers go as part of an ordinary replacement.
    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    EXPECT_EQ(contents(kName), "new\r\n");
    EXPECT_FALSE(fs::exists(".QUARRE.CFG.ab12CD"));
    EXPECT_FALSE(fs::exists(".QUARRE.CFG.Zz9900"));
    // Asks for the entry itself, so the link counts by its own presence and not by its target's.
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << name;
    EXPECT_EQ(contents("elsewhere"), "a link's target");
}

// QUARRE.CFG leads, through links, to a file named as a temporary file is:
// it is the file replaced, never a leftover, and its rights are the ones
// the new file takes; the links stay, and a true leftover still goes.
struct LeftoverNamedTargetCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // each link and what it points to
    const char* target;
};
void PrintTo(const LeftoverNamedTargetCase& c, std::ostream* out) { *out << c.name; }

class ALinkToALeftoverName : public PosixFilesTest,
                             public ::testing::WithParamInterface<LeftoverNamedTargetCase> {};

TEST_P(ALinkToALeftoverName, IsFollowedAndItsTargetReplaced) {
    const LeftoverNamedTargetCase& c = GetParam();
    fs::create_directory("conf");
    put(c.target, "old\r\n");
    ASSERT_EQ(::chmod(c.target, 0640), 0);
    const fs::path leftover = fs::path(c.target).parent_path() / ".QUARRE.CFG.dead00";
    put(leftover, "left");
    for (const auto& [link, points_to] : c.links) fs::create_symlink(points_to, link);

    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    EXPECT_EQ(contents(c.target), "old\r\n");  // still there until the rename
    EXPECT_FALSE(fs::exists(leftover));
    ASSERT_EQ(files.write(file, bytes_of("new\r\n")), FileFault::None);
    ASSERT_EQ(files.commit(file), FileFault::None);
    EXPECT_EQ(contents(c.target), "new\r\n");
    EXPECT_EQ(octal(mode_of(c.target)), "0640");
    for (const auto& [link, points_to] : c.links) EXPECT_EQ(fs::read_symlink(link), points_to);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ALinkToALeftoverName,
    ::testing::Values(
        LeftoverNamedTargetCase{"one_link", {{kName, ".QUARRE.CFG.keep01"}}, ".QUARRE.CFG.keep01"},
        LeftoverNamedTargetCase{"two_links",
                                {{kName, ".QUARRE.CFG.link01"}, {".QUARRE.CFG.link01", ".QUARRE.CFG.keep01"}},
                                ".QUARRE.CFG.keep01"},
        LeftoverNamedTargetCase{
            "into_another_directory",
            {{kName, "conf/.QUARRE.CFG.link01"}, {"conf/.QUARRE.CFG.link01", ".QUARRE.CFG.keep01"}},
            "conf/.QUARRE.CFG.keep01"}),
    named_by(&LeftoverNamedTargetCase::name));

// Where the file system has no unnamed files, the leftovers go from the
// directory the temporary file is made in, the link target's; a run that is
// still writing keeps its file, and both end with a whole file.
TEST_F(PosixFilesTest, ANamedTemporaryOfALivingRunIsKeptWhileLeftoversGo) {
    const fs::path mount_point = directory_ / "disk";
    const auto result = in_private_mounts([&] {
        if (std::string failed = mount_tmpfs(mount_point, "size=64k"); !failed.empty()) return failed;
        if (::mount("quarre-no-proc", "/proc", "tmpfs", 0, "size=4k") != 0)
            return std::string("hiding /proc failed");
        fs::create_directory(mount_point / "conf");
        put(mount_point / "conf" / "real.cfg", "old\r\n");
        put(mount_point / "conf" / ".QUARRE.CFG.dead00", "left");
        fs::create_symlink("conf/real.cfg", mount_point / kName);
        if (::chdir(mount_point.c_str()) != 0) return std::string("chdir failed");

        std::string faults;
        PosixFileSystem living;
        const auto [file, fault] = living.create_replacement(kName);
        if (fault != FileFault::None) return "create " + std::to_string(static_cast<int>(fault));
        if (const FileFault failed = living.write(file, bytes_of("first\r\n")); failed != FileFault::None)
            return "write " + std::to_string(static_cast<int>(failed));
        const std::vector<std::string> open = temporaries("conf");
        if (open.size() != 1) faults += std::to_string(open.size()) + " temporaries of the living run; ";

        PosixFileSystem other;
        const auto [second, second_fault] = other.create_replacement(kName);
        if (second_fault != FileFault::None)
            return "second create " + std::to_string(static_cast<int>(second_fault));
        if (fs::exists("conf/.QUARRE.CFG.dead00")) faults += "leftover kept; ";
        for (const std::string& name : open)
            if (!fs::exists(fs::path("conf") / name)) faults += "the living run's file removed; ";
        if (const FileFault failed = other.write(second, bytes_of("second\r\n")); failed != FileFault::None)
            return faults + "write " + std::to_string(static_cast<int>(failed));
        if (const FileFault failed = other.commit(second); failed != FileFault::None)
            faults += "second commit " + std::to_string(static_cast<int>(failed)) + "; ";
        if (const FileFault failed = living.commit(file); failed != FileFault::None)
            faults += "first commit " + std::to_string(static_cast<int>(failed)) + "; ";
        if (contents("conf/real.cfg") != "first\r\n") faults += "not the last file written; ";
        if (!temporaries("conf").empty()) faults += "temporary left; ";
        return faults;
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    EXPECT_EQ(*result, "");
}

// Runs side by side in one directory, each taking the others' files for
// leftovers if it could: every one ends with a whole file.
TEST_F(PosixFilesTest, ConcurrentRunsAllEndWithAWholeFile) {
    constexpr int kRuns = 4;
    constexpr int kSavings = 60;
    const fs::path mount_point = directory_ / "disk";
    const auto result = in_private_mounts([&] {
        if (std::string failed = mount_tmpfs(mount_point, "size=1m"); !failed.empty()) return failed;
        if (::chdir(mount_point.c_str()) != 0) return std::string("chdir failed");
        std::string faults;
        // The order matters: /proc stays hidden once the second round has covered it, as nothing
        // unmounts it.
        for (const bool hide_proc : {false, true}) {
            if (hide_proc && ::mount("quarre-no-proc", "/proc", "tmpfs", 0, "size=4k") != 0)
                return std::string("hiding /proc failed");
            // Put back for each round, so that there is always a leftover for the runs to compete
            // for.
            put(".QUARRE.CFG.dead00", "left");
            std::vector<pid_t> runs;
            for (int run = 0; run < kRuns; ++run) {
                const pid_t child = ::fork();
                if (child == 0) {
                    // Made after the fork, so each run has its own object and its own open files.
                    PosixFileSystem disk;
                    const std::string line = "RUN " + std::to_string(run) + "\r\n";
                    for (int saving = 0; saving < kSavings; ++saving) {
                        const auto [file, fault] = disk.create_replacement(kName);
                        // One fault in any of the 60 savings ends the run with status 1, so a file
                        // taken away by a neighbour shows up.
                        if (fault != FileFault::None || disk.write(file, bytes_of(line)) != FileFault::None ||
                            disk.commit(file) != FileFault::None)
                            ::_exit(1);
                    }
                    ::_exit(0);
                }
                runs.push_back(child);
            }
            // All runs have to be over before the directory is judged; a temporary file found
            // earlier might still be in use.
            for (const pid_t run : runs) {
                int status = 0;
                ::waitpid(run, &status, 0);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) faults += "a saving failed; ";
            }
            const std::string file = contents(kName);
            // "RUN 0\r\n" is 7 characters, and with four runs the number stays one digit. Which
            // run came last is left open; a mixed or cut line would have another start or length.
            if (!file.starts_with("RUN ") || file.size() != 7) faults += "not whole: " + file + "; ";
            if (!temporaries().empty()) faults += "temporary left; ";
        }
        return faults;
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    EXPECT_EQ(*result, "");
}

TEST(TemporaryNames, AreTheBaseAndSixLettersOrDigits) {
    EXPECT_TRUE(is_temporary_name(".QUARRE.CFG.aZ09xy", "QUARRE.CFG"));
    EXPECT_TRUE(is_temporary_name(".real.cfg.AAAAAA", "real.cfg"));
    for (const char* name :
         {".QUARRE.CFG.aZ09x", ".QUARRE.CFG.aZ09xyz", ".QUARRE.CFG.aZ0.xy", "QUARRE.CFG.aZ09xy",
          "xQUARRE.CFG.aZ09xy", ".QUARRE.CFGxaZ09xy", ".QUARRE.CFG.aZ09x\xe9", ".QUARRE.CFG.-Z09xy",
          ".OTHER.CFG.aZ09xy", ".QUARRE.CFG.", ""})
        EXPECT_FALSE(is_temporary_name(name, "QUARRE.CFG")) << name;
}

// The crash clean-up knows the name before the call that makes it: a name
// not there yet is nothing to remove, and one that is there is removed only
// if it is this run's file.
TEST_F(PosixFilesTest, TheCrashCleanupRemovesOnlyThisRunsFile) {
    constexpr char kTemporary[] = ".QUARRE.CFG.crash1";
    // Registered without a descriptor, as before the create has returned one.
    register_temporary_file(kTemporary);
    remove_registered_temporary_file();  // not made yet
    EXPECT_FALSE(fs::exists(kTemporary));

    // Made by the create, which then died before it could say so.
    register_temporary_file(kTemporary);
    // Left closed and without a lock, so no living run holds it.
    put(kTemporary, "");
    remove_registered_temporary_file();
    EXPECT_FALSE(fs::exists(kTemporary));

    // The name was another living run's: the create failed with EEXIST.
    {
        // Still no descriptor, and the same name as before: the lock is what makes the difference.
        const LivingRunsFile other(kTemporary);
        register_temporary_file(kTemporary);
        remove_registered_temporary_file();
        EXPECT_TRUE(fs::exists(kTemporary));
    }
    // The lock has ended with the block but the file has not, and the next step needs the name
    // free.
    fs::remove(kTemporary);

    // This run's file is open: the name is removed only while it names that file.
    const int own = ::open("own", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(own, 0);
    put(kTemporary, "");
    // The descriptor is that of "own", while the registered name leads to a different file, which
    // must be left alone.
    register_temporary_file(kTemporary, own);
    remove_registered_temporary_file();
    EXPECT_TRUE(fs::exists(kTemporary));
    // A rename keeps the file and changes its name, so name and descriptor now mean the same file
    // and the clean-up may remove it.
    ASSERT_EQ(::rename("own", kTemporary), 0);
    register_temporary_file(kTemporary, own);
    remove_registered_temporary_file();
    EXPECT_FALSE(fs::exists(kTemporary));
    ::close(own);
}

TEST_F(PosixFilesTest, TheDeviceIsTheMountPointOfTheCurrentDirectory) {
    // The space is written as \040 in the mount table, so the answer is right only if that is
    // undone. The path is canonical because the table lists mount points with their links
    // resolved.
    const fs::path mount_point = fs::canonical(directory_) / "my disk";
    const auto result = in_private_mounts([&] {
        if (std::string failed = mount_tmpfs(mount_point, "size=64k"); !failed.empty()) return failed;
        fs::create_directories(mount_point / "games" / "quarre");
        if (::chdir((mount_point / "games" / "quarre").c_str()) != 0) return std::string("chdir failed");
        // Asked two levels below the mount point, so returning the current directory would not do.
        const std::string inside = PosixFileSystem().device_name();
        // Without a readable mount table the current directory stands for the device.
        if (std::string failed = mount_tmpfs("/proc", "size=4k"); !failed.empty()) return failed;
        return inside + "|" + PosixFileSystem().device_name();
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    // With /proc covered, the second answer has to be the full current directory.
    EXPECT_EQ(*result, mount_point.string() + "|" + (mount_point / "games" / "quarre").string());
}

TEST(DeviceName, OfTheRootDirectoryIsRoot) {
    const fs::path previous = fs::current_path();
    // The root directory is the case in which no shorter path is left to try.
    fs::current_path("/");
    EXPECT_EQ(PosixFileSystem().device_name(), "/");
    fs::current_path(previous);
}

constexpr std::string_view kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /media/floppy rw - vfat /dev/fd0 rw\n"
    "31 22 0:27 / /media/my\\040disk rw - vfat /dev/sdb1 rw\n"
    "34 22 0:30 / /media/trailing\\040 rw - vfat /dev/sdc1 rw\n"
    "32 22 0:28 / /mnt rw - tmpfs none rw\n"
    "33 32 0:29 /sub /mnt/inner rw - tmpfs none rw\n"
    "garbage\n";

struct MountCase {
    const char* path;
    const char* mount_point;
};

void PrintTo(const MountCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.path) << " on " << ::testing::PrintToString(c.mount_point);
}

class MountPoints : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountPoints, LongestMountPointThatHoldsThePath) {
    EXPECT_EQ(mount_point_of(kMountInfo, GetParam().path), GetParam().mount_point) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Table, MountPoints,
                         ::testing::Values(MountCase{"/home/user", "/"}, MountCase{"/", "/"},
                                           MountCase{"/media/floppy", "/media/floppy"},
                                           MountCase{"/media/floppy/games", "/media/floppy"},
                                           MountCase{"/media/floppyx", "/"},
                                           MountCase{"/media/my disk/x", "/media/my disk"},
                                           MountCase{"/media/trailing /x", "/media/trailing "},
                                           MountCase{"/mnt/inner/a", "/mnt/inner"},
                                           MountCase{"/mnt/innerx", "/mnt"}, MountCase{"relative", ""}),
                         named_by(&MountCase::path));

TEST(MountPoints, NoneInAnEmptyTable) { EXPECT_EQ(mount_point_of("", "/home"), ""); }

TEST(MountPoints, OctalEscapesAreUndone) {
    EXPECT_EQ(unescape_mount_path(R"(/a\040b)"), "/a b");
    EXPECT_EQ(unescape_mount_path(R"(/a\040)"), "/a ");  // at the end of the field
    EXPECT_EQ(unescape_mount_path(R"(/t\011ab\012nl\134bs)"), "/t\tab\nnl\\bs");
    EXPECT_EQ(unescape_mount_path(R"(/short\04)"), R"(/short\04)");
    EXPECT_EQ(unescape_mount_path(R"(/not\089)"), R"(/not\089)");
    EXPECT_EQ(unescape_mount_path("/end\\"), "/end\\");
}

}  // namespace
}  // namespace quarre::posix
