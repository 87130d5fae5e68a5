// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "temp_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <system_error>

namespace quarre::e2e {

TempDirectory::TempDirectory() {
    std::string name = (std::filesystem::temp_directory_path() / "quarre-e2e-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = name;
}

TempDirectory::~TempDirectory() {
    // A test may have taken write permission away; give it back so that the
    // removal can go through.
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 error);
    std::filesystem::remove_all(path_, error);
    if (error) std::cerr << "warning: cannot remove " << path_ << ": " << error.message() << '\n';
}

}  // namespace quarre::e2e
