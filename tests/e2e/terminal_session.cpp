// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "terminal_session.h"

#include <cstdio>
#include <cstring>
#include <sstream>

// Runs a program in a pseudo-terminal and mirrors its output on an emulated screen. Everything
// read passes through pump, which appends it to output_, feeds just the new part to screen_ and
// sends the emulator's replies back. wait_until repeats pump until a condition holds; the text and
// exit waits are built on it, and resize drains through pump too. So output_ and screen_ move on
// only during a wait or a resize, not after a bare send.
extern char** environ;

namespace quarre::e2e {
namespace {

// An entry without '=' is its own name: find gives npos and substr keeps the whole of it.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Variables that describe the terminal or the locale: the session sets them.
bool is_terminal_or_locale(std::string_view name) {
    static constexpr std::string_view kControlled[] = {"TERM",     "COLORTERM", "NO_COLOR",     "LANG",
                                                       "LANGUAGE", "LINES",     "COLUMNS",      "TMUX",
                                                       "STY",      "TERMINFO",  "TERMINFO_DIRS"};
    for (std::string_view controlled : kControlled)
        if (name == controlled) return true;
    // By prefix, since an inherited LC_ALL or LC_CTYPE would outrank the LANG set here.
    return name.starts_with("LC_");
}

}  // namespace

std::vector<std::string> session_environment(const SessionOptions& options) {
    std::vector<std::string> environment;
    auto overridden = [&](std::string_view name) {
        for (const std::string& entry : options.environment)
            if (name_of(entry) == name) return true;
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name = name_of(*entry);
        // An inherited entry that the options set again is left out here, so that the program does
        // not find the old value beside the new one.
        if (!is_terminal_or_locale(name) && !overridden(name)) environment.emplace_back(*entry);
    }
    if (!options.term.empty()) environment.push_back("TERM=" + options.term);
    if (!options.locale.empty()) {
        environment.push_back("LANG=" + options.locale);
        environment.push_back("LC_ALL=" + options.locale);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    return environment;
}

std::string visible_bytes(std::string_view bytes) {
    std::string text;
    // Unsigned, because a negative char would pass the < 0x20 test and print sign-extended. The
    // bytes 1b 5b 44 0d become \e[D\x0d, and UTF-8 text comes out byte by byte, c3 a9 as \xc3\xa9.
    for (unsigned char byte : bytes) {
        if (byte == 0x1b) {
            text += "\\e";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

// The directory is settled before the process is made, as the process starts in it. own_directory_
// stays null when the caller names a directory, which is then not removed. Being declared first,
// it is destroyed last, after process_.
TerminalSession::TerminalSession(SessionOptions options) : screen_(options.size) {
    if (options.working_directory) {
        directory_ = *options.working_directory;
    } else {
        own_directory_ = std::make_unique<TempDirectory>();
        directory_ = own_directory_->path();
    }
    process_ = std::make_unique<PtyProcess>(PtyProcess::Options{
        .program = options.program,
        .arguments = options.arguments,
        .environment = session_environment(options),
        .working_directory = directory_,
        .size = options.size,
        .keep_terminal = options.keep_terminal,
        .ignored_signals = options.ignored_signals,
        .blocked_signals = options.blocked_signals,
    });
}

bool TerminalSession::pump(SteadyClock::time_point deadline) {
    const std::size_t before = output_.size();
    const bool progressed = process_->pump(output_, deadline);
    screen_.feed(std::string_view(output_).substr(before));
    // Answers to the program's queries go back as a terminal sends them.
    const std::string replies = screen_.take_replies();
    // Replies are taken from the screen in any case; those that come once the program has ended or
    // its output has closed are dropped.
    if (!replies.empty() && !process_->exit_status() && !process_->output_closed())
        process_->write_input(replies);
    return progressed;
}

void TerminalSession::send(std::string_view keys) { process_->write_input(keys); }

void TerminalSession::send_signal(int signal) { process_->send_signal(signal); }

void TerminalSession::resize(TerminalSize size) {
    // Output written for the old size is shown at the old size.
    while (pump(SteadyClock::now())) {
    }
    // No pump runs between these two calls, so no output is shown while only one side has the new
    // size.
    screen_.resize(size);
    process_->resize(size);
}

// The condition is tested before anything is read, so one that already holds succeeds even with a
// zero timeout. One deadline covers all the pumps. The last pump may have fed output before giving
// up, hence the final test; a condition can run several times and should have no side effects.
bool TerminalSession::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    while (!condition()) {
        if (process_->finished() || !pump(deadline)) return condition();
    }
    return true;
}

bool TerminalSession::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
    return wait_until([&] { return screen_.contains(utf8); }, timeout);
}

bool TerminalSession::wait_for_text_at(int row, int column, std::string_view utf8,
                                       std::chrono::milliseconds timeout) {
    const std::u32string wanted = from_utf8(utf8);
    return wait_until(
        [&] {
            // Text that would run past the right edge cannot match: 4 characters from column 78
            // end at 81, beyond 80 columns. The test also keeps substr from throwing on a column
            // outside the row. Row and column must be at least 1.
            if (column + static_cast<int>(wanted.size()) - 1 > screen_.size().columns ||
                row > screen_.size().rows)
                return false;
            return screen_.row_code_points(row).substr(static_cast<std::size_t>(column - 1), wanted.size()) ==
                   wanted;
        },
        timeout);
}

std::optional<ExitStatus> TerminalSession::wait_exit(std::chrono::milliseconds timeout) {
    // The result is not needed: after a timeout the status returned is empty unless the program's
    // end is already known.
    wait_until([&] { return process_->finished(); }, timeout);
    return process_->exit_status();
}

std::string TerminalSession::describe() const {
    std::ostringstream out;
    const CursorState cursor = screen_.cursor();
    out << "screen (" << screen_.size().rows << "x" << screen_.size().columns << "), cursor at " << cursor.row
        << "," << cursor.column << (cursor.visible ? " shown" : " hidden") << ":\n";
    out << screen_.dump();
    if (const auto& status = process_->exit_status())
        out << "program ended: " << *status << '\n';
    else
        out << "program (pid " << process_->pid() << ") still running\n";
    constexpr std::size_t kTail = 600;
    // Output of 1000 bytes is shown from byte 400; shorter output is shown whole, as the unsigned
    // subtraction would wrap.
    const std::string_view tail =
        std::string_view(output_).substr(output_.size() > kTail ? output_.size() - kTail : 0);
    out << "last output: " << visible_bytes(tail) << '\n';
    return out.str();
}

}  // namespace quarre::e2e
