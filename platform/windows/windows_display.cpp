// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/windows_display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/shared/size_notice.h"
#include "platform/windows/waiting.h"

namespace quarre::windows {
namespace {

// Keeps a copy of what the console shows and writes only the cells that differ from the wanted
// image. open() sets the modes and registers them for the crash path; after that present() and
// ring_bell() merely record, and flush() does the painting, followed by close() or the destructor
// to restore. Each flush reads the window rectangle first, because a moved or resized window voids
// the copy. paint() then chooses between the size notice and the image, and the cursor is placed
// last.
constexpr WORD kNoticeAttribute = 0x07;
constexpr DWORD kDroppedInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT;

SHORT coordinate(int value) { return static_cast<SHORT>(value); }

}  // namespace

// Bits not named here pass through as found. For example, 0x1F7 loses processed, line, echo and
// mouse input (0x17) to give 0x1E0, and window events (0x08) make it 0x1E8.
DWORD run_input_mode(DWORD found) { return (found & ~kDroppedInput) | ENABLE_WINDOW_INPUT; }

WindowsDisplay::WindowsDisplay(HANDLE input, HANDLE output, Look look) : output_(output), look_(look) {
    found_.input = input;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    console_ =
        output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info);
    // Only output that answered the query is recorded in found_; otherwise console_ stays false
    // and painting does nothing but clear the pending state.
    if (console_) {
        found_.output = output;
        found_.attributes = info.wAttributes;
        // A screen buffer that answered above answers these too.
        (void)GetConsoleCursorInfo(output, &found_.cursor);
        (void)GetConsoleMode(output, &found_.output_mode);
    }
}

WindowsDisplay::~WindowsDisplay() {
    if (!open_) return;
    restore_console(found_);
    forget_console_for_crash();
}

void WindowsDisplay::open() {
    DWORD mode = 0;
    // The query fails for input redirected from a file or pipe, which then keeps its mode and is
    // not marked as changed.
    if (found_.input != nullptr && GetConsoleMode(found_.input, &mode)) {
        found_.input_mode = mode;
        // Keys typed ahead stay queued: the mode changes, the queue stays.
        found_.input_mode_changed = SetConsoleMode(found_.input, run_input_mode(mode)) != 0;
    }
    // The bell is a processed BEL.
    if (console_)
        found_.output_mode_changed =
            SetConsoleMode(output_, found_.output_mode | ENABLE_PROCESSED_OUTPUT) != 0;
    // Registered after both mode changes, so that found_ already says which of them succeeded.
    register_console_for_crash(found_);
    open_ = true;
    read_window();
}

void WindowsDisplay::present(const ScreenImage& image) {
    last_ = image;
    unsent_ = true;
}

void WindowsDisplay::ring_bell() { ++bells_; }

std::optional<TimePoint> WindowsDisplay::flush(TimePoint now) {
    if (!open_ || !last_) return std::nullopt;
    // The phase and the window are both read before the test below: read_window() may clear
    // screen_known_, which the test uses. An empty hidden_ differs from either phase.
    const bool hidden = blink_hidden_at(now);
    const bool moved = read_window();
    if (unsent_ || moved || !screen_known_ || bells_ > 0 || (blinking_ && hidden_ != hidden)) {
        paint(hidden, false);
    }
    // Tested after paint(), which sets both flags for this frame. The notice has nothing that
    // blinks, so no deadline is needed for it.
    if (!blinking_ || notice_shown_) return std::nullopt;
    return next_blink_change(now);
}

void WindowsDisplay::flush() { flush(monotonic_now()); }

void WindowsDisplay::close(const ScreenImage& image) {
    if (!open_) return;
    last_ = image;
    read_window();
    // Painted with blinking cells visible, since no later frame would bring them back. The crash
    // registration goes only after the console is restored, so a crash in between is still
    // covered.
    paint(false, true);
    restore_console(found_);
    forget_console_for_crash();
    open_ = false;
}

void WindowsDisplay::forget_screen() {
    // Whatever the console shows now, the next frame paints it all, the
    // notice too.
    screen_known_ = false;
    notice_shown_ = false;
    cursor_at_.reset();
}

bool WindowsDisplay::read_window() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_ || !GetConsoleScreenBufferInfo(output_, &info)) return false;
    // srWindow is inclusive at both ends, hence the + 1: top 10 and bottom 34 are 25 rows. window_
    // starts with zero rows and columns, so the first successful read counts as a change.
    const Window window{info.srWindow.Left, info.srWindow.Top, info.srWindow.Bottom - info.srWindow.Top + 1,
                        info.srWindow.Right - info.srWindow.Left + 1};
    if (window == window_) return false;
    window_ = window;
    forget_screen();
    return true;
}

void WindowsDisplay::paint(bool hidden, bool last) {
    unsent_ = false;
    if (!console_) {
        // Without a console the bells are dropped, or the count would grow through the whole run.
        bells_ = 0;
        return;
    }
    // The console calls of a frame are best effort: a console that refuses
    // one has no other screen to be told on.
    for (; bells_ > 0; --bells_) {
        DWORD written = 0;
        (void)WriteConsoleW(output_, L"\a", 1, &written, nullptr);
    }
    const ScreenImage& image = *last_;
    // A window too small for all there is to see shows the notice; the last
    // screen is the part of the model that fits, never the notice.
    if (!last && !shared::image_fits(image, window_.rows, window_.columns)) {
        if (!notice_shown_) show_notice();
        blinking_ = false;
        return;
    }
    // The notice has overwritten the cells, so shown_ no longer describes the console and a full
    // paint must follow.
    if (notice_shown_) screen_known_ = false;
    notice_shown_ = false;
    const int rows = std::min(window_.rows, kScreenRows);
    const int columns = std::min(window_.columns, kScreenColumns);
    console_cells(image, look_, hidden && !last, wanted_);
    write_changes(rows, columns);
    hidden_ = hidden && !last;
    blinking_ = !last && any_blinking(image);
    place_cursor(image, rows, columns, last);
}

void WindowsDisplay::write_changes(int rows, int columns) {
    const COORD size{coordinate(kScreenColumns), coordinate(kScreenRows)};
    if (!screen_known_) {
        // All of it in one call.
        SMALL_RECT region{window_.left, window_.top, coordinate(window_.left + columns - 1),
                          coordinate(window_.top + rows - 1)};
        (void)WriteConsoleOutputW(output_, wanted_.data(), size, COORD{0, 0}, &region);
        // Copies the whole model even if the window shows less of it. That holds because any
        // change of window_ goes through forget_screen(), which forces a full paint before the
        // other cells can be seen.
        shown_ = wanted_;
        screen_known_ = true;
        return;
    }
    int row = 0;
    int column = 0;
    while (auto run = next_changed_run(shown_, wanted_, rows, row, column)) {
        row = run->row;
        // The search resumes after the whole run, not after its clipped end, so a run reaching
        // past the window is met once per frame.
        column = run->last + 1;
        if (run->first >= columns) continue;
        // With 60 columns, a run of 55 to 70 is cut to 55 to 59. In row 2 that copies indices 215
        // up to, but not including, 220 into shown_; the cells cut off stay marked as different.
        const int last = std::min(run->last, columns - 1);
        SMALL_RECT region{coordinate(window_.left + run->first), coordinate(window_.top + row),
                          coordinate(window_.left + last), coordinate(window_.top + row)};
        (void)WriteConsoleOutputW(output_, wanted_.data(), size,
                                  COORD{coordinate(run->first), coordinate(row)}, &region);
        const auto from = static_cast<std::size_t>(row * kScreenColumns + run->first);
        const auto to = static_cast<std::size_t>(row * kScreenColumns + last + 1);
        std::copy(wanted_.begin() + static_cast<std::ptrdiff_t>(from),
                  wanted_.begin() + static_cast<std::ptrdiff_t>(to),
                  shown_.begin() + static_cast<std::ptrdiff_t>(from));
    }
}

void WindowsDisplay::show_notice() {
    // The notice alone on the window's first row, the rest of the window blank.
    const int columns = std::max(window_.columns, 1);
    const int rows = std::max(window_.rows, 1);
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = kNoticeAttribute;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(rows * columns), blank);
    const std::string notice =
        shared::size_notice(window_.rows, window_.columns, shared::Screen::ConsoleWindow);
    // The cells are in row order, so a notice longer than one row runs on into the next, and one
    // longer than the window is cut off.
    for (std::size_t i = 0; i < notice.size() && i < cells.size(); ++i) {
        cells[i].Char.UnicodeChar = static_cast<wchar_t>(static_cast<unsigned char>(notice[i]));
    }
    SMALL_RECT region{window_.left, window_.top, coordinate(window_.left + columns - 1),
                      coordinate(window_.top + rows - 1)};
    (void)WriteConsoleOutputW(output_, cells.data(), COORD{coordinate(columns), coordinate(rows)},
                              COORD{0, 0}, &region);
    set_cursor_visible(false);
    notice_shown_ = true;
    screen_known_ = false;
}

void WindowsDisplay::place_cursor(const ScreenImage& image, int rows, int columns, bool last) {
    // The model counts rows and columns from 1, the console from 0: row 10 in a window whose top
    // is 100 becomes 109. A position outside the window is not set, since the console would scroll
    // the window to reach it.
    const bool inside = image.cursor_row <= rows && image.cursor_column <= columns;
    const COORD place{coordinate(window_.left + image.cursor_column - 1),
                      coordinate(window_.top + image.cursor_row - 1)};
    if (inside && (!cursor_at_ || cursor_at_->X != place.X || cursor_at_->Y != place.Y || last)) {
        (void)SetConsoleCursorPosition(output_, place);
        cursor_at_ = place;
    }
    // At the end the cursor is as it was found; it stands where the model has it.
    if (!last) set_cursor_visible(inside && image.cursor_visible);
}

void WindowsDisplay::set_cursor_visible(bool visible) {
    if (cursor_visible_ == visible) return;
    // Starts from the cursor as found, so that its size is kept and only the visibility changes.
    // While cursor_visible_ is empty, the first call goes through whatever it asks for.
    CONSOLE_CURSOR_INFO cursor = found_.cursor;
    cursor.bVisible = visible ? TRUE : FALSE;
    (void)SetConsoleCursorInfo(output_, &cursor);
    cursor_visible_ = visible;
}

}  // namespace quarre::windows
