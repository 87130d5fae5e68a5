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

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_display.h"

namespace quarre::windows {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kChildVariable[] = L"QUARRE_CRASH_CHILD";

UniqueHandle console_input() {
    return UniqueHandle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// In the program that crashes: what a run has set up when it crashes.
[[noreturn]] void crash_with(const fs::path& temporary) {
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    CrashFilter filter;
    const UniqueHandle input = console_input();
    ConsoleState found;
    found.input = input.get();
    GetConsoleMode(found.input, &found.input_mode);
    found.input_mode_changed = SetConsoleMode(found.input, run_input_mode(found.input_mode)) != 0;
    register_console_for_crash(found);
    // Held open as a run holds it, with no sharing: the filter must close it
    // before it can delete it.
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) std::abort();
    register_temporary_file(temporary.c_str(), file);
    *static_cast<volatile int*>(nullptr) = 1;
    std::abort();
}

TEST(CrashCleanup, DeletesTheTemporaryFileAndRestoresTheConsoleThenEndsAsTheCrash) {
    if (const char* child = std::getenv("QUARRE_CRASH_CHILD")) crash_with(child);

    const fs::path temporary =
        fs::temp_directory_path() / (".QUARRE.CFG.crash" + std::to_string(GetCurrentProcessId()));
    std::ofstream(temporary) << "half\r\n";
    const UniqueHandle input = console_input();
    DWORD found_mode = 0;
    ASSERT_TRUE(GetConsoleMode(input.get(), &found_mode));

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
    const UniqueHandle thread(child.hThread);
    const UniqueHandle process(child.hProcess);
    ASSERT_EQ(WaitForSingleObject(process.get(), 60'000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);

    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_FALSE(fs::exists(temporary));
    DWORD mode = 0;
    GetConsoleMode(input.get(), &mode);
    EXPECT_EQ(mode, found_mode);
    fs::remove(temporary);
}

}  // namespace
}  // namespace quarre::windows
