// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The machine the set-up dialogue was written for, as small interfaces: a
// 25x80 display, a keyboard with a queue, a clock, a tone and a disk.
//
// Rules kept here:
// - Nothing in this layer knows the console or the dialogue; it only shows a
//   finished screen image, hands out keys and time, and stores bytes.
// - Nothing here names an operating system: a failed file operation is a
//   FileFault, which each back end makes of its own codes; the error numbers
//   the user sees are made of it above.
// - Every wait sleeps: none spins.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarre {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One character cell: a code page 437 glyph and a PC text attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;
    friend bool operator==(Cell, Cell) = default;
};

// A PC text attribute made and taken apart.
constexpr std::uint8_t make_attribute(int foreground, int background, bool blink = false) {
    return static_cast<std::uint8_t>((foreground & 15) | ((background & 7) << 4) | (blink ? 0x80 : 0));
}
constexpr int foreground_of(std::uint8_t attribute) { return attribute & 15; }
constexpr int background_of(std::uint8_t attribute) { return (attribute >> 4) & 7; }
constexpr bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

// The PC's control codes: of keys (Enter, Backspace, Esc) and of the bytes of
// a text that act on the screen instead of showing a glyph.
inline constexpr std::uint8_t kCodeBell = 7;
inline constexpr std::uint8_t kCodeBackspace = 8;
inline constexpr std::uint8_t kCodeLineFeed = 10;
inline constexpr std::uint8_t kCodeEnter = 13;  // also the carriage return of a text
inline constexpr std::uint8_t kCodeEscape = 27;
inline constexpr std::uint8_t kCodeCursorLeft = 29;

// What the display shows: the cells, where the cursor is and whether it shows.
struct ScreenImage {
    std::array<Cell, kScreenRows * kScreenColumns> cells{};
    int cursor_row = 1;     // 1-25
    int cursor_column = 1;  // 1-80
    bool cursor_visible = false;

    Cell& at(int row, int column) {
        return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
    }
    const Cell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
    }
    friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

// A key from the keyboard queue. Characters carry their PC code: 13 is Enter,
// 8 Backspace, 27 Esc; the left arrow has no code; every other key without a
// character (function keys, Home, Delete, Alt combinations) is Kind::Other.
struct Key {
    enum class Kind : std::uint8_t { Character, Left, Other };
    Kind kind = Kind::Character;
    std::uint8_t code = 0;
    friend bool operator==(Key, Key) = default;
};

using TimePoint = std::chrono::nanoseconds;  // since an arbitrary monotonic origin

// Why a wait ended.
// clang-format 14 takes the attribute for a braced initialiser.
// clang-format off
enum class [[nodiscard]] Wake : std::uint8_t {
    Key,         // a key is here
    Deadline,    // the deadline passed
    Break,       // the break key was pressed (the request stays pending)
    EndOfInput,  // standard input ended: counts as the break key
    Terminate,   // the platform asks for the run to end now
};
// clang-format on

class Display {
public:
    virtual ~Display() = default;
    // Takes the display and the keyboard over for the run, keeping their
    // settings as found: keys come one by one, unechoed; cells are placed
    // where the image has them, the cursor hidden until an image shows it.
    virtual void open() = 0;
    // Hands over the image to show. It reaches the screen whole before the
    // program next sleeps, so that a wait never shows half a frame; a back
    // end may send it in parts, and sends what changed since the last frame.
    virtual void present(const ScreenImage& image) = 0;
    // Sends the image presented last, with the bells, now rather than at the
    // next wait: before work that may take long without one, such as a file
    // operation on a slow disk. A display that shows each image as it is
    // presented has nothing to do.
    virtual void flush() {}
    // Sounds the bell with the next frame.
    virtual void ring_bell() = 0;
    // Shows the last frame and hands the display back with the settings as
    // found (the cursor shown); the cells of the last frame stay.
    virtual void close(const ScreenImage& image) = 0;
};

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Waits for the next key until `deadline` (none: for ever). Returns
    // Wake::Key with `key` filled, or why there is none.
    virtual Wake wait_key(std::optional<TimePoint> deadline, Key& key) = 0;
    // Drops every key typed and not yet taken: the system's queue and the back end's own.
    virtual void discard_keys() = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual TimePoint now() = 0;
    // Sleeps until `deadline`; returns Wake::Deadline, or Wake::Terminate when a
    // request to end the run at once comes first.
    virtual Wake sleep_until(TimePoint deadline) = 0;
};

// The break key and the requests to end the run at once, as they arrive
// from outside the run.
class Signals {
public:
    virtual ~Signals() = default;
    // Reads and clears the break request.
    virtual bool take_break_request() = 0;
    // The platform's own id of a request to end the run at once (on POSIX the
    // signal's number), 0 while there is none. It stays once it has come.
    virtual int termination_request() = 0;
};

// An open replacement for a file: written to a temporary file beside it and
// committed by renaming over it.
struct FileHandle {
    int id = -1;
    friend bool operator==(FileHandle, FileHandle) = default;
};

// Why a file operation failed, in terms any file system can report.
// clang-format 14 takes the attribute for a braced initialiser.
// clang-format off
enum class [[nodiscard]] FileFault : std::uint8_t {
    None,
    NoMedium,          // no medium in the drive, or the device is not ready
    ReadOnlyMedium,    // the medium is write-protected
    DeviceError,       // the medium or the device failed (an I/O error)
    NoSpace,           // the medium or the user's share of it is full, or the file too large
    ShortWrite,        // a write stored nothing, and the system said no more
    AccessRefused,     // the file may not be written, or is a directory
    NotFound,          // the file or a directory on its path does not exist
    TooManyOpenFiles,  // the process or the system has no file left to open
    NoMemory,          // the system has no memory left for the operation
    OtherDevice,       // the file would have to move to another device
    Other,             // any other failure
};
// clang-format on

// A value, or why there is none. At the seam the fault is a FileFault; inside
// a back end it may be the system's own error code, until it is mapped.
// The default, FileFault::None or 0, is no fault.
template <typename T, typename Fault = FileFault>
struct [[nodiscard]] Outcome {
    T value{};
    Fault fault{};
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens a new temporary file that will replace `name` in the current
    // directory; refuses a name that may not be replaced (AccessRefused).
    virtual Outcome<FileHandle> create_replacement(std::string_view name) = 0;
    // Stores all of `bytes` or fails: a write interrupted or stored in part
    // is continued here, and one that stores nothing is a ShortWrite.
    virtual FileFault write(FileHandle file, std::span<const std::uint8_t> bytes) = 0;
    // Flushes the file to the medium, closes it and puts it in place of the
    // target, then flushes the directory. The handle is closed afterwards
    // whatever happened.
    virtual FileFault commit(FileHandle file) = 0;
    // Closes and removes the temporary file; the target stays as it was.
    virtual void discard(FileHandle file) = 0;
    // The name of the device or volume that holds the current directory.
    virtual std::string device_name() = 0;
};

// Everything the program takes from the machine.
struct Platform {
    Display& display;
    Keyboard& keyboard;
    Timer& timer;
    Signals& signals;
    FileSystem& files;
};

}  // namespace quarre
