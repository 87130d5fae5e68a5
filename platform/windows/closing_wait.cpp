// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/closing_wait.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include "platform/windows/waiting.h"
#include "platform/windows/windows_display.h"

namespace quarre::windows {
namespace {

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Wine's own export, which no Windows has.
bool wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool is_modifier_or_lock(WORD virtual_key) {
    switch (virtual_key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

std::wstring console_title() {
    std::array<wchar_t, 1024> title{};
    const DWORD length = GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
    return std::wstring(title.data(), std::min<std::size_t>(length, title.size()));
}

}  // namespace

ConsoleStart console_start() {
    // Room for two is enough: more than one is not a console of its own.
    std::array<DWORD, 2> processes{};
    return ConsoleStart{GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())),
                        is_console(GetStdHandle(STD_INPUT_HANDLE)),
                        is_console(GetStdHandle(STD_OUTPUT_HANDLE)), wine()};
}

bool waits_before_closing(const ConsoleStart& start) {
    return start.attached_processes == 1 && start.input_is_console && start.output_is_console &&
           !start.under_wine;
}

bool is_key_press(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           !is_modifier_or_lock(record.Event.KeyEvent.wVirtualKeyCode);
}

void wait_for_key_press(WindowsSignals& signals, HANDLE input) {
    DWORD found_mode = 0;
    if (!GetConsoleMode(input, &found_mode)) return;  // no console input to wait on
    // Ctrl+C a key as well, as in the run. Best effort, as every call here:
    // what cannot be set only makes the wait less kind.
    const bool mode_changed = SetConsoleMode(input, run_input_mode(found_mode)) != 0;
    // Keys typed before the title says so are no answer to it, nor a break
    // key the run left untaken.
    (void)FlushConsoleInputBuffer(input);
    (void)signals.take_break_request();
    const std::wstring title = console_title();
    (void)SetConsoleTitleW(kClosingTitle);
    for (bool pressed = false; !pressed;) {
        signals.drain_wakes();
        if (signals.termination_request() != 0 || signals.take_break_request()) break;
        const std::array<HANDLE, 2> handles{signals.wake_event(), input};
        try {
            // Whichever woke it, the loop looks at everything again.
            (void)wait_for(handles, std::nullopt);
        } catch (const std::system_error&) {
            // The run is over and its exit code stands: a wait that cannot
            // be made only closes the window sooner.
            break;
        }
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input, &waiting)) break;  // the console has gone
        if (waiting == 0) continue;
        // One at a time: what comes after the key press is not taken.
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!ReadConsoleInputW(input, &record, 1, &count)) break;
        pressed = count == 1 && is_key_press(record);
    }
    (void)SetConsoleTitleW(title.c_str());
    if (mode_changed) (void)SetConsoleMode(input, found_mode);
}

}  // namespace quarre::windows
