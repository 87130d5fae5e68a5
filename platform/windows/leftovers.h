// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The temporary files that killed runs left beside QUARRE.CFG (End task,
// taskkill /f: no clean-up of the run's own comes).
#pragma once

#include <string>
#include <string_view>

namespace quarre::windows {

// Whether `name` is one of the temporary files of `base`: "." `base` "."
// and six letters or digits.
[[nodiscard]] bool is_temporary_name(std::wstring_view name, std::wstring_view base);

// Removes from `directory` the temporary files of `base` that ended runs
// left. A living run holds its temporary file open without delete sharing, so
// a file that can be opened for deletion with no sharing at all is no living
// run's. Nothing here can fail the saving: a leftover that cannot be looked
// at or removed stays for a later run.
void remove_leftovers(const std::wstring& directory, std::wstring_view base);

}  // namespace quarre::windows
