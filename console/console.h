// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The console: the one 25x80 text screen with its cursor and colours, the
// pause and the beep, and the prompted line input. It knows nothing of the
// dialogue; failures are raised as RunError, the end of the run as EndOfRun.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quarre {

// The one error condition: an error number 1-255.
struct RunError {
    int number = 0;
};

// How a run ended; thrown to end it, and no step guard catches it. How the
// process then ends is the back end's business.
struct [[nodiscard]] EndOfRun {
    enum class Cause : std::uint8_t {
        Finished,    // the run's own ending, with its exit code
        BreakKey,    // the break key, or input that ended: the user chose to stop
        Terminated,  // the platform asked for the run to end at once
    };
    Cause cause = Cause::Finished;
    int exit_code = 0;  // 0 but for a Finished run that says otherwise
    int request = 0;    // Terminated: the platform's own id of that request

    static EndOfRun finished(int exit_code) { return {Cause::Finished, exit_code, 0}; }
    static EndOfRun break_key() { return {Cause::BreakKey, 0, 0}; }
    static EndOfRun terminated(int request) { return {Cause::Terminated, 0, request}; }
    friend bool operator==(const EndOfRun&, const EndOfRun&) = default;
};

inline constexpr int kErrorBadArgument = 5;
inline constexpr int kErrorNoStorage = 14;

// One cell of the text screen: a glyph and its attribute.
using ScreenCell = Cell;

// The text `make` makes; no storage left for it is error 14.
template <typename Make>
std::string text_or_storage_error(Make&& make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        throw RunError{kErrorNoStorage};
    }
}

// The cell grid and its rules: wrap after column 80, rows 1-24 scroll, row 25
// stays. Pure: no platform, no errors.
class TextScreen {
public:
    const ScreenImage& image() const { return image_; }
    int row() const { return image_.cursor_row; }
    int column() const { return image_.cursor_column; }
    std::uint8_t colours() const { return colours_; }
    // Grows with every change to the image: the same count, the same image.
    std::uint64_t changes() const { return changes_; }

    void set_colours(std::uint8_t attribute) { colours_ = attribute; }
    void move_cursor(int row, int column);
    void show_cursor(bool visible) {
        image_.cursor_visible = visible;
        ++changes_;
    }
    // Stores one glyph at the cursor and advances, wrapping after column 80.
    void put_glyph(std::uint8_t character);
    // Cursor to column 1 of the next row, scrolling on rows 24 and 25.
    void line_break();
    // One column left; from column 1 to column 80 of the row above.
    void cursor_left();
    void clear();

private:
    void scroll();
    ScreenImage image_{};
    std::uint8_t colours_ = 0x07;
    std::uint64_t changes_ = 0;
};

// Operations that a fault plan may make fail, to reach the failure paths that
// fixed arguments never reach.
enum class Operation : std::uint8_t {
    Locate,
    SetColour,
    ClearScreen,
    RepeatChar,
    PauseSeconds,
    Beep,
    AnswerStorage,
    TextStorage,  // a new text made from an answer
};

// A harness's plan of failures: the error number `operation` is to fail with
// this time, 0 for none. The program runs without one.
using FaultPlan = std::function<int(Operation)>;

class Console {
public:
    explicit Console(Platform& platform, FaultPlan faults = {})
        : platform_(platform), faults_(std::move(faults)), files_(*this) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void open_console();
    void close_console();

    void clear_screen();
    void locate(std::optional<int> row, std::optional<int> column);
    void set_colour(std::optional<int> foreground, std::optional<int> background = std::nullopt);
    void write_text(std::string_view text);
    void new_line();
    // One written line: write_text, then new_line.
    void write_line(std::string_view text);
    void spaces(std::uint8_t count);
    std::string repeat_char(int count, int code);
    void pause_seconds(double seconds);
    void beep();

    // Waits until a sounding tone (and any queued after it) has finished.
    void wait_for_tone();

    // The character rules of write_text without its fit test and break test,
    // for the prompt and the echo of typed keys.
    void put_text(std::string_view text);
    void show_cursor(bool visible) { screen_.show_cursor(visible); }
    // The break test, then the next key; ends the run on a break request.
    Key next_key();
    // Ends the run when the platform has asked for it to end at once: for work
    // that makes no wait, such as the file's lines, so that nothing is
    // committed after the request.
    void signal_test();

    // A new text made by `make`, as text_or_storage_error makes it, after
    // asking the fault plan: `storage` names what the text is for.
    template <typename Make>
    std::string allocate_text(Make&& make, Operation storage = Operation::TextStorage) {
        check_fault(storage);
        return text_or_storage_error(std::forward<Make>(make));
    }

    // The platform's file system, with the screen shown before each operation
    // that may take long (a slow disk): no wait comes first to send it.
    FileSystem& files() { return files_; }

private:
    // Raises the error the fault plan has for `operation`, if any.
    void check_fault(Operation operation);

    class ShowingFiles final : public FileSystem {
    public:
        explicit ShowingFiles(Console& console) : console_(console) {}
        Outcome<FileHandle> create_replacement(std::string_view name) override;
        FileFault write(FileHandle file, std::span<const std::uint8_t> bytes) override;
        FileFault commit(FileHandle file) override;
        void discard(FileHandle file) override;
        std::string device_name() override;

    private:
        Console& console_;
    };

    // The image, and what is pending for the display, sent now.
    void show_now();
    void break_test();
    [[noreturn]] void terminate(int request);
    void present();
    bool ring_due_tones();
    Wake sleep_until(TimePoint deadline);

    Platform& platform_;
    FaultPlan faults_;
    TextScreen screen_;
    TimePoint origin_{};                      // tick 0 of the pauses
    TimePoint tone_end_{};                    // when the last requested tone stops
    std::vector<TimePoint> queued_tones_;     // starts of tones waiting for the one before
    std::optional<std::uint64_t> presented_;  // TextScreen::changes() of the image last presented
    ShowingFiles files_;
};

// Writes the prompt and "? ", reads one edited line and makes the answer.
std::string read_answer(Console& console, std::string_view prompt);

// The answer made from a typed line: leading blanks skipped, then the text
// between double quotes or up to the first comma.
std::string make_answer(std::string_view line);

}  // namespace quarre
