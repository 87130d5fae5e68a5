// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// rand_s, the system's own random numbers, for the temporary file's name.
#define _CRT_RAND_S
#include "platform/windows/windows_files.h"

#include <stdlib.h>

#include <array>

#include "platform/windows/crash_cleanup.h"
#include "platform/windows/file_faults.h"
#include "platform/windows/leftovers.h"
#include "platform/windows/text.h"

namespace quarre::windows {
namespace {

constexpr int kNameAttempts = 100;  // temporary names tried before giving up
constexpr std::wstring_view kNameCharacters =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

FileFault last_fault() {
    const FileFault fault = file_fault_of(GetLastError());
    return fault == FileFault::None ? FileFault::Other : fault;
}

std::wstring full_path(const std::wstring& name) {
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring path(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, path.data(), nullptr);
    if (length == 0 || length >= size) return name;
    path.resize(length);
    return path;
}

std::wstring current_directory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring path(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, path.data());
    path.resize(length < size ? length : 0);
    return path;
}

}  // namespace

std::wstring temporary_name(std::wstring_view target, unsigned random) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::size_t base = slash == std::wstring_view::npos ? 0 : slash + 1;
    std::wstring name(target.substr(0, base));
    name += L'.';
    name += target.substr(base);
    name += L'.';
    for (int i = 0; i < 6; ++i) {
        name += kNameCharacters[random % kNameCharacters.size()];
        random /= static_cast<unsigned>(kNameCharacters.size());
    }
    return name;
}

WindowsFileSystem::~WindowsFileSystem() {
    // Best effort, as every clean-up of a temporary file: the run is over.
    for (auto& [id, replacement] : open_) {
        replacement.handle.reset();  // a file still open cannot be deleted
        (void)DeleteFileW(replacement.temporary.c_str());
    }
    if (!open_.empty()) forget_temporary_file();
}

Outcome<FileHandle> WindowsFileSystem::create_replacement(std::string_view name) {
    Replacement replacement{UniqueHandle(), {}, full_path(wide_text(name))};
    // Checked here, since the rename would replace a read-only file for an
    // administrator, and a directory is no file to replace. Nothing else of
    // the old file is kept: the new one is an ordinary file, neither hidden
    // nor a system file, whatever the old one was.
    const DWORD attributes = GetFileAttributesW(replacement.target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return {{}, FileFault::AccessRefused};
    // What killed runs left beside it goes first.
    const std::size_t slash = replacement.target.find_last_of(L"\\/");
    const std::size_t base = slash == std::wstring::npos ? 0 : slash + 1;
    remove_leftovers(replacement.target.substr(0, base), std::wstring_view(replacement.target).substr(base));
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        unsigned random = 0;
        if (rand_s(&random) != 0) return {{}, FileFault::Other};
        replacement.temporary = temporary_name(replacement.target, random);
        replacement.handle.reset(CreateFileW(replacement.temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (replacement.handle) break;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return {{}, last_fault()};
    }
    if (!replacement.handle) return {{}, FileFault::Other};
    register_temporary_file(replacement.temporary.c_str(), replacement.handle.get());
    const int id = next_id_++;
    open_.emplace(id, std::move(replacement));
    return {FileHandle{id}, FileFault::None};
}

FileFault WindowsFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
    const auto found = open_.find(file.id);
    if (found == open_.end()) return FileFault::Other;
    while (!bytes.empty()) {
        DWORD stored = 0;
        if (!WriteFile(found->second.handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &stored,
                       nullptr))
            return last_fault();
        if (stored == 0) return FileFault::ShortWrite;
        bytes = bytes.subspan(std::min<std::size_t>(stored, bytes.size()));
    }
    return FileFault::None;
}

FileFault WindowsFileSystem::commit(FileHandle file) {
    const auto found = open_.find(file.id);
    if (found == open_.end()) return FileFault::Other;
    Replacement replacement = std::move(found->second);
    open_.erase(found);
    FileFault fault = FileFault::None;
    if (!FlushFileBuffers(replacement.handle.get())) fault = last_fault();
    // Closed here, not when `replacement` goes: its close may be the write that fails.
    if (!replacement.handle.close() && fault == FileFault::None) fault = last_fault();
    if (fault == FileFault::None && !MoveFileExW(replacement.temporary.c_str(), replacement.target.c_str(),
                                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fault = last_fault();
    }
    // The old file stays as it was: the new one goes, as best it can; the
    // fault reported is the one above.
    if (fault != FileFault::None) (void)DeleteFileW(replacement.temporary.c_str());
    forget_temporary_file();
    return fault;
}

void WindowsFileSystem::discard(FileHandle file) {
    const auto found = open_.find(file.id);
    if (found == open_.end()) return;
    // Best effort: a discard follows a failure or ends the run, and the target
    // is untouched either way.
    found->second.handle.reset();
    (void)DeleteFileW(found->second.temporary.c_str());
    open_.erase(found);
    forget_temporary_file();
}

std::string WindowsFileSystem::device_name() {
    const std::wstring directory = current_directory();
    std::array<wchar_t, MAX_PATH + 1> volume{};
    if (!directory.empty() &&
        GetVolumePathNameW(directory.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return oem_text(volume.data());
    return oem_text(directory);
}

}  // namespace quarre::windows
