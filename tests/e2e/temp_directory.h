// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A fresh directory under the system's temporary directory, removed with
// everything in it when the owner goes away: each run of the program gets a
// current directory of its own, so tests never see each other's files.
#pragma once

#include <filesystem>

namespace quarre::e2e {

class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quarre::e2e
