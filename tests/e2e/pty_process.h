// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A program running on the slave side of a pseudo-terminal, as if started
// from a shell in a terminal window: its own session with the terminal as
// controlling terminal and standard input, output and error on it. The test
// holds the master side: it types, reads what the program writes, resizes the
// window, sends signals and collects the exit status.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_size.h"
#include "unique_fd.h"

namespace quarre::e2e {

using SteadyClock = std::chrono::steady_clock;

// How a process ended: an exit code or the signal that killed it.
struct ExitStatus {
    bool exited = false;
    int code = 0;    // when exited
    int signal = 0;  // when killed by a signal

    static ExitStatus from_wait_status(int status);
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
};
ExitStatus exited_with(int code);
ExitStatus killed_by(int signal);

// A terminal's settings in the form `stty -g` prints them, so that two
// settings compare equal exactly when `stty -g` would print the same line.
std::string stty_form(const termios& settings);

class PtyProcess {
public:
    struct Options {
        std::filesystem::path program;
        std::vector<std::string> arguments;    // after the program name
        std::vector<std::string> environment;  // complete, "NAME=value"
        std::filesystem::path working_directory;
        TerminalSize size;
        // The test keeps an open file of the terminal, the one the program
        // shares, as the shell that started it would.
        bool keep_terminal = false;
        // What the program inherits, as from a parent that set it so: these
        // signals ignored and these blocked (the rest at their defaults and
        // unblocked).
        std::vector<int> ignored_signals{};
        std::vector<int> blocked_signals{};
    };

    // Starts the program; throws std::system_error when it cannot be started.
    explicit PtyProcess(const Options& options);
    ~PtyProcess();  // kills and reaps a child that is still running
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Bytes as typed at the keyboard.
    void write_input(std::string_view bytes);
    // The window size; the kernel sends SIGWINCH to the foreground group.
    void resize(TerminalSize size);
    void send_signal(int signal);
    // The terminal's current settings (the slave's, read through the master).
    termios settings() const;
    // The file status flags (F_GETFL) of the terminal's open file that the
    // program shares; needs Options::keep_terminal.
    int shared_file_flags() const;
    // Closes the master side: the terminal is gone, as when its window closes.
    void hang_up();
    // The settings the terminal had before the program started.
    const termios& initial_settings() const { return initial_settings_; }

    // Waits until the program writes something, ends, or `deadline` passes,
    // and appends what it wrote to `output`. Returns false when the deadline
    // passed with nothing new, or when nothing more can happen.
    bool pump(std::string& output, SteadyClock::time_point deadline);

    bool output_closed() const { return !master_open_; }
    const std::optional<ExitStatus>& exit_status() const { return exit_status_; }
    // Exited and every byte it wrote has been read (the output never ends
    // while the test keeps the terminal open: then exited).
    bool finished() const { return exit_status_.has_value() && (!master_open_ || kept_terminal_); }

private:
    void read_available(std::string& output);
    void reap();

    UniqueFd master_;
    UniqueFd kept_terminal_;
    UniqueFd pidfd_;
    pid_t pid_ = -1;
    bool master_open_ = true;
    std::optional<ExitStatus> exit_status_;
    termios initial_settings_{};
};

}  // namespace quarre::e2e
