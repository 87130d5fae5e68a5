// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What a crash must undo: the console's modes, cursor and attributes, and the
// temporary file being written. An unhandled exception filter does it, then
// lets the process end as the exception would have ended it.
#pragma once

#include <windows.h>

namespace quarre::windows {

// The console as found at the start of the run.
struct ConsoleState {
    HANDLE input = nullptr;
    DWORD input_mode = 0;
    bool input_mode_changed = false;
    HANDLE output = nullptr;
    DWORD output_mode = 0;
    bool output_mode_changed = false;
    CONSOLE_CURSOR_INFO cursor{};
    WORD attributes = 0x07;
};

// Puts the console back as `state` says.
void restore_console(const ConsoleState& state);

void register_console_for_crash(const ConsoleState& state);
void forget_console_for_crash();

// Remembers the temporary file to close and delete if the process dies before
// it is committed or discarded; a path too long for the fixed buffer is not
// registered.
void register_temporary_file(const wchar_t* path, HANDLE file);
void forget_temporary_file();

// Installs the filter for the lifetime of the object.
class CrashFilter {
public:
    CrashFilter();
    ~CrashFilter();
    CrashFilter(const CrashFilter&) = delete;
    CrashFilter& operator=(const CrashFilter&) = delete;

private:
    LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;
};

}  // namespace quarre::windows
