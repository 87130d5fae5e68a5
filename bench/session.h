// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// One measured session: programs started through the launcher in an 80x25
// pseudo-terminal, their output shown on an emulated terminal and kept with
// the moment each piece of it arrived, and the launcher's reports.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pty_process.h"
#include "screen_shot.h"
#include "temp_directory.h"
#include "terminal_screen.h"
#include "unique_fd.h"

namespace quarre::bench {

using e2e::SteadyClock;
using Time = SteadyClock::time_point;
using Milliseconds = std::chrono::milliseconds;

// Long enough for a loaded machine; only a broken program takes it.
inline constexpr Milliseconds kPatience{10'000};

// The session went wrong: the program did not do what it is there to do.
class BenchFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Tools {
    std::filesystem::path launcher;
};

struct ExecReport {
    pid_t pid = 0;
    Time at;  // just before execve
};

struct ExitReport {
    pid_t pid = 0;
    int status = 0;                  // as wait4 gives it
    std::chrono::nanoseconds cpu{};  // user + system
    long max_resident_kb = 0;        // wait4's, with what the child had from the launcher before its exec
    long page_faults = 0;            // minor and major
    long peak_kb = -1;               // with Options::peak: the program's own high-water mark; -1 unknown
};

// CPU time a running process has used so far.
struct CpuUse {
    std::chrono::nanoseconds stat{};    // utime + stime of /proc/PID/stat, in clock ticks
    std::chrono::nanoseconds on_cpu{};  // /proc/PID/schedstat, exact; 0 where the kernel has none
};
CpuUse cpu_use(pid_t pid);

// The CPU used so far by each process of the session `session` but `except`
// (a program under wine is the wine process, its console host and whatever
// they start, all in the terminal's session).
std::map<pid_t, CpuUse> session_cpu_use(pid_t session, pid_t except);
// What the processes of `after` used since `before`: the whole of those that
// were not there before.
CpuUse used_since(const std::map<pid_t, CpuUse>& before, const std::map<pid_t, CpuUse>& after);

// The wineserver of the wine prefix `prefix`, found by its working
// directory, which is named for the prefix's device and inode.
std::optional<pid_t> wineserver_of(const std::filesystem::path& prefix);

// The write() calls (writev, pwrite...) a running process has made so far,
// from /proc/PID/io: a frame is one write, so this counts frames without
// tracing the program or loading anything into it.
std::uint64_t write_calls(pid_t pid);
// The bytes a running process has read so far (rchar of /proc/PID/io).
std::uint64_t bytes_read(pid_t pid);

class Session {
public:
    struct Options {
        std::vector<std::vector<std::string>> programs;  // each: the program, then its arguments
        // The first program is traced until its first write to standard
        // output, to count its system calls (see calls()); its times then
        // mean nothing.
        bool count_calls = false;
        // The terminal's quit character off before the programs start.
        bool quit_char_off = false;
        // Each program's own peak resident memory, read as it ends (see
        // ExitReport::peak_kb): the programs are traced for their end.
        bool peak = false;
    };

    Session(const Tools& tools, const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const e2e::TerminalScreen& screen() const { return screen_; }
    std::size_t output_size() const { return output_.size(); }

    // Sends the bytes as typed; returns the moment just before.
    Time type(std::string_view bytes);
    // Pastes `bytes` while the program's output is read all the while, then
    // reads on until the program `reader` has read them all and nothing
    // arrives for `quiet`.
    struct Pasted {
        Time start;
        Time read;  // when `reader` had read the whole paste
        Time last;  // the arrival of the last output, or the start
    };
    Pasted paste(std::string_view bytes, pid_t reader, Milliseconds quiet);

    // Reads output until `condition` holds; returns when the output that made
    // it hold arrived. Throws BenchFailure, naming `what`, when it does not.
    Time wait_for(const std::function<bool(const e2e::TerminalScreen&)>& condition, std::string_view what,
                  Milliseconds timeout = kPatience);
    // Reads until nothing arrives for `quiet`; returns the arrival of the
    // last output read, if any.
    std::optional<Time> settle(Milliseconds quiet);
    // Reads whatever comes for `length`.
    void idle(std::chrono::nanoseconds length);

    // The first moment the terminal showed `screen`, and the bytes it had been
    // sent by then: the output is replayed piece by piece as it arrived.
    struct Shown {
        Time at;
        std::size_t bytes = 0;
    };
    std::optional<Shown> first_shown(const ScreenShot& screen) const;

    // The first program's exec; waits for the launcher's report.
    ExecReport first_exec();
    // The system calls of a program from its execve to its first write to
    // standard output, both counted, and of them the sigaction calls and the
    // signals these named.
    struct Calls {
        long all = 0;
        long sigactions = 0;
        long signals = 0;
    };
    // With Options::count_calls: the first program's system calls from its
    // execve to its first write to standard output; waits for the report.
    // Nothing when the program could not be traced or never wrote.
    std::optional<Calls> calls();
    // The launcher: the leader of the terminal's session.
    pid_t leader() const;
    // Whether the terminal is out of canonical mode: taken raw by the
    // program (wine does so a while after its console starts).
    bool terminal_raw() const;
    // The program that runs now: the last one started.
    pid_t running_pid();
    // Waits for the launcher to end; the report of every program it ran.
    std::vector<ExitReport> wait_exit(Milliseconds timeout = kPatience);

    // The screen and the last output: for failure messages.
    std::string describe() const;

private:
    struct Arrival {
        Time at;
        std::size_t end = 0;  // output size after it
    };
    bool pump(Time deadline);
    // Takes in the launcher's report lines; waits up to `timeout` for more.
    void read_reports(Milliseconds timeout);

    e2e::TempDirectory directory_;  // the programs' current directory
    e2e::TempDirectory scratch_;    // the benchmark's own files
    e2e::TerminalScreen screen_;
    std::string output_;
    std::vector<Arrival> arrivals_;
    e2e::UniqueFd reports_;
    std::string report_text_;
    bool reports_ended_ = false;
    std::vector<ExecReport> execs_;
    std::optional<Calls> calls_;
    bool calls_reported_ = false;
    std::vector<ExitReport> exits_;
    std::unique_ptr<e2e::PtyProcess> process_;
};

}  // namespace quarre::bench
