// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The Console operations over the one TextScreen, with the pause and the beep.
// Rules kept here:
// - write_text makes the break test before anything else, also for an empty
//   text; nothing else here does, but for the wait for a key.
// - A frame is presented before every wait: a key wait, a pause, the end;
//   and sent before every file operation, which may take as long as a wait.
// - Pauses and tones are kept by the platform's clock in PC timer ticks of
//   65536 / 1193180 s, counted from the opening of the console.
#include "console/console.h"

#include <cmath>

namespace quarre {

namespace {

constexpr std::uint8_t kNormalColours = make_attribute(7, 0);
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
// One tick is 65536 / 1193180 s = 3276800000000 / 59659 ns.
constexpr std::int64_t kTickNumerator = 3276800000000;
constexpr std::int64_t kTickDenominator = 59659;
// The error tone: 144 x 2048 / 1193180 s.
constexpr TimePoint kToneLength{144LL * 2048 * 1000000000LL / 1193180};
constexpr double kLongestPause = 86400.0;

// The tick that `elapsed` nanoseconds fall in, and the first nanosecond of
// `tick`. Whole rounds of the fraction are taken apart from the rest, so that
// no product leaves 64 bits however long the process has been running.
std::int64_t tick_at(std::int64_t elapsed) {
    return elapsed / kTickNumerator * kTickDenominator +
           elapsed % kTickNumerator * kTickDenominator / kTickNumerator;
}

std::int64_t start_of_tick(std::int64_t tick) {
    return tick / kTickDenominator * kTickNumerator +
           (tick % kTickDenominator * kTickNumerator + kTickDenominator - 1) / kTickDenominator;
}

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

void Console::open_console() {
    platform_.display.open();
    origin_ = platform_.timer.now();
    screen_.set_colours(kNormalColours);
    screen_.show_cursor(false);
}

void Console::close_console() {
    wait_for_tone();
    screen_.show_cursor(true);
    platform_.display.close(screen_.image());
}

void Console::clear_screen() {
    check_fault(Operation::ClearScreen);
    screen_.clear();
}

void Console::locate(std::optional<int> row, std::optional<int> column) {
    check_fault(Operation::Locate);
    if ((row && !in_range(*row, 1, kScreenRows)) || (column && !in_range(*column, 1, kScreenColumns))) {
        throw RunError{kErrorBadArgument};
    }
    screen_.move_cursor(row.value_or(screen_.row()), column.value_or(screen_.column()));
}

void Console::set_colour(std::optional<int> foreground, std::optional<int> background) {
    check_fault(Operation::SetColour);
    std::uint8_t colours = screen_.colours();
    if (foreground) {
        if (!in_range(*foreground, 0, 31)) throw RunError{kErrorBadArgument};
        colours = make_attribute(*foreground % 16, background_of(colours), *foreground >= 16);
        screen_.set_colours(colours);
    }
    if (background) {
        // A valid foreground of the same call stays in force.
        if (!in_range(*background, 0, 15)) throw RunError{kErrorBadArgument};
        screen_.set_colours(make_attribute(foreground_of(colours), *background % 8, blinks(colours)));
    }
}

void Console::write_text(std::string_view text) {
    break_test();
    if (text.empty()) return;
    // Fit test: a text that would run past column 80 starts on the next row.
    if (static_cast<std::size_t>(screen_.column() - 1) + text.size() > kScreenColumns) screen_.line_break();
    put_text(text);
}

void Console::put_text(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
            case kCodeEnter:
            case kCodeLineFeed:
                screen_.line_break();
                break;
            case kCodeCursorLeft:
                screen_.cursor_left();
                break;
            case kCodeBell:
                beep();
                break;
            default:
                screen_.put_glyph(byte);
        }
    }
}

void Console::new_line() { screen_.line_break(); }

void Console::write_line(std::string_view text) {
    write_text(text);
    new_line();
}

void Console::spaces(std::uint8_t count) {
    for (int i = 0; i < count % kScreenColumns; ++i) screen_.put_glyph(' ');
}

std::string Console::repeat_char(int count, int code) {
    check_fault(Operation::RepeatChar);
    if (count < 0 || !in_range(code, 0, 255)) throw RunError{kErrorBadArgument};
    // Not allocate_text: the fault plan was asked above, before the arguments.
    return text_or_storage_error(
        [&] { return std::string(static_cast<std::size_t>(count), static_cast<char>(code)); });
}

void Console::pause_seconds(double seconds) {
    check_fault(Operation::PauseSeconds);
    if (!(seconds >= 0.0 && seconds <= kLongestPause)) throw RunError{kErrorBadArgument};
    // Rounded to the nearest tick, halves to the even one (the default rounding mode).
    auto ticks = static_cast<std::int64_t>(std::nearbyint(seconds * kTicksPerSecond));
    if (ticks == 0) return;
    // The pause ends at the n-th tick boundary after the call.
    std::int64_t elapsed = (platform_.timer.now() - origin_).count();
    TimePoint deadline = origin_ + TimePoint{start_of_tick(tick_at(elapsed) + ticks)};
    present();
    if (sleep_until(deadline) == Wake::Terminate) terminate(platform_.signals.termination_request());
}

void Console::beep() {
    check_fault(Operation::Beep);
    TimePoint now = platform_.timer.now();
    TimePoint start = std::max(now, tone_end_);
    tone_end_ = start + kToneLength;
    if (start <= now) {
        platform_.display.ring_bell();
    } else {
        queued_tones_.push_back(start);  // sounds once the tone before it has ended
    }
}

void Console::wait_for_tone() {
    if (platform_.timer.now() >= tone_end_) return;
    present();
    // A request to end at once only cuts the wait short: the ending that
    // called this goes on.
    (void)sleep_until(tone_end_);
}

Key Console::next_key() {
    Key key;
    for (;;) {
        break_test();
        ring_due_tones();
        present();
        std::optional<TimePoint> deadline;
        if (!queued_tones_.empty()) deadline = queued_tones_.front();
        switch (platform_.keyboard.wait_key(deadline, key)) {
            case Wake::Key:
                return key;
            case Wake::EndOfInput:
                // Input that ends counts as the break key.
                platform_.keyboard.discard_keys();
                throw EndOfRun::break_key();
            case Wake::Terminate:
                terminate(platform_.signals.termination_request());
            case Wake::Break:
            case Wake::Deadline:
                break;
        }
    }
}

void Console::check_fault(Operation operation) {
    if (!faults_) return;
    if (int number = faults_(operation); number != 0) throw RunError{number};
}

void Console::signal_test() {
    if (int request = platform_.signals.termination_request(); request != 0) terminate(request);
}

void Console::break_test() {
    signal_test();
    if (platform_.signals.take_break_request()) {
        platform_.keyboard.discard_keys();
        throw EndOfRun::break_key();
    }
}

void Console::terminate(int request) { throw EndOfRun::terminated(request); }

void Console::show_now() {
    present();
    platform_.display.flush();
}

Outcome<FileHandle> Console::ShowingFiles::create_replacement(std::string_view name) {
    console_.show_now();
    return console_.platform_.files.create_replacement(name);
}

FileFault Console::ShowingFiles::write(FileHandle file, std::span<const std::uint8_t> bytes) {
    console_.show_now();
    return console_.platform_.files.write(file, bytes);
}

FileFault Console::ShowingFiles::commit(FileHandle file) {
    console_.show_now();
    return console_.platform_.files.commit(file);
}

void Console::ShowingFiles::discard(FileHandle file) {
    console_.show_now();
    console_.platform_.files.discard(file);
}

std::string Console::ShowingFiles::device_name() { return console_.platform_.files.device_name(); }

void Console::present() {
    // An image is handed over once: the keys of a paste that change nothing
    // (the line is full) then cost nothing here.
    if (presented_ == screen_.changes()) return;
    presented_ = screen_.changes();
    platform_.display.present(screen_.image());
}

bool Console::ring_due_tones() {
    if (queued_tones_.empty()) return false;
    TimePoint now = platform_.timer.now();
    bool rung = false;
    while (!queued_tones_.empty() && queued_tones_.front() <= now) {
        platform_.display.ring_bell();
        queued_tones_.erase(queued_tones_.begin());
        rung = true;
    }
    return rung;
}

Wake Console::sleep_until(TimePoint deadline) {
    for (;;) {
        if (ring_due_tones()) present();  // the bell goes out with a frame
        TimePoint until = deadline;
        if (!queued_tones_.empty()) until = std::min(until, queued_tones_.front());
        Wake wake = platform_.timer.sleep_until(until);
        if (wake == Wake::Terminate) return wake;
        if (platform_.timer.now() >= deadline) return Wake::Deadline;
    }
}

}  // namespace quarre
