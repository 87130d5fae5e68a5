// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A program run in a pseudo-terminal whose output is shown on an emulated
// terminal: the one object an end-to-end test drives. It types keys, sends
// signals, resizes the window and waits, never by sleeping, until the screen
// or the program reaches the state the test expects.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_process.h"
#include "temp_directory.h"
#include "terminal_screen.h"

namespace quarre::e2e {

// Long enough for a sanitizer build on a busy machine; a condition that holds
// is seen as soon as the output that makes it true arrives.
inline constexpr std::chrono::milliseconds kDefaultTimeout{10'000};

// Bytes that a terminal sends for the keys.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kBreak = "\x1c";  // Ctrl+\, the quit character
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlZ = "\x1a";
}  // namespace keys

struct SessionOptions {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    TerminalSize size;
    std::string term = "xterm-256color";  // empty: TERM unset
    std::string locale = "C.UTF-8";       // LANG and LC_ALL; empty: both unset
    // Further "NAME=value" entries, such as "NO_COLOR=1" or "COLORTERM=truecolor".
    // COLORTERM and NO_COLOR are otherwise unset.
    std::vector<std::string> environment;
    // The program's current directory; by default a fresh temporary one.
    std::optional<std::filesystem::path> working_directory;
    // The test keeps the terminal's open file that the program shares.
    bool keep_terminal = false;
    // Signals the program starts with ignored, and blocked, as a parent can
    // leave them (nohup, a service manager, a shell's trap '' ...).
    std::vector<int> ignored_signals{};
    std::vector<int> blocked_signals{};
};

class TerminalSession {
public:
    explicit TerminalSession(SessionOptions options);

    pid_t pid() const { return process_->pid(); }
    const std::filesystem::path& directory() const { return directory_; }
    const TerminalScreen& screen() const { return screen_; }
    // Every byte the program has written so far.
    const std::string& output() const { return output_; }

    void send(std::string_view keys);
    void send_signal(int signal);
    // Closes the terminal's master side: the terminal is gone.
    void hang_up() { process_->hang_up(); }
    // The flags of the terminal's open file that the program shares (keep_terminal).
    int shared_file_flags() const { return process_->shared_file_flags(); }
    // Resizes the window and the emulated terminal together.
    void resize(TerminalSize size);

    // Reads output until `condition` holds; false when it does not hold by
    // the timeout or when the program ended without making it hold.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = kDefaultTimeout);
    bool wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = kDefaultTimeout);
    bool wait_for_text_at(int row, int column, std::string_view utf8,
                          std::chrono::milliseconds timeout = kDefaultTimeout);
    // Waits for the program to end and its last output to arrive.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = kDefaultTimeout);
    const std::optional<ExitStatus>& exit_status() const { return process_->exit_status(); }

    // In `stty -g` form: as found before the program started, and now.
    std::string settings_before() const { return stty_form(process_->initial_settings()); }
    std::string settings_now() const { return stty_form(process_->settings()); }
    termios termios_now() const { return process_->settings(); }

    // Screen, cursor, exit status and the tail of the output: for failure messages.
    std::string describe() const;

private:
    bool pump(SteadyClock::time_point deadline);

    std::unique_ptr<TempDirectory> own_directory_;
    std::filesystem::path directory_;
    TerminalScreen screen_;
    std::string output_;
    std::unique_ptr<PtyProcess> process_;
};

// The environment for the program: the test's own, less everything that
// says what the terminal or the locale is (TERM and the terminfo search
// path, TMUX, STY, ...), plus what `options` sets.
std::vector<std::string> session_environment(const SessionOptions& options);

// Printable form of raw output: escapes shown as \e, control bytes as \xNN.
std::string visible_bytes(std::string_view bytes);

}  // namespace quarre::e2e
