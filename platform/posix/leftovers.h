// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The temporary files that killed runs left beside QUARRE.CFG.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace quarre::posix {

// Whether `name` is one of the temporary files of `base`: "." `base` "."
// and six letters or digits.
[[nodiscard]] bool is_temporary_name(std::string_view name, std::string_view base);

// Removes from `directory` the temporary files of `base` that ended runs of
// this user left: regular files of the user's own that no living run holds,
// other than `keep` (the file being replaced, whatever it is named; null for
// none). Nothing here can fail the saving: a leftover that cannot be looked
// at or removed stays for a later run.
void remove_leftovers(const std::string& directory, std::string_view base, const struct stat* keep);

}  // namespace quarre::posix
