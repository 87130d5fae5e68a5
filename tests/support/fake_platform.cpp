// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "support/fake_platform.h"

#include "dialogue/dialogue.h"

namespace quarre {

// Plays the machine for the dialogue tests: a clock that jumps instead of waiting, a queue of
// scripted input events, and helpers that turn a screen image into text. The parts share state: a
// termination that falls within a sleep is stored through `signal_target` in the `terminated` flag
// that wait_key() tests, and a scripted break sets `break_pending`, which take_break_request()
// consumes. Events are scripted before the dialogue waits, since a wait on an empty queue answers
// EndOfInput instead of blocking.
void PrintTo(const EndOfRun& end, std::ostream* out) {
    switch (end.cause) {
        case EndOfRun::Cause::Finished:
            *out << "finished with exit code " << end.exit_code;
            return;
        case EndOfRun::Cause::BreakKey:
            *out << "ended by the break key, exit code " << end.exit_code;
            return;
        case EndOfRun::Cause::Terminated:
            *out << "terminated at request " << end.request << ", exit code " << end.exit_code;
            return;
    }
}

}  // namespace quarre

namespace quarre::testing {

Wake FakeTimer::sleep_until(TimePoint deadline) {
    ++sleeps;
    // Runs before `terminate_at` is looked at, so the hook can still schedule a termination for
    // this very sleep.
    if (on_sleep) on_sleep();
    if (terminate_at && *terminate_at <= deadline) {
        // With the clock at 1000 s, a deadline of 1005 s and a termination at 1003 s, 3 s are
        // added to `slept` and the clock stops at 1003 s. A termination time already past does not
        // turn the clock back.
        if (*terminate_at > time) {
            slept += *terminate_at - time;
            time = *terminate_at;
        }
        terminate_at.reset();
        if (signal_target) *signal_target = terminate_request;
        return Wake::Terminate;
    }
    if (deadline > time) {
        slept += deadline - time;
        time = deadline;
    }
    return Wake::Deadline;
}

bool FakeSignals::take_break_request() {
    ++break_tests;
    if (break_at_test != 0 && break_tests == break_at_test) break_pending = true;
    bool pending = break_pending;
    break_pending = false;
    return pending;
}

Wake FakeKeyboard::wait_key(std::optional<TimePoint> deadline, Key& key) {
    ++waits;
    // A pending break goes before a termination, and both before the queue. Neither flag is
    // cleared here, so waits keep answering Break until take_break_request() takes it.
    if (signals_.break_pending) return Wake::Break;
    if (signals_.terminated != 0) return Wake::Terminate;
    if (events.empty()) return Wake::EndOfInput;
    Event event = events.front();
    events.pop_front();
    switch (event.kind) {
        case Event::Kind::Key:
            key = event.key;
            return Wake::Key;
        case Event::Kind::Break:
            signals_.break_pending = true;
            return Wake::Break;
        case Event::Kind::Terminate:
            signals_.terminated = event.signal;
            return Wake::Terminate;
        case Event::Kind::EndOfInput:
            return Wake::EndOfInput;
    }
    (void)deadline;
    return Wake::EndOfInput;
}

FakeKeyboard& FakeKeyboard::type(std::string_view text) {
    for (char c : text) {
        auto code = static_cast<std::uint8_t>(c);
        if (code == '\n') code = 13;
        press(Key{Key::Kind::Character, code});
    }
    return *this;
}

FakeKeyboard& FakeKeyboard::press(Key key) {
    events.push_back(Event{Event::Kind::Key, key, 0});
    return *this;
}

FakeKeyboard& FakeKeyboard::press_break() {
    events.push_back(Event{Event::Kind::Break, {}, 0});
    return *this;
}

FakeKeyboard& FakeKeyboard::end_input() {
    events.push_back(Event{Event::Kind::EndOfInput, {}, 0});
    return *this;
}

FakeMachine::FakeMachine() {
    // Both pointers lead to members of this machine; a copy of it would still point into the one
    // it was copied from.
    display.now = &timer.time;
    timer.signal_target = &signals.terminated;
}

EndOfRun run_dialogue(FakeMachine& machine, std::vector<std::string> arguments) {
    Platform platform = machine.platform();
    Run run(platform, std::move(arguments));
    return run.execute();
}

const ScreenImage& shown(FakeMachine& machine, Console& console) {
    // Appended behind whatever is already queued. The image returned is the display's own `last`,
    // which the next frame overwrites.
    machine.keyboard.other();
    console.next_key();
    return machine.display.last;
}

std::string row_text(const ScreenImage& image, int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
        // One character for each cell, so column n of the screen is text[n - 1].
        std::uint8_t c = image.at(row, column).character;
        switch (c) {
            case 0xC9:
            case 0xBB:
            case 0xC8:
            case 0xBC:
                text += '+';
                break;
            case 0xCD:
                text += '=';
                break;
            case 0xBA:
                text += '|';
                break;
            default:
                text += (c >= 32 && c <= 126) ? static_cast<char>(c) : '?';
        }
    }
    return text;
}

std::vector<std::string> picture(const ScreenImage& image) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kScreenRows; ++row) rows.push_back(row_text(image, row));
    return rows;
}

std::string rtrim(std::string text) {
    // For a text of blanks only the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> trimmed_picture(const ScreenImage& image) {
    std::vector<std::string> rows;
    for (const std::string& row : picture(image)) rows.push_back(rtrim(row));
    return rows;
}

}  // namespace quarre::testing
