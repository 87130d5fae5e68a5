// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/file_faults.h"

#include <array>

namespace quarre::posix {
namespace {

// Several errnos may share one fault, but a second row for the same errno would never be reached.
struct FaultRow {
    int error;
    FileFault fault;
};

// The count must follow the rows: too small fails to compile, too large adds zeroed rows.
constexpr std::array<FaultRow, 17> kFaults{{
    {EROFS, FileFault::ReadOnlyMedium},
    {ENOMEDIUM, FileFault::NoMedium},
    {ENXIO, FileFault::NoMedium},
    {ENODEV, FileFault::NoMedium},
    {EIO, FileFault::DeviceError},
    {ENOSPC, FileFault::NoSpace},
    {EDQUOT, FileFault::NoSpace},
    {EFBIG, FileFault::NoSpace},
    {EACCES, FileFault::AccessRefused},
    {EPERM, FileFault::AccessRefused},
    {EISDIR, FileFault::AccessRefused},
    {ENOENT, FileFault::NotFound},
    {ENOTDIR, FileFault::NotFound},
    {EMFILE, FileFault::TooManyOpenFiles},
    {ENFILE, FileFault::TooManyOpenFiles},
    {ENOMEM, FileFault::NoMemory},
    {EXDEV, FileFault::OtherDevice},
}};

}  // namespace

FileFault file_fault_of(int error) {
    // commit() passes its 0 for success through here, so 0 must give None.
    if (error == 0) return FileFault::None;
    for (const FaultRow& row : kFaults) {
        if (row.error == error) return row.fault;
    }
    // EBADF, which write() and commit() report for an unknown handle, ends here.
    return FileFault::Other;
}

}  // namespace quarre::posix
