// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The file system of Windows: a file is replaced atomically through a
// temporary file beside it, which the next run removes should this one be
// killed, and the device is the volume of the current directory.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/windows/unique_handle.h"

namespace quarre::windows {

class WindowsFileSystem : public FileSystem {
public:
    WindowsFileSystem() = default;
    WindowsFileSystem(const WindowsFileSystem&) = delete;
    WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;
    // Removes a temporary file still open: nothing half written survives.
    ~WindowsFileSystem() override;

    Outcome<FileHandle> create_replacement(std::string_view name) override;
    FileFault write(FileHandle file, std::span<const std::uint8_t> bytes) override;
    FileFault commit(FileHandle file) override;
    void discard(FileHandle file) override;
    // Such as "C:\".
    std::string device_name() override;

private:
    struct Replacement {
        UniqueHandle handle;
        std::wstring temporary;  // the file being written
        std::wstring target;     // what it replaces once committed
    };
    std::map<int, Replacement> open_;
    int next_id_ = 1;
};

// The name of a temporary file beside `target`: ".", the target's name, "."
// and six characters made from `random`.
[[nodiscard]] std::wstring temporary_name(std::wstring_view target, unsigned random);

}  // namespace quarre::windows
