// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The keyboard on a real console: key events written into its input queue
// with WriteConsoleInputW, as the console would queue them, and the break
// key as a control event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/unique_handle.h"
#include "platform/windows/waiting.h"
#include "platform/windows/windows_display.h"
#include "platform/windows/windows_keyboard.h"
#include "platform/windows/windows_signals.h"
#include "platform/windows/windows_timer.h"
#include "windows/key_record.h"

namespace quarre::windows {
namespace {

using std::chrono::milliseconds;

constexpr Key character(std::uint8_t code) { return Key{Key::Kind::Character, code}; }

class ConsoleKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        console_input_.reset(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                         nullptr));
        ASSERT_TRUE(console_input_) << "no console: run under wine-run --console";
        input_ = console_input_.get();
        FlushConsoleInputBuffer(input_);
        // As the display sets it for the run: Ctrl+C is a key, not an event.
        ASSERT_TRUE(GetConsoleMode(input_, &found_mode_));
        ASSERT_TRUE(SetConsoleMode(input_, run_input_mode(found_mode_)));
        keyboard_ = std::make_unique<WindowsKeyboard>(
            signals_, input_,
            [this] {
                ++sleeps_;
                return std::optional<TimePoint>();
            },
            [this] { ++resizes_; });
    }
    void TearDown() override {
        keyboard_.reset();
        SetConsoleMode(input_, found_mode_);
    }
    void queue(const std::vector<INPUT_RECORD>& records) {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written));
        ASSERT_EQ(written, records.size());
    }
    // The keys until the wait ends otherwise, and why it ended.
    std::vector<Key> keys(Wake& why, milliseconds wait = milliseconds(100)) {
        std::vector<Key> taken;
        Key key;
        while ((why = keyboard_->wait_key(monotonic_now() + wait, key)) == Wake::Key) taken.push_back(key);
        return taken;
    }

    WindowsSignals signals_;
    UniqueHandle console_input_;
    HANDLE input_ = INVALID_HANDLE_VALUE;
    DWORD found_mode_ = 0;
    std::unique_ptr<WindowsKeyboard> keyboard_;
    int sleeps_ = 0;
    int resizes_ = 0;
};

TEST_F(ConsoleKeyboard, KeyDownsBecomeKeysAndEverythingElseIsDropped) {
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    resize.Event.WindowBufferSizeEvent.dwSize = COORD{80, 25};
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    queue({key_event('A', L'a'), key_event('A', L'a', false), key_event(VK_RETURN, L'\r'), focus,
           key_event(VK_LEFT, 0, true, 1, ENHANCED_KEY), key_event(VK_ESCAPE, 27),
           key_event('C', 3, true, 1, LEFT_CTRL_PRESSED), key_event(VK_BACK, 8), resize,
           key_event('B', L'b', true, 3)});
    Wake why = Wake::Key;
    EXPECT_EQ(keys(why),
              (std::vector<Key>{character('a'), character(13), Key{Key::Kind::Left, 0}, character(27),
                                character(8), character('b'), character('b'), character('b')}));
    EXPECT_EQ(why, Wake::Deadline);
    EXPECT_EQ(resizes_, 1);
}

// Read by the character first, as wine's console makes the records of a
// terminal's bytes and a Windows console of the keys: Ctrl+H and Ctrl+M are
// Backspace and Enter, AltGr types, Esc is Esc also as wine makes it of a
// terminal's, and with Alt held or a modifier on a key without a character
// nothing is typed.
TEST_F(ConsoleKeyboard, KeysAreReadByTheirCharacterAndAltCombinationsAreDropped) {
    constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
    queue({key_event('C', L'c'), key_event('H', 8, true, 1, LEFT_CTRL_PRESSED),
           key_event(VK_RETURN, L'\r', true, 1, LEFT_ALT_PRESSED),
           key_event(VK_BACK, 127, true, 1, LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED),
           key_event(VK_LEFT, 0, true, 1, LEFT_ALT_PRESSED | ENHANCED_KEY),
           key_event(VK_LEFT, 0, true, 1, LEFT_CTRL_PRESSED | ENHANCED_KEY),
           key_event(VK_LEFT, 0, true, 1, SHIFT_PRESSED | ENHANCED_KEY),
           key_event('Q', L'@', true, 1, kAltGr),
           key_event('Q', L'@', true, 1, LEFT_ALT_PRESSED | LEFT_CTRL_PRESSED), key_event(VK_ESCAPE, 0),
           key_event(VK_ESCAPE, 27, true, 1, LEFT_ALT_PRESSED),
           key_event('M', 13, true, 2, LEFT_CTRL_PRESSED)});
    Wake why = Wake::Key;
    // Ctrl and Alt held together type as AltGr does.
    EXPECT_EQ(keys(why), (std::vector<Key>{character('c'), character(8), character('@'), character('@'),
                                           character(27), character(27), character(13), character(13)}));
    EXPECT_EQ(why, Wake::Deadline);
}

TEST_F(ConsoleKeyboard, KeysThatCameTogetherCostOneFrame) {
    queue({key_event('A', L'a'), key_event('B', L'b'), key_event('C', L'c')});
    DWORD queued = 0;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(input_, &queued));
    ASSERT_GE(queued, 3u);
    Key key;
    for (int taken = 0; taken < 3; ++taken) {
        ASSERT_EQ(keyboard_->wait_key(std::nullopt, key), Wake::Key) << taken;
        EXPECT_EQ(sleeps_, 0) << "a frame before key " << taken;
    }
    EXPECT_EQ(key, character('c'));
    EXPECT_EQ(keyboard_->wait_key(monotonic_now() + milliseconds(500), key), Wake::Deadline);
    EXPECT_GE(sleeps_, 1);
}

// Ctrl+\, and Ctrl+Break handed on as a key (as wine's console does).
TEST_F(ConsoleKeyboard, CtrlBackslashAndCtrlBreakAsAKeyAreTheBreakKeyAndNoKey) {
    for (const INPUT_RECORD& break_key : {key_event(VK_OEM_5, 0x1C, true, 1, LEFT_CTRL_PRESSED),
                                          key_event(VK_CANCEL, 0, true, 1, RIGHT_CTRL_PRESSED)}) {
        SCOPED_TRACE(break_key.Event.KeyEvent.wVirtualKeyCode);
        queue({key_event('A', L'a'), break_key, key_event(VK_CANCEL, 0, false, 1, RIGHT_CTRL_PRESSED)});
        Key key;
        // Noticed as the events are read, before the keys typed ahead of it are taken.
        EXPECT_EQ(keyboard_->wait_key(monotonic_now() + milliseconds(1000), key), Wake::Break);
        EXPECT_TRUE(signals_.take_break_request());
        keyboard_->discard_keys();
        EXPECT_EQ(keyboard_->wait_key(monotonic_now() + milliseconds(50), key), Wake::Deadline);
        EXPECT_FALSE(signals_.take_break_request());
    }
}

TEST_F(ConsoleKeyboard, DiscardingDropsTheConsolesQueueToo) {
    queue({key_event('A', L'a')});
    Key key;
    ASSERT_EQ(keyboard_->wait_key(monotonic_now() + milliseconds(1000), key), Wake::Key);
    queue({key_event('B', L'b'), key_event('C', L'c')});
    keyboard_->discard_keys();
    EXPECT_EQ(keyboard_->wait_key(monotonic_now() + milliseconds(50), key), Wake::Deadline);
}

TEST_F(ConsoleKeyboard, DuringAPauseCtrlBackslashAndAResizeAreNoticedAndTheKeysStayQueued) {
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    resize.Event.WindowBufferSizeEvent.dwSize = COORD{80, 25};
    WindowsTimer timer(signals_, nullptr, keyboard_.get());
    queue({key_event('A', L'a'), key_event(VK_OEM_5, 0x1C, true, 1, LEFT_CTRL_PRESSED), resize,
           key_event('B', L'b')});
    EXPECT_EQ(timer.sleep_until(timer.now() + milliseconds(100)), Wake::Deadline);
    EXPECT_TRUE(signals_.take_break_request());
    EXPECT_EQ(resizes_, 1);
    Wake why = Wake::Key;
    EXPECT_EQ(keys(why, milliseconds(50)), (std::vector<Key>{character('a'), character('b')}));
}

TEST_F(ConsoleKeyboard, CtrlBreakAsTheConsolesControlEventEndsTheWait) {
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
        // Wine's console on a terminal raises none; a Windows console does.
        GTEST_SKIP() << "this console raises no control events (error " << GetLastError() << ")";
    }
    Key key;
    EXPECT_EQ(keyboard_->wait_key(monotonic_now() + milliseconds(10'000), key), Wake::Break);
    EXPECT_TRUE(signals_.take_break_request());
}

}  // namespace
}  // namespace quarre::windows
