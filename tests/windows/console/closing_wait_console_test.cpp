// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The wait for a key before the window closes, on a real console: the title
// says so while it waits, keys typed before are dropped, one key press ends
// it, and the screen and the title are as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/closing_wait.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/waiting.h"
#include "windows/key_record.h"

namespace quarre::windows {
namespace {

using namespace std::chrono_literals;

std::wstring title() {
    std::vector<wchar_t> text(1024);
    const DWORD length = GetConsoleTitleW(text.data(), static_cast<DWORD>(text.size()));
    return std::wstring(text.data(), length);
}

class ClosingWaitOnAConsole : public ::testing::Test {
protected:
    void SetUp() override {
        input_.reset(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(input_) << "no console: run under wine-run --console";
        ASSERT_TRUE(GetConsoleMode(input_.get(), &found_mode_));
        ASSERT_TRUE(SetConsoleTitleW(L"before the wait"));
        ASSERT_TRUE(FlushConsoleInputBuffer(input_.get()));
    }
    void queue(const std::vector<INPUT_RECORD>& records) {
        DWORD written = 0;
        ASSERT_TRUE(
            WriteConsoleInputW(input_.get(), records.data(), static_cast<DWORD>(records.size()), &written));
    }
    // Runs `act` on another thread once the title says that the wait has
    // begun, and waits for the key press meanwhile.
    template <typename Act>
    void wait_while(Act act) {
        std::atomic<bool> saw_title{false};
        std::thread other([&] {
            // Watched, as no event says that the title changed; bounded.
            const TimePoint give_up = monotonic_now() + 20s;
            while (title() != kClosingTitle && monotonic_now() < give_up) std::this_thread::yield();
            saw_title = title() == kClosingTitle;
            act();
        });
        wait_for_key_press(*signals_, input_.get());
        other.join();
        EXPECT_TRUE(saw_title);
    }
    DWORD queued() {
        DWORD count = 0;
        EXPECT_TRUE(GetNumberOfConsoleInputEvents(input_.get(), &count));
        return count;
    }

    std::optional<WindowsSignals> signals_{std::in_place};
    UniqueHandle input_;
    DWORD found_mode_ = 0;
};

TEST_F(ClosingWaitOnAConsole, OneKeyPressAfterTheTitleSaysSoEndsItAndLeavesAllAsItWas) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    const bool has_screen = GetConsoleScreenBufferInfo(output, &before) != 0;
    // Typed ahead: dropped, not taken for the key press.
    queue({key_event('Q', L'q')});
    wait_while([&] {
        // A key-up and a modifier alone go by; 'x' ends the wait, 'y' stays.
        queue({key_event('A', L'a', false), key_event(VK_SHIFT, 0), key_event('X', L'x'),
               key_event('Y', L'y')});
    });
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(title(), L"before the wait");
    DWORD mode = 0;
    GetConsoleMode(input_.get(), &mode);
    EXPECT_EQ(mode, found_mode_);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    if (has_screen && GetConsoleScreenBufferInfo(output, &after)) {
        EXPECT_EQ(after.dwCursorPosition.X, before.dwCursorPosition.X);
        EXPECT_EQ(after.dwCursorPosition.Y, before.dwCursorPosition.Y);
        EXPECT_EQ(after.wAttributes, before.wAttributes);
    }
}

TEST_F(ClosingWaitOnAConsole, ClosingTheWindowOrTheBreakKeyEndsItToo) {
    for (const DWORD event : {DWORD{CTRL_CLOSE_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        SCOPED_TRACE(event);
        // Flags of their own: a closing is never taken back.
        signals_.reset();
        signals_.emplace();
        wait_while([&] { (void)take_control_event(event); });
        EXPECT_EQ(title(), L"before the wait");
    }
}

}  // namespace
}  // namespace quarre::windows
