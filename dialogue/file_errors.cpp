// errno of a failed file operation to the dialogue's error number. Device
// conditions (the medium or the drive itself) also record the device name.
#include <array>
#include <cerrno>

#include "dialogue/dialogue.h"

namespace quarre {
namespace {

struct FileErrorRow {
    int error;
    FileErrorKind kind;
};

constexpr int kErrorOther = 51;

constexpr std::array<FileErrorRow, 17> kFileErrors{{
    {EROFS, {70, true}},
    {ENOMEDIUM, {71, true}},
    {ENXIO, {71, true}},
    {ENODEV, {71, true}},
    {EIO, {72, true}},
    {ENOSPC, {kErrorShortWrite, false}},
    {EDQUOT, {kErrorShortWrite, false}},
    {EFBIG, {kErrorShortWrite, false}},
    {EACCES, {75, false}},
    {EPERM, {75, false}},
    {EISDIR, {75, false}},
    {ENOENT, {76, false}},
    {ENOTDIR, {76, false}},
    {EMFILE, {67, false}},
    {ENFILE, {67, false}},
    {ENOMEM, {7, false}},
    {EXDEV, {74, false}},
}};

}  // namespace

FileErrorKind classify_file_error(int error) {
    for (const FileErrorRow& row : kFileErrors) {
        if (row.error == error) return row.kind;
    }
    return {kErrorOther, false};
}

}  // namespace quarre
