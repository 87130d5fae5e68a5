// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A crash: the unhandled exception filter deletes the temporary file and puts
// the console's input mode back, and the process still ends with the
// exception's own code. The test runs itself again as the program that
// crashes, on the same console.
#include "platform/windows/crash_cleanup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/windows/windows_display.h"

namespace quarre::windows {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kChildVariable[] = L"QUARRE_CRASH_CHILD";

HANDLE console_input() {
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// In the program that crashes: what a run has set up when it crashes.
[[noreturn]] void crash_with(const fs::path& temporary) {
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    CrashFilter filter;
    ConsoleState found;
    found.input = console_input();
    GetConsoleMode(found.input, &found.input_mode);
    found.input_mode_changed = SetConsoleMode(found.input, run_input_mode(found.input_mode)) != 0;
    register_console_for_crash(found);
    register_temporary_file(temporary.c_str());
    *static_cast<volatile int*>(nullptr) = 1;
    std::abort();
}

TEST(CrashCleanup, DeletesTheTemporaryFileAndRestoresTheConsoleThenEndsAsTheCrash) {
    if (const char* child = std::getenv("QUARRE_CRASH_CHILD")) crash_with(child);

    const fs::path temporary =
        fs::temp_directory_path() / (".QUARRE.CFG.crash" + std::to_string(GetCurrentProcessId()));
    std::ofstream(temporary) << "half\r\n";
    HANDLE input = console_input();
    DWORD found_mode = 0;
    ASSERT_TRUE(GetConsoleMode(input, &found_mode));

    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=CrashCleanup.*";
    ASSERT_TRUE(SetEnvironmentVariableW(kChildVariable, temporary.c_str()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &child);
    SetEnvironmentVariableW(kChildVariable, nullptr);
    ASSERT_TRUE(started) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60'000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_FALSE(fs::exists(temporary));
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    EXPECT_EQ(mode, found_mode);
    CloseHandle(input);
    fs::remove(temporary);
}

}  // namespace
}  // namespace quarre::windows
