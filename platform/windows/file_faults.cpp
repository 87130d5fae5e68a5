// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/file_faults.h"

#include <array>

namespace quarre::windows {
namespace {

// Maps system error codes to fault kinds by a linear search of a constant table, with success
// answered before the search and a code that matches no row falling through to the catch-all kind.
struct Row {
    DWORD error;
    FileFault fault;
};

// No code appears twice, so the order of the rows is free. The array size must follow them: a row
// too many does not compile.
constexpr std::array<Row, 15> kFaults = {{
    {ERROR_WRITE_PROTECT, FileFault::ReadOnlyMedium},
    {ERROR_NOT_READY, FileFault::NoMedium},
    {ERROR_CRC, FileFault::DeviceError},
    {ERROR_IO_DEVICE, FileFault::DeviceError},
    {ERROR_DISK_FULL, FileFault::NoSpace},
    {ERROR_HANDLE_DISK_FULL, FileFault::NoSpace},
    {ERROR_ACCESS_DENIED, FileFault::AccessRefused},
    {ERROR_SHARING_VIOLATION, FileFault::AccessRefused},
    {ERROR_LOCK_VIOLATION, FileFault::AccessRefused},
    {ERROR_FILE_NOT_FOUND, FileFault::NotFound},
    {ERROR_PATH_NOT_FOUND, FileFault::NotFound},
    {ERROR_TOO_MANY_OPEN_FILES, FileFault::TooManyOpenFiles},
    {ERROR_NOT_ENOUGH_MEMORY, FileFault::NoMemory},
    {ERROR_OUTOFMEMORY, FileFault::NoMemory},
    {ERROR_NOT_SAME_DEVICE, FileFault::OtherDevice},
}};

}  // namespace

FileFault file_fault_of(DWORD error) {
    if (error == ERROR_SUCCESS) return FileFault::None;
    // ERROR_HANDLE_DISK_FULL, for example, matches the sixth row and gives NoSpace.
    for (const Row& row : kFaults) {
        if (row.error == error) return row.fault;
    }
    return FileFault::Other;
}

}  // namespace quarre::windows
