// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The fault of a failed file operation to the dialogue's error number. Device
// conditions (the medium or the drive itself) also record the device name.
#include <array>

#include "dialogue/dialogue.h"

namespace quarre {
namespace {

struct FileErrorRow {
    FileFault fault;
    FileErrorKind kind;
};

constexpr FileErrorKind kOtherRefusal{51, false};

constexpr std::array<FileErrorRow, 11> kFileErrors{{
    {FileFault::ReadOnlyMedium, {70, true}},
    {FileFault::NoMedium, {71, true}},
    {FileFault::DeviceError, {72, true}},
    {FileFault::NoSpace, {61, false}},
    {FileFault::ShortWrite, {61, false}},
    {FileFault::AccessRefused, {75, false}},
    {FileFault::NotFound, {76, false}},
    {FileFault::TooManyOpenFiles, {67, false}},
    {FileFault::NoMemory, {7, false}},
    {FileFault::OtherDevice, {74, false}},
    {FileFault::Other, kOtherRefusal},
}};

}  // namespace

FileErrorKind classify_file_fault(FileFault fault) {
    for (const FileErrorRow& row : kFileErrors) {
        if (row.fault == fault) return row.kind;
    }
    return kOtherRefusal;
}

}  // namespace quarre
