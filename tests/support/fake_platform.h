// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The fake machine the dialogue tests drive: scripted keys, a virtual clock
// that makes pauses instant but counts them, a display that keeps the frames
// and an in-memory file system (fake_files.h).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/platform.h"
#include "support/fake_files.h"

namespace quarre {
// How a run ended, as a failed expectation shows it.
void PrintTo(const EndOfRun& end, std::ostream* out);
}  // namespace quarre

namespace quarre::testing {

class FakeDisplay : public Display {
public:
    void open() override { opened = true; }
    void present(const ScreenImage& image) override {
        last = image;
        ++frames;
    }
    // What a terminal would show now: the image last presented, sent at once.
    void flush() override {
        sent = last;
        ++flushes;
    }
    void ring_bell() override { bell_times.push_back(now ? *now : TimePoint{}); }
    void close(const ScreenImage& image) override {
        last = image;
        closed = true;
    }

    bool opened = false;
    bool closed = false;
    int frames = 0;
    ScreenImage last{};
    std::optional<ScreenImage> sent;  // by the last flush(), none before one
    int flushes = 0;
    std::vector<TimePoint> bell_times;
    const TimePoint* now = nullptr;  // the virtual clock, to date the bells
};

class FakeTimer : public Timer {
public:
    TimePoint now() override { return time; }
    Wake sleep_until(TimePoint deadline) override;

    TimePoint time{std::chrono::seconds(1000)};
    // Called at the start of every sleep: a test presses keys "during" a pause here.
    std::function<void()> on_sleep;
    TimePoint slept{};  // total time spent in sleep_until
    int sleeps = 0;
    // A terminating signal arrives once the clock reaches this time.
    std::optional<TimePoint> terminate_at;
    int terminate_request = 15;
    int* signal_target = nullptr;
};

class FakeSignals : public Signals {
public:
    bool take_break_request() override;
    int termination_request() override { return terminated; }

    bool break_pending = false;
    int break_tests = 0;
    // The break key is pressed just before this break test (1-based).
    int break_at_test = 0;
    int terminated = 0;
};

// A scripted keyboard. Each event is taken when the dialogue waits for a key.
class FakeKeyboard : public Keyboard {
public:
    struct Event {
        enum class Kind { Key, Break, Terminate, EndOfInput } kind = Kind::Key;
        Key key{};
        int signal = 0;
    };

    explicit FakeKeyboard(FakeSignals& signals) : signals_(signals) {}
    Wake wait_key(std::optional<TimePoint> deadline, Key& key) override;
    void discard_keys() override {
        discarded += static_cast<int>(events.size());
        events.clear();
    }

    // Types `text`: "\r" and "\n" are Enter, "\b" Backspace, "\x1b" Esc.
    FakeKeyboard& type(std::string_view text);
    FakeKeyboard& press(Key key);
    FakeKeyboard& left() { return press(Key{Key::Kind::Left, 0}); }
    FakeKeyboard& other() { return press(Key{Key::Kind::Other, 0}); }
    FakeKeyboard& press_break();
    FakeKeyboard& end_input();

    std::deque<Event> events;
    int waits = 0;
    int discarded = 0;

private:
    FakeSignals& signals_;
};

struct FakeMachine {
    FakeMachine();
    Platform platform() { return Platform{display, keyboard, timer, signals, files}; }

    FakeDisplay display;
    FakeTimer timer;
    FakeSignals signals;
    FakeKeyboard keyboard{signals};
    FakeFiles files;
};

// Runs the whole dialogue on `machine`; returns how it ended.
EndOfRun run_dialogue(FakeMachine& machine, std::vector<std::string> arguments = {});

// The screen as the display shows it when `console` next waits for a key
// (the console presents its image before every wait): one key is typed for
// that wait, and taken by it.
const ScreenImage& shown(FakeMachine& machine, Console& console);

// The screen as 25 lines of text (CP437 box glyphs as + = |; other bytes
// above 126 as '?'), trailing blanks kept so columns can be checked.
std::vector<std::string> picture(const ScreenImage& image);
std::string row_text(const ScreenImage& image, int row);
// The picture with the trailing blanks of every row cut off.
std::vector<std::string> trimmed_picture(const ScreenImage& image);
std::string rtrim(std::string text);

}  // namespace quarre::testing
