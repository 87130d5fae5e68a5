// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/leftovers.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/unique_handle.h"

namespace quarre::windows {
namespace {

constexpr std::size_t kRandomCharacters = 6;

bool is_name_character(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// The open asks for deletion and shares nothing: it fails while any other
// handle to the file is open, so a living run's file is never taken. A link
// of that name is removed itself, never what it points to.
void remove_if_left_over(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Deleted as it closes; one that could not be opened stays for a later run.
    file.reset();
}

}  // namespace

bool is_temporary_name(std::wstring_view name, std::wstring_view base) {
    if (name.size() != base.size() + 2 + kRandomCharacters) return false;
    if (name[0] != L'.' || name.substr(1, base.size()) != base || name[base.size() + 1] != L'.') return false;
    const std::wstring_view random = name.substr(base.size() + 2);
    return std::all_of(random.begin(), random.end(), is_name_character);
}

void remove_leftovers(const std::wstring& directory, std::wstring_view base) {
    std::wstring folder = directory;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const std::wstring pattern = folder + L"." + std::wstring(base) + L".*";
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;  // none, or a directory that cannot be read
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            is_temporary_name(found.cFileName, base))
            remove_if_left_over(folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    // A search handle is no kernel handle: FindClose, not CloseHandle. Only
    // read, so a failed close loses nothing.
    (void)FindClose(search);
}

}  // namespace quarre::windows
