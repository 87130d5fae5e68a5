// errno of a failed file operation to the dialogue's error number.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "dialogue/dialogue.h"
#include "support/test_names.h"

namespace quarre {
namespace {

// An errno value and the two things classify_file_error must make of it: the error number, and
// whether it counts as a condition of the device.
struct ErrnoCase {
    int error;
    int number;
    bool device_condition;
};

// "EROFS", or the bare number where errno has no name for it.
std::string errno_name(int error) {
    // strerrorname_np is a glibc function that returns null for a number it does not know, such as
    // 100000. Zero is no error and is sent the same way, to the name built from the number.
    const char* name = ::strerrorname_np(error);
    return error != 0 && name ? name : "errno_" + name_part(error);
}

void PrintTo(const ErrnoCase& c, std::ostream* out) {
    *out << errno_name(c.error) << " is error " << c.number
         << (c.device_condition ? ", a device condition" : "");
}

// Error and number together make the test's name, so the entries that share number 51 still
// differ.
std::string case_name(const ErrnoCase& c) { return test_name(errno_name(c.error), c.number); }

class FileErrorCases : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(FileErrorCases, NumberAndKind) {
    const ErrnoCase& c = GetParam();
    // The errno value is passed as an argument, so no file operation has to fail here.
    const FileErrorKind kind = classify_file_error(c.error);
    EXPECT_EQ(kind.number, c.number) << "errno " << c.error;
    EXPECT_EQ(kind.device_condition, c.device_condition) << "errno " << c.error;
}

// Several errno values share a number: ENOMEDIUM, ENXIO and ENODEV all give 71. Among these
// entries the device conditions are exactly those with 70, 71 and 72.
INSTANTIATE_TEST_SUITE_P(
    Table, FileErrorCases,
    ::testing::Values(ErrnoCase{EROFS, 70, true}, ErrnoCase{ENOMEDIUM, 71, true}, ErrnoCase{ENXIO, 71, true},
                      ErrnoCase{ENODEV, 71, true}, ErrnoCase{EIO, 72, true},
                      ErrnoCase{ENOSPC, kErrorShortWrite, false}, ErrnoCase{EDQUOT, kErrorShortWrite, false},
                      ErrnoCase{EFBIG, kErrorShortWrite, false}, ErrnoCase{EACCES, 75, false},
                      ErrnoCase{EPERM, 75, false}, ErrnoCase{EISDIR, 75, false}, ErrnoCase{ENOENT, 76, false},
                      ErrnoCase{ENOTDIR, 76, false}, ErrnoCase{EMFILE, 67, false},
                      ErrnoCase{ENFILE, 67, false}, ErrnoCase{ENOMEM, 7, false}, ErrnoCase{EXDEV, 74, false},
                      // Anything else is a refusal without a number of its own.
                      ErrnoCase{EBADF, 51, false}, ErrnoCase{ELOOP, 51, false}, ErrnoCase{EINVAL, 51, false},
                      ErrnoCase{ENAMETOOLONG, 51, false}, ErrnoCase{0, 51, false}, ErrnoCase{-1, 51, false},
                      ErrnoCase{100000, 51, false}),
    named_by(case_name));

}  // namespace
}  // namespace quarre
