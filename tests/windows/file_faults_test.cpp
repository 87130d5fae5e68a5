// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The codes of GetLastError as file faults: one row each.
#include "platform/windows/file_faults.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/test_names.h"

namespace quarre::windows {
namespace {

// Pairs a Windows error code with the fault that file_fault_of must return for it. The suite below
// makes each row a test of its own, so a wrong mapping fails under its own name and leaves the
// other rows running.
struct Row {
    // Ends up in the test's name, so it has to be unique among the rows and hold just letters,
    // digits and underscores.
    const char* name;
    DWORD error;
    FileFault fault;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in Row's namespace; without it a
// failing row would print as raw bytes.
void PrintTo(const Row& c, std::ostream* out) { *out << c.name; }

class ErrorTable : public ::testing::TestWithParam<Row> {};

// The code is passed in directly, so no real disk fault has to be provoked.
TEST_P(ErrorTable, Fault) { EXPECT_EQ(file_fault_of(GetParam().error), GetParam().fault); }

// Several codes may share one fault: ERROR_CRC and ERROR_IO_DEVICE both give DeviceError.
// ERROR_SUCCESS gives None, while a code without a mapping, such as 0xFFFFFFFF, gives Other.
INSTANTIATE_TEST_SUITE_P(
    Rows, ErrorTable,
    ::testing::Values(Row{"write_protect", ERROR_WRITE_PROTECT, FileFault::ReadOnlyMedium},
                      Row{"not_ready", ERROR_NOT_READY, FileFault::NoMedium},
                      Row{"crc", ERROR_CRC, FileFault::DeviceError},
                      Row{"io_device", ERROR_IO_DEVICE, FileFault::DeviceError},
                      Row{"disk_full", ERROR_DISK_FULL, FileFault::NoSpace},
                      Row{"handle_disk_full", ERROR_HANDLE_DISK_FULL, FileFault::NoSpace},
                      Row{"access_denied", ERROR_ACCESS_DENIED, FileFault::AccessRefused},
                      Row{"sharing_violation", ERROR_SHARING_VIOLATION, FileFault::AccessRefused},
                      Row{"lock_violation", ERROR_LOCK_VIOLATION, FileFault::AccessRefused},
                      Row{"file_not_found", ERROR_FILE_NOT_FOUND, FileFault::NotFound},
                      Row{"path_not_found", ERROR_PATH_NOT_FOUND, FileFault::NotFound},
                      Row{"too_many_open_files", ERROR_TOO_MANY_OPEN_FILES, FileFault::TooManyOpenFiles},
                      Row{"not_enough_memory", ERROR_NOT_ENOUGH_MEMORY, FileFault::NoMemory},
                      Row{"outofmemory", ERROR_OUTOFMEMORY, FileFault::NoMemory},
                      Row{"not_same_device", ERROR_NOT_SAME_DEVICE, FileFault::OtherDevice},
                      // Anything else has no row of its own.
                      Row{"invalid_handle", ERROR_INVALID_HANDLE, FileFault::Other},
                      Row{"invalid_name", ERROR_INVALID_NAME, FileFault::Other},
                      Row{"file_exists", ERROR_FILE_EXISTS, FileFault::Other},
                      Row{"unknown", 0xFFFFFFFF, FileFault::Other},
                      Row{"success", ERROR_SUCCESS, FileFault::None}),
    named_by(&Row::name));

}  // namespace
}  // namespace quarre::windows
