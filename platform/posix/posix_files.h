// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The file system of a POSIX machine: a file is replaced atomically through a
// temporary file beside it (one without a name until the rename, where the
// file system has them), and the device is the mount point of the current
// directory.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/unique_fd.h"

namespace quarre::posix {

class PosixFileSystem : public FileSystem {
public:
    PosixFileSystem() = default;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;
    // Removes a temporary file still open: nothing half written survives.
    ~PosixFileSystem() override;

    Outcome<FileHandle> create_replacement(std::string_view name) override;
    FileFault write(FileHandle file, std::span<const std::uint8_t> bytes) override;
    FileFault commit(FileHandle file) override;
    void discard(FileHandle file) override;
    std::string device_name() override;

private:
    // The commit; 0 or the errno of the step that failed.
    [[nodiscard]] int commit_file(FileHandle file);

    struct Replacement {
        UniqueFd file;          // closed with its entry
        std::string temporary;  // the file being written; for an unnamed one, the pattern of its name
        std::string target;     // what it replaces once committed
        bool unnamed = false;   // has no name until the commit
    };
    std::map<int, Replacement> open_;  // by file descriptor, which is the handle's id
};

// The mount point, among the lines of a /proc/self/mountinfo text, of the file
// system that holds the absolute, resolved `path`; empty when none matches.
[[nodiscard]] std::string mount_point_of(std::string_view mountinfo, std::string_view path);

// A path of mountinfo with its octal escapes (\040 for a blank) undone.
[[nodiscard]] std::string unescape_mount_path(std::string_view field);

}  // namespace quarre::posix
