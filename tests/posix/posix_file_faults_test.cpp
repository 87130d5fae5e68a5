// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A POSIX system's file faults: the errno table, and the write that goes on
// until everything is stored.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/file_faults.h"
#include "support/test_names.h"

namespace quarre::posix {
namespace {

// Checks file_fault_of and write_fully from tables of cases, without touching a real file. An
// errno row goes in as a plain number and has to come out as its fault. A write row scripts the
// results of successive writes: a lambda plays them back in place of ::write, records the bytes it
// was handed and keeps those it reports as stored. The fault, the handed pieces and, on success,
// the stored text are then compared with the row.
struct ErrnoCase {
    int error;
    FileFault fault;
};

// "EROFS", or the bare number where errno has no name for it.
std::string errno_name(int error) {
    // Null for a number without a name, so 100000 is spelled with its digits. 0 is kept out by its
    // own test, being no error.
    const char* name = ::strerrorname_np(error);
    return error != 0 && name ? name : "errno_" + name_part(error);
}

void PrintTo(const ErrnoCase& c, std::ostream* out) {
    *out << errno_name(c.error) << " is fault " << static_cast<int>(c.fault);
}

class ErrnoTable : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTable, Fault) {
    EXPECT_EQ(file_fault_of(GetParam().error), GetParam().fault) << GetParam().error;
}

// Several errnos share one fault, as ENOSPC, EDQUOT and EFBIG do. The last rows go outside the
// errno range: -1 and 100000 must give Other, while 0 must stay None.
INSTANTIATE_TEST_SUITE_P(
    Rows, ErrnoTable,
    ::testing::Values(ErrnoCase{EROFS, FileFault::ReadOnlyMedium}, ErrnoCase{ENOMEDIUM, FileFault::NoMedium},
                      ErrnoCase{ENXIO, FileFault::NoMedium}, ErrnoCase{ENODEV, FileFault::NoMedium},
                      ErrnoCase{EIO, FileFault::DeviceError}, ErrnoCase{ENOSPC, FileFault::NoSpace},
                      ErrnoCase{EDQUOT, FileFault::NoSpace}, ErrnoCase{EFBIG, FileFault::NoSpace},
                      ErrnoCase{EACCES, FileFault::AccessRefused}, ErrnoCase{EPERM, FileFault::AccessRefused},
                      ErrnoCase{EISDIR, FileFault::AccessRefused}, ErrnoCase{ENOENT, FileFault::NotFound},
                      ErrnoCase{ENOTDIR, FileFault::NotFound}, ErrnoCase{EMFILE, FileFault::TooManyOpenFiles},
                      ErrnoCase{ENFILE, FileFault::TooManyOpenFiles}, ErrnoCase{ENOMEM, FileFault::NoMemory},
                      ErrnoCase{EXDEV, FileFault::OtherDevice},
                      // Anything else has no row of its own.
                      ErrnoCase{EBADF, FileFault::Other}, ErrnoCase{ELOOP, FileFault::Other},
                      ErrnoCase{EINVAL, FileFault::Other}, ErrnoCase{ENAMETOOLONG, FileFault::Other},
                      ErrnoCase{-1, FileFault::Other}, ErrnoCase{100000, FileFault::Other},
                      ErrnoCase{0, FileFault::None}),
    named_by([](const ErrnoCase& c) { return errno_name(c.error); }));

// What one ::write does in turn: store that many bytes (at most what it is
// handed), or fail with an errno.
struct Attempt {
    // 0 is a case of its own: the call succeeds and stores nothing.
    int stored;  // -1: fails with `error`
    int error = 0;
};

struct WriteCase {
    const char* name;
    // Writes beyond the end of this list store all they are handed, so an empty list means one
    // write that takes everything.
    std::vector<Attempt> attempts;
    FileFault fault;
    std::vector<std::string> handed;  // what each attempt was handed
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteFully : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFully, GoesOnUntilAllIsStoredOrAWriteFails) {
    const WriteCase& c = GetParam();
    const std::string text = "YES\r\n";
    std::string stored;
    std::vector<std::string> handed;
    std::size_t next = 0;
    const FileFault fault =
        write_fully({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                    [&](std::span<const std::uint8_t> rest) -> ssize_t {
                        // Recorded before the outcome is chosen, so failed attempts are on the
                        // list too.
                        handed.emplace_back(rest.begin(), rest.end());
                        // 99 is more than the 5 bytes of the text, and the min below cuts it to
                        // what is left.
                        const Attempt attempt = next < c.attempts.size() ? c.attempts[next++] : Attempt{99};
                        if (attempt.stored < 0) {
                            errno = attempt.error;
                            return -1;
                        }
                        const auto count = std::min(static_cast<std::size_t>(attempt.stored), rest.size());
                        stored.append(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(count));
                        return static_cast<ssize_t>(count);
                    });
    EXPECT_EQ(fault, c.fault);
    // Shows where each write resumed: after one stored byte of "YES\r\n" the next must get
    // "ES\r\n", and after EINTR the same bytes again.
    EXPECT_EQ(handed, c.handed);
    // Only success promises the whole text; after a fault a part may be stored.
    if (fault == FileFault::None) {
        EXPECT_EQ(stored, text);
    }
}

// The two rows without an errno differ: a write that returns 0 must end in ShortWrite, not be
// tried forever, and one that returns -1 with errno 0 must still be a fault, Other.
INSTANTIATE_TEST_SUITE_P(
    Writes, WriteFully,
    ::testing::Values(
        WriteCase{"at_once", {}, FileFault::None, {"YES\r\n"}},
        WriteCase{"in_part", {{1}}, FileFault::None, {"YES\r\n", "ES\r\n"}},
        WriteCase{"byte_by_byte",
                  {{1}, {1}, {1}, {1}},
                  FileFault::None,
                  {"YES\r\n", "ES\r\n", "S\r\n", "\r\n", "\n"}},
        WriteCase{"interrupted",
                  {{-1, EINTR}, {-1, EINTR}, {-1, EINTR}},
                  FileFault::None,
                  {"YES\r\n", "YES\r\n", "YES\r\n", "YES\r\n"}},
        WriteCase{"nothing_stored_without_a_reason", {{0}}, FileFault::ShortWrite, {"YES\r\n"}},
        WriteCase{"in_part_then_full", {{1}, {-1, ENOSPC}}, FileFault::NoSpace, {"YES\r\n", "ES\r\n"}},
        WriteCase{"faulty", {{-1, EIO}}, FileFault::DeviceError, {"YES\r\n"}},
        WriteCase{"fails_without_an_errno", {{-1, 0}}, FileFault::Other, {"YES\r\n"}}),
    named_by(&WriteCase::name));

TEST(WriteFully, NothingToWriteMakesNoWrite) {
    int writes = 0;
    EXPECT_EQ(write_fully({}, [&](std::span<const std::uint8_t>) -> ssize_t { return ++writes, 0; }),
              FileFault::None);
    EXPECT_EQ(writes, 0);
}

}  // namespace
}  // namespace quarre::posix
