// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The state a crash must restore lives in fixed storage, so that the filter
// neither allocates nor depends on objects that the crash may have broken.
#include "platform/windows/crash_cleanup.h"

#include <atomic>
#include <cwchar>

namespace quarre::windows {
namespace {

ConsoleState crash_console;
std::atomic<bool> console_registered{false};

wchar_t registered_path[MAX_PATH];
HANDLE registered_file = nullptr;
std::atomic<bool> path_registered{false};

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    // Best effort, like all of the crash's clean-up: the process is dying.
    if (console_registered.exchange(false)) restore_console(crash_console);
    if (path_registered.exchange(false)) {
        // Closed by hand, not by its owner, which the crash may have broken:
        // a file open without delete sharing cannot be deleted.
        (void)CloseHandle(registered_file);
        (void)DeleteFileW(registered_path);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void restore_console(const ConsoleState& state) {
    // Best effort: the run is over, and each setting that can be put back is,
    // whether or not another could.
    if (state.input_mode_changed) (void)SetConsoleMode(state.input, state.input_mode);
    if (state.output != nullptr) {
        if (state.output_mode_changed) (void)SetConsoleMode(state.output, state.output_mode);
        (void)SetConsoleCursorInfo(state.output, &state.cursor);
        (void)SetConsoleTextAttribute(state.output, state.attributes);
    }
}

void register_console_for_crash(const ConsoleState& state) {
    console_registered = false;
    crash_console = state;
    console_registered = true;
}

void forget_console_for_crash() { console_registered = false; }

void register_temporary_file(const wchar_t* path, HANDLE file) {
    path_registered = false;
    registered_file = file;
    // A cut path would name another file.
    const std::size_t length = std::wcslen(path);
    if (length >= MAX_PATH) return;
    std::wmemcpy(registered_path, path, length + 1);
    path_registered = true;
}

void forget_temporary_file() { path_registered = false; }

CrashFilter::CrashFilter() : previous_(SetUnhandledExceptionFilter(on_crash)) {}

CrashFilter::~CrashFilter() { (void)SetUnhandledExceptionFilter(previous_); }  // it returns ours

}  // namespace quarre::windows
