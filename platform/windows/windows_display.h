// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The display on a Windows console: the model's 25x80 cells written with the
// console API into the top-left 80x25 of the visible window, the cursor with
// the console's own, blinking cells shown and hidden in turn while the
// program waits. The console's modes, cursor and attributes are handed back
// as found; what the model shows stays.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/platform.h"
#include "platform/windows/console_cells.h"
#include "platform/windows/crash_cleanup.h"

namespace quarre::windows {

// The input mode of the run: no line editing, no echo, Ctrl+C not processed
// (it is a key), no VT input or mouse; window size events on.
[[nodiscard]] DWORD run_input_mode(DWORD found);

class WindowsDisplay final : public Display {
public:
    // `input` and `output` are the console's handles; output that is no
    // console screen buffer shows nothing.
    WindowsDisplay(HANDLE input, HANDLE output, Look look);
    // Hands the console back if close() was never reached.
    ~WindowsDisplay() override;
    WindowsDisplay(const WindowsDisplay&) = delete;
    WindowsDisplay& operator=(const WindowsDisplay&) = delete;

    void open() override;
    // Keeps `image` for the frame that flush() sends, so that keys taken one
    // after another without waiting cost one frame.
    void present(const ScreenImage& image) override;
    void ring_bell() override;
    void close(const ScreenImage& image) override;

    // Sends the frame due at `now`: what changed in the image last presented,
    // the bells, the blink phase of `now`, the whole after the window moved or
    // changed size. Returns when the blink phase changes next, none when
    // nothing blinks. A frame is a WriteConsoleOutputW call for each run of
    // changed cells (one for the whole window when it is painted anew), all
    // made before the wait. Run by every wait before it sleeps.
    std::optional<TimePoint> flush(TimePoint now);
    // The frame due now, before a file operation; the next wait looks after the blink.
    void flush() override;
    // The console's buffer changed size: the next frame repaints it all.
    void buffer_resized() { forget_screen(); }

private:
    struct Window {
        SHORT left = 0;
        SHORT top = 0;
        int rows = 0;
        int columns = 0;
        friend bool operator==(Window, Window) = default;
    };
    void forget_screen();
    bool read_window();
    void paint(bool hidden, bool last);
    void write_changes(int rows, int columns);
    void show_notice();
    void place_cursor(const ScreenImage& image, int rows, int columns, bool last);
    void set_cursor_visible(bool visible);

    HANDLE output_;
    Look look_;
    bool console_ = false;  // `output_` is a console screen buffer
    bool open_ = false;
    ConsoleState found_;

    Window window_{};
    std::optional<ScreenImage> last_;
    bool unsent_ = false;
    int bells_ = 0;
    std::optional<bool> hidden_;  // the blink phase the console shows
    bool blinking_ = false;       // a visible cell of the image blinks
    ConsoleCells shown_{};        // what the console shows, once screen_known_
    ConsoleCells wanted_{};
    bool screen_known_ = false;
    bool notice_shown_ = false;
    std::optional<COORD> cursor_at_;
    std::optional<bool> cursor_visible_;
};

}  // namespace quarre::windows
