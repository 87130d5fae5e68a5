// The real file system: atomic replacement through a temporary file beside the
// target, refusals, links, modes, and the device of the current directory.
#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "support/test_names.h"

namespace quarre::posix {
namespace {

namespace fs = std::filesystem;

// A relative name, so it means the file in whatever directory is current: the scratch directory of
// the fixture, or the mounted disk after a chdir in a child.
constexpr char kName[] = "QUARRE.CFG";

// A view without a copy: the text must outlive the span. The calls below pass literals or strings
// that live until the write has returned.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The stream closes on return, so the bytes are there for the next step. An existing file is
// emptied and written in place, which keeps its mode.
void put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing with expected text fails for
// a missing file without a check of its own.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// stat follows links, so for a link this is the mode of its target. The mask keeps the permission
// bits with set-user-ID, set-group-ID and sticky, and drops the file type.
mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// F_GETFD changes nothing and fails on a closed number. Ask soon after the close: the next open
// may get the same number again.
bool is_open_descriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The file being written, named or not, as this process can reach it.
fs::path being_written(FileHandle file) { return "/proc/self/fd/" + std::to_string(file.id); }

// The directory of the file being written: the kernel names even a file
// without a name by its directory.
fs::path directory_of_being_written(FileHandle file) {
    return fs::read_symlink(being_written(file)).parent_path();
}

// The name pattern of a named temporary file: ".QUARRE.CFG." and six
// letters or digits; empty when `name` fits it.
std::string temporary_name_faults(const std::string& name) {
    // The prefix has 12 characters, so a name that fits has 18.
    const std::string_view prefix = ".QUARRE.CFG.";
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return name + ": not the pattern";
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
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
        // Looser than the full pattern: a stray file with a malformed suffix is listed as well,
        // and temporary_name_faults then tells what is wrong with it. QUARRE.CFG itself lacks the
        // leading dot and is not matched.
        if (name.starts_with(".QUARRE.CFG")) names.push_back(name);
    }
    return names;
}

// Runs `body` in a child process with a private mount namespace, so that it
// may mount file systems that nobody else sees. Returns what the body returns,
// or nullopt when this machine does not permit it.
std::optional<std::string> in_private_mounts(const std::function<std::string()>& body) {
    // The pipe is the one way back from the child. A gtest failure recorded in the child would be
    // lost with it, so the bodies report by returning text and the parent does the checking.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t child = ::fork();
    // The child leaves this block through _exit, which runs no destructors: otherwise it would
    // unwind into the fixture and remove the scratch directory while the parent still uses it.
    if (child == 0) {
        ::close(pipe_ends[0]);
        // A new namespace starts as a copy whose mounts may still be shared with the old one.
        // Making the whole tree private stops the mounts of the body from spreading to the rest of
        // the machine. Exit status 77 tells the parent that this was not permitted.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        const std::string result = body();
        // A short write counts as failure and ends the child with 1, so the parent does not take a
        // truncated result for the real one.
        const bool sent =
            ::write(pipe_ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    // Read to the end before waiting: a child with more text than the pipe holds would block in
    // write, and a parent already in waitpid would wait for ever. The end comes once the last
    // write end is closed, so the parent has to close its own first.
    std::string result;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Not permitted is told apart from a failure, so callers can skip the test. Any other status
    // but 0 fails here, as does a child ended by a signal.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return result;
}

// Returns an empty string when mounted, else a text that the body passes on as its result. No
// unmount is needed: the mount goes away with the namespace when the child ends, and the empty
// directory is left for the fixture to remove.
std::string mount_tmpfs(const fs::path& where, const char* options) {
    fs::create_directories(where);
    if (::mount("quarre-test", where.c_str(), "tmpfs", 0, options) != 0) {
        return std::string("mount failed: ") + std::strerror(errno);
    }
    return {};
}

// Each test works in a fresh current directory of its own.
class PosixFilesTest : public ::testing::Test {
protected:
    PosixFilesTest() {
        // mkdtemp replaces the X's within this buffer, so it has to be a writable string and is
        // copied to directory_ after the call.
        std::string pattern = (fs::temp_directory_path() / "posix-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        directory_ = pattern;
        previous_ = fs::current_path();
        // The current directory belongs to the whole process, so the old one is noted first and
        // the destructor goes back to it before it removes this one.
        fs::current_path(directory_);
    }
    ~PosixFilesTest() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    // Replaces QUARRE.CFG with `bytes`; the fault of the step that failed.
    FileFault replace(std::string_view bytes) {
        // A failed create leaves nothing to discard. A failed write leaves the file open, so it is
        // discarded here. A failed commit needs no discard, because commit closes and removes the
        // file itself, as AFailedRenameRemovesTheTemporary checks.
        const auto [file, fault] = files.create_replacement(kName);
        if (fault != FileFault::None) return fault;
        if (const FileFault write_fault = files.write(file, bytes_of(bytes));
            write_fault != FileFault::None) {
            files.discard(file);
            return write_fault;
        }
        return files.commit(file);
    }

    fs::path directory_;
    fs::path previous_;
    // Destroyed after the destructor's body, when the scratch directory is already removed. A test
    // of what destruction cleans up therefore needs a file system of its own in an inner scope.
    PosixFileSystem files;
};

TEST_F(PosixFilesTest, ReplacesTheOldFileOnlyAtTheCommit) {
    // Much longer than the 5 bytes that replace it: writing over the old file in place would leave
    // a tail of o's.
    const std::string old_bytes(300, 'o');
    put(kName, old_bytes);

    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    // Unnamed where the file system has such files, else one named beside it.
    const std::vector<std::string> open = temporaries();
    ASSERT_LE(open.size(), 1u);
    for (const std::string& name : open) EXPECT_EQ(temporary_name_faults(name), "");

    EXPECT_EQ(files.write(file, bytes_of("NEW\r\n")), FileFault::None);
    // Between write and commit the two contents exist side by side: the name still leads to the
    // old bytes, while the descriptor leads to the new ones.
    EXPECT_EQ(contents(kName), old_bytes);
    EXPECT_EQ(contents(being_written(file)), "NEW\r\n");

    EXPECT_EQ(files.commit(file), FileFault::None);
    EXPECT_EQ(contents(kName), "NEW\r\n");  // no byte of the longer old file left
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(is_open_descriptor(file.id));
    // The handle is spent once committed. Using it again is answered with a fault and leaves the
    // new file as it is.
    EXPECT_EQ(files.commit(file), FileFault::Other);  // no longer open
}

TEST_F(PosixFilesTest, DiscardRemovesTheTemporaryAndKeepsTheOldFile) {
    put(kName, "old\r\n");
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    // The write's result does not matter here: discard has to clean up whether the bytes arrived
    // or not.
    files.write(file, bytes_of("partial"));
    files.discard(file);
    EXPECT_EQ(contents(kName), "old\r\n");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(is_open_descriptor(file.id));
    EXPECT_EQ(files.write(file, bytes_of("x")), FileFault::Other);
}

TEST_F(PosixFilesTest, NoFileBeforeTheCommitWhenThereWasNone) {
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    // The target must not appear early as an empty file. A reader sees no file until the commit,
    // and still none after a discard.
    EXPECT_FALSE(fs::exists(kName));
    files.discard(file);
    EXPECT_FALSE(fs::exists(kName));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(PosixFilesTest, AFileSystemDestroyedWithAnOpenFileLeavesNoTemporary) {
    {
        PosixFileSystem scoped;
        // The handle is dropped on purpose, so nothing but the destructor of `scoped` can clean
        // up.
        ASSERT_EQ(scoped.create_replacement(kName).fault, FileFault::None);
    }
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(fs::exists(kName));
}

TEST_F(PosixFilesTest, TheCrashCleanupRemovesTheOpenTemporaryOnly) {
    put(kName, "old\r\n");
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    // Takes away the name, if the temporary has one, but the handle is still open. The discard
    // that follows must cope with a name that is already gone.
    remove_registered_temporary_file();
    EXPECT_TRUE(temporaries().empty());
    files.discard(file);

    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    // A commit has to end the registration. If it did not, a crash after a successful save would
    // remove a file that is no longer temporary.
    remove_registered_temporary_file();  // nothing registered any more
    EXPECT_EQ(contents(kName), "new\r\n");
}

TEST_F(PosixFilesTest, AFailedRenameRemovesTheTemporary) {
    // The directory is made after this call because create_replacement already refuses a directory
    // at that name. This way the fault first shows at the rename, and commit has to remove the
    // temporary and close the descriptor on that path too.
    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    files.write(file, bytes_of("new\r\n"));
    // Something else puts a directory there before the commit.
    fs::create_directories(fs::path(kName) / "inside");
    EXPECT_EQ(files.commit(file), FileFault::AccessRefused);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(fs::is_directory(fs::path(kName) / "inside"));
    EXPECT_FALSE(is_open_descriptor(file.id));
}

// The expected mode is 0666 with the bits of the mask taken away: 0666 less 022 is 0644, and 0666
// less 0277 is 0400.
struct UmaskCase {
    mode_t mask;
    mode_t mode;
};

std::string octal(mode_t mode) {
    std::ostringstream text;
    text << '0' << std::oct << mode;
    return text.str();
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of UmaskCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const UmaskCase& c, std::ostream* out) {
    *out << "umask " << octal(c.mask) << " gives " << octal(c.mode);
}

class NewFileModes : public PosixFilesTest, public ::testing::WithParamInterface<UmaskCase> {};

TEST_P(NewFileModes, A666LessTheUmask) {
    // The umask belongs to the whole process, so it is changed just around the create and put back
    // before the first ASSERT, which could leave the test early. The commit then runs under the
    // old umask, which shows that the mode is settled at creation.
    const mode_t previous = ::umask(GetParam().mask);
    const auto [file, fault] = files.create_replacement(kName);
    ::umask(previous);
    ASSERT_EQ(fault, FileFault::None);
    // The mode is right before the commit already, so the file does not appear under its name with
    // other permissions, even briefly.
    EXPECT_EQ(mode_of(being_written(file)), GetParam().mode);
    ASSERT_EQ(files.commit(file), FileFault::None);
    EXPECT_EQ(mode_of(kName), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(
    Umasks, NewFileModes,
    ::testing::Values(UmaskCase{022, 0644}, UmaskCase{077, 0600}, UmaskCase{0, 0666}, UmaskCase{0277, 0400}),
    named_by([](const UmaskCase& c) { return test_name("umask", octal(c.mask), "gives", octal(c.mode)); }));

TEST_F(PosixFilesTest, AReplacedFileKeepsItsPermissionsAndOwner) {
    put(kName, "old\r\n");
    // 0620 differs from what a new file gets under the common umask 022, which is 0644, so a mode
    // that is not carried over shows.
    ASSERT_EQ(::chmod(kName, 0620), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Giving a file to another owner takes root. For other users the test checks the mode
        // alone.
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

TEST_F(PosixFilesTest, ASymbolicLinkIsFollowedAndStays) {
    fs::create_directories("conf");
    put("conf/real.cfg", "old\r\n");
    // The chain is QUARRE.CFG, conf/second-link, conf/real.cfg. Resolved against the current
    // directory, the second step would lead to ./real.cfg, which does not exist.
    fs::create_symlink("real.cfg", "conf/second-link");  // relative to its own directory
    fs::create_symlink("conf/second-link", kName);

    const auto [file, fault] = files.create_replacement(kName);
    ASSERT_EQ(fault, FileFault::None);
    EXPECT_TRUE(temporaries().empty());
    // Beside the file it replaces.
    EXPECT_EQ(directory_of_being_written(file), fs::canonical("conf"));
    files.write(file, bytes_of("new\r\n"));
    ASSERT_EQ(files.commit(file), FileFault::None);

    EXPECT_TRUE(fs::is_symlink(kName));
    EXPECT_TRUE(fs::is_symlink("conf/second-link"));
    EXPECT_EQ(contents("conf/real.cfg"), "new\r\n");
    EXPECT_TRUE(temporaries("conf").empty());
}

TEST_F(PosixFilesTest, ALinkToNothingCreatesItsTarget) {
    fs::create_directories("conf");
    // The target is missing but its directory exists, and that is enough. Where the directory is
    // missing too, the answer is NotFound, as the last case of Refusals shows.
    fs::create_symlink(fs::absolute("conf/new.cfg"), kName);
    ASSERT_EQ(replace("new\r\n"), FileFault::None);
    EXPECT_TRUE(fs::is_symlink(kName));
    EXPECT_EQ(contents("conf/new.cfg"), "new\r\n");
}

TEST_F(PosixFilesTest, ALinkLoopIsRefused) {
    // Each link names the other, so following them does not end at a file. The create has to give
    // up with a fault instead of looping.
    fs::create_symlink("other", kName);
    fs::create_symlink(kName, "other");
    EXPECT_EQ(files.create_replacement(kName).fault, FileFault::Other);  // ELOOP
    EXPECT_TRUE(temporaries().empty());
}

// `make` is run by the test, not when the table is built, because its relative names need the
// scratch directory to be current. The printer shows the name in place of the function object's
// bytes.
struct RefusalCase {
    const char* name;
    std::function<void()> make;
    FileFault fault;
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class Refusals : public PosixFilesTest, public ::testing::WithParamInterface<RefusalCase> {};

// Also as root: a file without any write bit is read-only for everybody.
TEST_P(Refusals, NothingIsCreatedAndTheNameStaysAsItWas) {
    GetParam().make();
    // symlink_status looks at the name itself and not at what it points to, so replacing a link
    // with a plain file would show as a changed type.
    const auto before = fs::symlink_status(kName);
    const auto [file, fault] = files.create_replacement(kName);
    EXPECT_EQ(fault, GetParam().fault);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(fs::symlink_status(kName).type(), before.type());
    EXPECT_EQ(fs::symlink_status(kName).permissions(), before.permissions());
    // is_regular_file follows links, so the old bytes are checked for the case with a link too.
    // The fifo must stay out: opening it to read would wait for a writer.
    if (fs::is_regular_file(kName)) {
        EXPECT_EQ(contents(kName), "old\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Refusals,
    ::testing::Values(RefusalCase{"read_only",
                                  [] {
                                      // The bytes go in before the chmod, since a user other than
                                      // root could not write to the file afterwards.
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
                                      // The write bit that counts is that of the file at the end
                                      // of the link, not that of the link.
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
    // The directory is opened to everybody below, so that the file's own mode, 0644 with another
    // owner, is left as the reason for the refusal.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    put(kName, "old\r\n");
    ::chmod(kName, 0644);
    ::chmod(".", 0777);
    const auto result = in_private_mounts([] {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. This runs in the child because the test process could not get root back.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("setuid failed");
        PosixFileSystem other;
        // Just text crosses the pipe, so the fault travels as its number and the parent compares
        // it with the number of the expected one.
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
        // The old file has to be written before the remount, which then makes the disk read-only.
        put(mount_point / kName, "old\r\n");
        if (::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("remount failed");
        }
        if (::chdir(mount_point.c_str()) != 0) return std::string("chdir failed");
        PosixFileSystem disk;
        // Both ways in are tried, a name that exists and one that does not. Each must report the
        // medium and not a refused access.
        const auto existing = static_cast<int>(disk.create_replacement(kName).fault);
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
        // Eight times the size of the disk, so the write has to stop partway.
        const std::string big(64 * 1024, 'x');
        const FileFault write_fault = disk.write(file, bytes_of(big));
        // Taken through the descriptor, since the file may have no name, and before the discard,
        // which closes it.
        const auto size = fs::file_size(being_written(file));
        disk.discard(file);
        const bool left = !temporaries().empty();
        // A size of 0 also yields "whole", so "part" appears just when some of the bytes, but not
        // all of them, were stored.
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
        // Hidden last, after the disk is mounted and entered. From here on being_written does not
        // work in this case, so the body judges by the visible names and the contents of
        // QUARRE.CFG.
        if (GetParam().hide_proc && ::mount("quarre-no-proc", "/proc", "tmpfs", 0, "size=4k") != 0)
            return std::string("hiding /proc failed");
        PosixFileSystem disk;
        const auto [file, fault] = disk.create_replacement(kName);
        if (fault != FileFault::None) return "create " + std::to_string(static_cast<int>(fault));
        // Faults are collected instead of returned at once, so one run reports each step that went
        // wrong. An empty string means success.
        std::string faults;
        const std::vector<std::string> open = temporaries();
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

TEST_F(PosixFilesTest, TheDeviceIsTheMountPointOfTheCurrentDirectory) {
    // Canonical, because the mount table holds the path without links. The space is there to test
    // the escape: the table writes it as \040, and the device name must have it undone.
    const fs::path mount_point = fs::canonical(directory_) / "my disk";
    const auto result = in_private_mounts([&] {
        if (std::string failed = mount_tmpfs(mount_point, "size=64k"); !failed.empty()) return failed;
        fs::create_directories(mount_point / "games" / "quarre");
        if (::chdir((mount_point / "games" / "quarre").c_str()) != 0) return std::string("chdir failed");
        // Asked two levels below the mount point, so returning the current directory would not
        // pass. The second answer, with /proc covered, is that directory.
        const std::string inside = PosixFileSystem().device_name();
        // Without a readable mount table the current directory stands for the device.
        if (std::string failed = mount_tmpfs("/proc", "size=4k"); !failed.empty()) return failed;
        return inside + "|" + PosixFileSystem().device_name();
    });
    if (!result) GTEST_SKIP() << "mounts are not permitted here";
    EXPECT_EQ(*result, mount_point.string() + "|" + (mount_point / "games" / "quarre").string());
}

TEST(DeviceName, OfTheRootDirectoryIsRoot) {
    const fs::path previous = fs::current_path();
    fs::current_path("/");
    // EXPECT and not ASSERT, so that the next line still goes back: this test has no fixture to
    // restore the current directory.
    EXPECT_EQ(PosixFileSystem().device_name(), "/");
    fs::current_path(previous);
}

// The mount point is the fifth field. The line for /mnt/inner has /sub in the fourth, so taking
// the wrong one shows, and the last line has too few fields and must be passed over. The doubled
// backslash puts a plain \040 in the text.
constexpr std::string_view kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:26 / /media/floppy rw - vfat /dev/fd0 rw\n"
    "31 22 0:27 / /media/my\\040disk rw - vfat /dev/sdb1 rw\n"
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

// A mount point holds a path just when it ends at a slash or at the path's end: /media/floppyx
// falls back to /, and /mnt/innerx to /mnt. /mnt/inner/a lies under three of them and the longest
// wins. A relative path lies under none and gives an empty string.
INSTANTIATE_TEST_SUITE_P(Table, MountPoints,
                         ::testing::Values(MountCase{"/home/user", "/"}, MountCase{"/", "/"},
                                           MountCase{"/media/floppy", "/media/floppy"},
                                           MountCase{"/media/floppy/games", "/media/floppy"},
                                           MountCase{"/media/floppyx", "/"},
                                           MountCase{"/media/my disk/x", "/media/my disk"},
                                           MountCase{"/mnt/inner/a", "/mnt/inner"},
                                           MountCase{"/mnt/innerx", "/mnt"}, MountCase{"relative", ""}),
                         named_by(&MountCase::path));

TEST(MountPoints, NoneInAnEmptyTable) { EXPECT_EQ(mount_point_of("", "/home"), ""); }

TEST(MountPoints, OctalEscapesAreUndone) {
    EXPECT_EQ(unescape_mount_path(R"(/a\040b)"), "/a b");
    // Exactly three octal digits belong to an escape, so the ab after \011 stays text. 011 is a
    // tab, 012 a newline and 134 a backslash, which is not read again as the start of another
    // escape.
    EXPECT_EQ(unescape_mount_path(R"(/t\011ab\012nl\134bs)"), "/t\tab\nnl\\bs");
    // What is not a whole escape stays as it stands: too few digits here, digits that are not
    // octal in \089, and a lone backslash at the end, where reading on would leave the string.
    EXPECT_EQ(unescape_mount_path(R"(/short\04)"), R"(/short\04)");
    EXPECT_EQ(unescape_mount_path(R"(/not\089)"), R"(/not\089)");
    EXPECT_EQ(unescape_mount_path("/end\\"), "/end\\");
}

}  // namespace
}  // namespace quarre::posix
