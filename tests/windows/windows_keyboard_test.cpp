// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The keyboard and the clock of the Windows back end without a console:
// standard input a pipe through the key decoder, the control events'
// requests, and the waits they cut short.
#include "platform/windows/windows_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/windows/unique_handle.h"
#include "platform/windows/waiting.h"
#include "platform/windows/windows_signals.h"
#include "platform/windows/windows_timer.h"
#include "support/key_printer.h"

namespace quarre::windows {
namespace {

using std::chrono::milliseconds;

// Drives WindowsKeyboard and WindowsTimer with real pipes, control events and the real clock, so
// the waits take real time. The fixture writes bytes into one end of a pipe; the keyboard reads
// the other, and wait_key gives a key or the reason why the wait ended. Control events are raised
// by calling take_control_event, which is not told of any WindowsSignals, so a test that raises
// one has its own object alive beforehand. The callbacks given to keyboard and timer count or time
// the sleeps and may ask for an earlier wake.
constexpr Key character(std::uint8_t code) { return Key{Key::Kind::Character, code}; }

// A pipe as standard input: the test writes, the keyboard reads.
class PipedKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        // The raw handles go to their owners after this has succeeded, so a failed call leaves
        // nothing to close.
        ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
        read_.reset(read);
        write_.reset(write);
    }
    // The keyboard was given the bare read handle, so it goes while the pipe is still open.
    void TearDown() override { keyboard_.reset(); }
    // The pipe holds the bytes until they are read, so a test may type before the keyboard exists.
    void type(std::string_view bytes) {
        DWORD written = 0;
        ASSERT_TRUE(
            WriteFile(write_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    // This is the pipe's one write end: once it is closed, the reader gets what is still in the
    // pipe and then the end.
    void close_writer() { write_.reset(); }
    WindowsKeyboard& keyboard() {
        // Made at first use, so a test can fill or close the pipe before reading begins.
        if (!keyboard_) {
            keyboard_ = std::make_unique<WindowsKeyboard>(
                signals_, read_.get(),
                [this] {
                    ++sleeps_;
                    return std::optional<TimePoint>();
                },
                nullptr);
        }
        return *keyboard_;
    }
    // The keys until the wait ends otherwise, and why it ended.
    std::vector<Key> keys_until_end(Wake& why) {
        std::vector<Key> keys;
        Key key;
        // The deadline keeps a keyboard that delivers nothing from hanging the test: after five
        // seconds the wait ends as Wake::Deadline, and the caller's check of the reason fails.
        while ((why = keyboard().wait_key(monotonic_now() + milliseconds(5000), key)) == Wake::Key)
            keys.push_back(key);
        return keys;
    }

    WindowsSignals signals_;
    UniqueHandle read_;
    UniqueHandle write_;
    // Counts the callback's calls; comparing it before and after a wait shows whether that wait
    // slept.
    int sleeps_ = 0;
    std::unique_ptr<WindowsKeyboard> keyboard_;
};

TEST_F(PipedKeyboard, BytesAreDecodedAsOnATerminalAndTheirEndIsTheEndOfInput) {
    // Twelve bytes make nine keys: \r\n is one Enter, \x1b[D is Left, \x7f becomes backspace (8),
    // and the last escape, with nothing after it, is a key of its own.
    type("n\r\ncom2\x1b[D\x7f\x1b");
    close_writer();
    Wake why = Wake::Key;
    EXPECT_EQ(keys_until_end(why),
              (std::vector<Key>{character('n'), character(13), character('c'), character('o'), character('m'),
                                character('2'), Key{Key::Kind::Left, 0}, character(8), character(27)}));
    EXPECT_EQ(why, Wake::EndOfInput);
}

TEST_F(PipedKeyboard, KeysThatCameTogetherAreTakenWithoutAFrameBetween) {
    type("abc");
    Key key;
    // The first wait may have to sleep for the reading thread.
    ASSERT_EQ(keyboard().wait_key(monotonic_now() + milliseconds(5000), key), Wake::Key);
    const int sleeps = sleeps_;
    // No deadline, so a lost key would leave this waiting; the unchanged count below shows that
    // neither key needed a sleep.
    EXPECT_EQ(keyboard().wait_key(std::nullopt, key), Wake::Key);
    EXPECT_EQ(keyboard().wait_key(std::nullopt, key), Wake::Key);
    EXPECT_EQ(key, character('c'));
    EXPECT_EQ(sleeps_, sleeps);
    // The pipe is empty but its writer still open, so the wait runs to its deadline instead of
    // reporting the end of input.
    EXPECT_EQ(keyboard().wait_key(monotonic_now() + milliseconds(500), key), Wake::Deadline);
    EXPECT_GT(sleeps_, sleeps);
}

TEST_F(PipedKeyboard, TheBreakRequestAndATerminatingEventEndTheWait) {
    Key key;
    ASSERT_EQ(take_control_event(CTRL_BREAK_EVENT), ControlAction::Break);
    EXPECT_EQ(keyboard().wait_key(std::nullopt, key), Wake::Break);
    // The wait reports the break but leaves the request standing; taking it clears it, so a second
    // take finds none.
    EXPECT_TRUE(signals_.take_break_request());
    EXPECT_FALSE(signals_.take_break_request());

    // Raised on another thread, so it may come before or during the wait; the result has to be the
    // same.
    std::thread closing([] { (void)take_control_event(CTRL_CLOSE_EVENT); });
    EXPECT_EQ(keyboard().wait_key(std::nullopt, key), Wake::Terminate);
    closing.join();
    EXPECT_EQ(signals_.termination_request(), static_cast<int>(CTRL_CLOSE_EVENT));
}

TEST_F(PipedKeyboard, APauseAfterTheInputHasEndedSleepsItsTime) {
    close_writer();
    int sleeps = 0;
    WindowsTimer timer(
        signals_,
        [&] {
            ++sleeps;
            return std::optional<TimePoint>();
        },
        &keyboard());
    const TimePoint start = timer.now();
    EXPECT_EQ(timer.sleep_until(start + milliseconds(200)), Wake::Deadline);
    EXPECT_GE(timer.now() - start, milliseconds(200));
    // The input's end, signalled for good, does not wake it again and again.
    EXPECT_LE(sleeps, 3);
    Key key;
    // The pause has not used up the end of input: the next wait for a key still reports it.
    EXPECT_EQ(keyboard().wait_key(std::nullopt, key), Wake::EndOfInput);
}

TEST(Keyboard, NoStandardInputIsInputThatHasEnded) {
    WindowsSignals signals;
    WindowsKeyboard keyboard(signals, nullptr, nullptr, nullptr);
    Key key;
    EXPECT_EQ(keyboard.wait_key(std::nullopt, key), Wake::EndOfInput);
}

TEST(ControlEvents, WhatEachEventDoes) {
    EXPECT_EQ(action_of(CTRL_C_EVENT), ControlAction::Ignore);
    EXPECT_EQ(action_of(CTRL_BREAK_EVENT), ControlAction::Break);
    EXPECT_EQ(action_of(CTRL_CLOSE_EVENT), ControlAction::Terminate);
    EXPECT_EQ(action_of(CTRL_LOGOFF_EVENT), ControlAction::Terminate);
    EXPECT_EQ(action_of(CTRL_SHUTDOWN_EVENT), ControlAction::Terminate);
    // A number that is no control event is ignored.
    EXPECT_EQ(action_of(99), ControlAction::Ignore);
}

TEST(ControlEvents, TheFirstTerminatingEventIsTheOneThatCounts) {
    WindowsSignals signals;
    // Zero can stand for no request because the event with that number, CTRL_C_EVENT, is ignored.
    EXPECT_EQ(signals.termination_request(), 0);
    EXPECT_EQ(take_control_event(CTRL_LOGOFF_EVENT), ControlAction::Terminate);
    EXPECT_EQ(take_control_event(CTRL_CLOSE_EVENT), ControlAction::Terminate);
    EXPECT_EQ(signals.termination_request(), static_cast<int>(CTRL_LOGOFF_EVENT));
}

TEST(Timer, SleepsUntilTheDeadlineAndABreakDoesNotCutItShort) {
    WindowsSignals signals;
    int sleeps = 0;
    WindowsTimer timer(signals, [&] {
        ++sleeps;
        return std::optional<TimePoint>();
    });
    // Raised before the sleep begins, so the timer finds it already pending.
    EXPECT_EQ(take_control_event(CTRL_BREAK_EVENT), ControlAction::Break);
    const TimePoint deadline = timer.now() + milliseconds(300);
    EXPECT_EQ(timer.sleep_until(deadline), Wake::Deadline);
    EXPECT_GE(timer.now(), deadline);
    EXPECT_GE(sleeps, 1);
    EXPECT_TRUE(signals.take_break_request());  // still pending, for the next text or key
}

TEST(Timer, ATerminatingEventEndsTheSleepAtOnce) {
    WindowsSignals signals;
    WindowsTimer timer(signals, nullptr);
    const TimePoint start = timer.now();
    std::thread shutting_down([&] { (void)take_control_event(CTRL_SHUTDOWN_EVENT); });
    // The deadline is a minute away and the bound below half of that: a sleep that missed the
    // event fails the test, while a slow machine still passes.
    EXPECT_EQ(timer.sleep_until(start + milliseconds(60'000)), Wake::Terminate);
    shutting_down.join();
    EXPECT_LT(timer.now() - start, milliseconds(30'000));
}

TEST(Timer, TheDisplaysBlinkWakesTheSleepBeforeItsDeadline) {
    WindowsSignals signals;
    std::vector<TimePoint> wakes;
    const TimePoint start = monotonic_now();
    WindowsTimer timer(signals, [&] {
        wakes.push_back(monotonic_now());
        // The first call asks to be woken at 100 ms, later ones ask for nothing. The second call
        // therefore has to come between 100 and 300 ms, and the sleep must then go on to its own
        // deadline.
        return wakes.size() == 1 ? std::optional<TimePoint>(start + milliseconds(100)) : std::nullopt;
    });
    EXPECT_EQ(timer.sleep_until(start + milliseconds(300)), Wake::Deadline);
    ASSERT_GE(wakes.size(), 2u);
    EXPECT_GE(wakes[1] - start, milliseconds(100));
    EXPECT_LT(wakes[1] - start, milliseconds(300));
}

}  // namespace
}  // namespace quarre::windows
