// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "terminal_session.h"

namespace quarre::bench {
namespace {

// Runs programs through the launcher in a pseudo-terminal and measures them, from the terminal
// side and from /proc. The session's output passes through pump(), which appends it to one buffer,
// stamps its arrival, feeds the emulated screen and sends the emulator's replies back; waiting,
// pasting and idling are loops around it. The launcher's reports come over a separate pipe, parsed
// by read_reports() into the exec, exit and call records that the accessors wait for. Arrival
// times together with the kept output let first_shown() replay the session later. The free
// functions sample CPU time and I/O counters of running processes.
constexpr e2e::TerminalSize kTerminal{25, 80};
// How often a paste's reader is asked how far it has read.
constexpr std::chrono::microseconds kReadPoll{50};
// libvterm decodes a run of plain text into an array on its stack: a peer's
// echo of a long paste, read in one go on a busy machine, overflowed it. The
// emulator is fed in pieces of this many bytes; it keeps a sequence cut
// between two pieces, as between two reads.
constexpr std::size_t kFeedPiece = 16 * 1024;

// The last piece is shorter, since substr stops at the end of the view: 40,000 bytes go in as
// 16,384, 16,384 and 7,232. Empty input feeds nothing.
void feed_in_pieces(e2e::TerminalScreen& screen, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kFeedPiece) screen.feed(bytes.substr(at, kFeedPiece));
}

// Reads errno itself, so it has to be called straight after the failing call, before anything else
// can change the value.
[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Multiplies before dividing, so that the integer division does not lose the fraction of a second:
// at 100 ticks a second, 7 ticks give 70,000,000 ns, where dividing first would give 0.
std::chrono::nanoseconds ticks_to_time(long long ticks) {
    static const long per_second = sysconf(_SC_CLK_TCK);
    return std::chrono::nanoseconds(ticks * 1'000'000'000LL / per_second);
}

// Takes the count as measured from the epoch of SteadyClock. The launcher has to stamp its reports
// with the same clock, or its times cannot be compared with the arrival times taken here.
Time time_from_nanoseconds(long long nanoseconds) {
    return Time(std::chrono::duration_cast<Time::duration>(std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace

// Throws BenchFailure when the stat file cannot be read, while an absent schedstat only leaves
// on_cpu at zero. The stat line is cut after its last ')', because the name may hold that
// character too: in "12 (a) b) S 1" the fields start at "S".
CpuUse cpu_use(pid_t pid) {
    CpuUse use;
    const std::string directory = "/proc/" + std::to_string(pid);
    std::ifstream stat(directory + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        throw BenchFailure("cannot read " + directory + "/stat: the program has ended");
    // The name in parentheses may hold blanks; the fields after it do not.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stoll(field);
        if (number == 15) stime = std::stoll(field);
    }
    use.stat = ticks_to_time(utime + stime);
    std::ifstream schedstat(directory + "/schedstat");
    long long on_cpu = 0;
    if (schedstat >> on_cpu) use.on_cpu = std::chrono::nanoseconds(on_cpu);
    return use;
}

// Walks /proc and keeps the processes whose session field matches. Processes come and go during
// the walk, so one that vanishes is left out instead of failing the measurement.
std::map<pid_t, CpuUse> session_cpu_use(pid_t session, pid_t except) {
    std::map<pid_t, CpuUse> uses;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc) throw_errno("opendir /proc");
    while (const dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Passes over entries that are not processes: for "self" strtol stops at the first letter,
        // so `end` does not reach the terminating zero.
        if (*end != '\0' || pid <= 0 || pid == except) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // ended meanwhile
        // After the name: state, ppid, pgrp, session.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long parent = 0;
        long group = 0;
        long its_session = 0;
        if (!(fields >> state >> parent >> group >> its_session) || its_session != session) continue;
        try {
            // The right side of the assignment is evaluated first, so when cpu_use throws, no zero
            // entry is left in the map for the ended process.
            uses[static_cast<pid_t>(pid)] = cpu_use(static_cast<pid_t>(pid));
        } catch (const BenchFailure&) {
            // ended meanwhile
        }
    }
    return uses;
}

// Walks `after` only, so a process that ended in between adds nothing. With 10 at 50 ms before,
// then 10 at 80 ms and a new 11 at 20 ms, the result is 30 + 20 = 50 ms.
CpuUse used_since(const std::map<pid_t, CpuUse>& before, const std::map<pid_t, CpuUse>& after) {
    CpuUse used;
    for (const auto& [pid, use] : after) {
        const auto earlier = before.find(pid);
        used.stat += use.stat - (earlier != before.end() ? earlier->second.stat : std::chrono::nanoseconds{});
        used.on_cpu +=
            use.on_cpu - (earlier != before.end() ? earlier->second.on_cpu : std::chrono::nanoseconds{});
    }
    return used;
}

std::optional<pid_t> wineserver_of(const std::filesystem::path& prefix) {
    struct stat found {};
    // stat follows symbolic links, so a prefix given through a link yields the device and inode of
    // the real directory.
    if (stat(prefix.c_str(), &found) < 0) return std::nullopt;
    char name[64];
    // Both numbers are in hexadecimal without leading zeros, as the name is compared whole: device
    // 0x801 and inode 0x2a give "server-801-2a". Two 64-bit numbers take at most 32 digits, which
    // fits the buffer.
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(found.st_dev),
                  static_cast<unsigned long long>(found.st_ino));
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc) return std::nullopt;
    while (const dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        const std::string directory = "/proc/" + std::string(entry->d_name);
        std::ifstream comm(directory + "/comm");
        std::string command;
        if (!std::getline(comm, command) || !command.starts_with("wineserver")) continue;
        std::error_code error;
        // The error code form does not throw: a process that has ended, or whose link may not be
        // read, is passed over and the search goes on.
        const std::filesystem::path cwd = std::filesystem::read_symlink(directory + "/cwd", error);
        if (!error && cwd.filename() == name) return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

namespace {

// The file holds pairs of a name and a value. The name is read up to the blank and so keeps its
// colon, which is why the callers pass "syscw:" and "rchar:" with it.
std::uint64_t io_figure(pid_t pid, std::string_view figure) {
    const std::string path = "/proc/" + std::to_string(pid) + "/io";
    std::ifstream io(path);
    for (std::string name; io >> name;) {
        std::uint64_t value = 0;
        io >> value;
        if (name == figure) return value;
    }
    throw BenchFailure("cannot read " + path + ": the program has ended");
}

}  // namespace

std::uint64_t write_calls(pid_t pid) { return io_figure(pid, "syscw:"); }

std::uint64_t bytes_read(pid_t pid) { return io_figure(pid, "rchar:"); }

// Creates both pipe ends close-on-exec, then clears the flag on the write end and passes its
// number as the launcher's first argument. This process's own copy of the write end closes when
// the constructor returns; while it stayed open, read_reports() could never see the end of the
// pipe.
Session::Session(const Tools& tools, const Options& options) : screen_(kTerminal) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0) throw_errno("pipe2");
    reports_ = e2e::UniqueFd(report[0]);
    e2e::UniqueFd report_write(report[1]);
    // Only the launcher, started next, inherits it.
    if (fcntl(report_write.get(), F_SETFD, 0) < 0) throw_errno("fcntl");

    std::vector<std::string> arguments{std::to_string(report_write.get())};
    if (options.quit_char_off) arguments.emplace_back("--no-quit-char");
    if (options.count_calls) arguments.emplace_back("--count-calls");
    if (options.peak) arguments.emplace_back("--peak");
    for (const std::vector<std::string>& program : options.programs) {
        // The first program is recognised by its address, so that the separator stands only
        // between programs: {a, x} and {b} become "a x --then b".
        if (&program != &options.programs.front()) arguments.emplace_back("--then");
        arguments.insert(arguments.end(), program.begin(), program.end());
    }

    process_ = std::make_unique<e2e::PtyProcess>(e2e::PtyProcess::Options{
        .program = tools.launcher,
        .arguments = arguments,
        .environment = e2e::session_environment(e2e::SessionOptions{}),
        .working_directory = directory_.path(),
        .size = kTerminal,
    });
}

// Members are destroyed in reverse order of declaration, so process_, declared last, goes before
// the report pipe, the screen and the working directory it was given.
Session::~Session() = default;

// Returns what the process's pump reports, which can be true without new output; callers that need
// output look at arrivals_. The arrival is stamped before the emulator is fed, so the cost of
// emulation does not count in the measured time.
bool Session::pump(Time deadline) {
    const std::size_t before = output_.size();
    const bool progressed = process_->pump(output_, deadline);
    if (output_.size() == before) return progressed;
    arrivals_.push_back(Arrival{SteadyClock::now(), output_.size()});
    feed_in_pieces(screen_, std::string_view(output_).substr(before));
    // Answers to the program's queries go back as a terminal sends them.
    const std::string replies = screen_.take_replies();
    // A program may send a query and end at once; its reply then has nowhere to go and is dropped.
    if (!replies.empty() && !process_->exit_status() && !process_->output_closed())
        process_->write_input(replies);
    return progressed;
}

// The clock is read before the write, since the program may already be answering by the time the
// write returns.
Time Session::type(std::string_view bytes) {
    const Time now = SteadyClock::now();
    process_->write_input(bytes);
    return now;
}

// A second thread writes while this one pumps the output. Then the reader's byte counter tells
// when the paste has been taken in, and settle() collects the output that follows.
Session::Pasted Session::paste(std::string_view bytes, pid_t reader, Milliseconds quiet) {
    // The program answers while it reads; its output is read meanwhile, so
    // that neither side waits for the other.
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    // The target is taken before the writing starts: a reader at 5,000 bytes that gets a paste of
    // 2,000 is awaited at 7,000. The counter covers the process's other reads as well, so these
    // would count towards the target.
    const std::uint64_t all_read = bytes_read(reader) + bytes.size();
    const Time start = SteadyClock::now();
    std::thread writer([&] {
        try {
            process_->write_input(bytes);
        } catch (...) {
            failure = std::current_exception();
        }
        // Set after a failure too, so that the loop below ends either way.
        done = true;
    });
    while (!done && !process_->finished()) pump(SteadyClock::now() + Milliseconds(2));
    // Joining comes before `failure` is looked at: it makes the writer's store visible here, and
    // the exception is rethrown on the calling thread.
    writer.join();
    if (failure) std::rethrow_exception(failure);
    // The end of the paste is still in the terminal's buffers: looked for
    // often, while the output is read, until the program has taken it all.
    const Time deadline = SteadyClock::now() + kPatience;
    // The time is taken just before each look at the counter, so the result is coarse by about one
    // kReadPoll plus the time spent pumping.
    Time read = SteadyClock::now();
    while (bytes_read(reader) < all_read) {
        if (read >= deadline) throw BenchFailure("the program did not read the whole paste\n" + describe());
        pump(read);
        std::this_thread::sleep_for(kReadPoll);
        read = SteadyClock::now();
    }
    settle(quiet);
    // Taken from arrivals_ and not from settle(), which knows only the output that came during its
    // own call; the last answer may have arrived while the paste was still being read. Arrivals
    // before the start do not count.
    const Time last = !arrivals_.empty() && arrivals_.back().at > start ? arrivals_.back().at : start;
    return {start, read, last};
}

// The condition is tested before anything is read, so one that already holds returns at once, with
// the time of the latest arrival, or the present when nothing has arrived yet.
Time Session::wait_for(const std::function<bool(const e2e::TerminalScreen&)>& condition,
                       std::string_view what, Milliseconds timeout) {
    const Time deadline = SteadyClock::now() + timeout;
    while (!condition(screen_)) {
        if (process_->finished())
            throw BenchFailure("the program ended before " + std::string(what) + "\n" + describe());
        // The timeout counts only when a pump made no progress, so output that arrives right at
        // the deadline still gets its test of the condition.
        if (!pump(deadline) && SteadyClock::now() >= deadline)
            throw BenchFailure("no " + std::string(what) + " within " + std::to_string(timeout.count()) +
                               " ms\n" + describe());
    }
    return arrivals_.empty() ? SteadyClock::now() : arrivals_.back().at;
}

// The quiet period starts anew after each pump that made progress, so there is no limit on the
// whole: with 50 ms of quiet, output every 40 ms keeps it reading.
std::optional<Time> Session::settle(Milliseconds quiet) {
    std::optional<Time> last;
    for (;;) {
        const std::size_t before = arrivals_.size();
        if (!pump(SteadyClock::now() + quiet)) break;
        // A pump can make progress without output, which must not pass for an arrival.
        if (arrivals_.size() > before) last = arrivals_.back().at;
    }
    return last;
}

// One deadline serves for the whole loop, so output that arrives does not lengthen the wait,
// unlike in settle().
void Session::idle(std::chrono::nanoseconds length) {
    const Time deadline = SteadyClock::now() + length;
    while (pump(deadline)) {
    }
}

// Compares the screen after each arrival, not within one: a screen drawn and overwritten inside a
// single piece is not found, and the result is then empty. Arrival ends are totals, so with ends
// of 100 and 250 the second piece is bytes 100 to 249.
std::optional<Session::Shown> Session::first_shown(const ScreenShot& screen) const {
    e2e::TerminalScreen replay(screen.size);
    std::size_t fed = 0;
    for (const Arrival& arrival : arrivals_) {
        feed_in_pieces(replay, std::string_view(output_).substr(fed, arrival.end - fed));
        fed = arrival.end;
        if (same_screen(take_shot(replay), screen)) return Shown{arrival.at, arrival.end};
    }
    return std::nullopt;
}

// Does at most one read per call and returns quietly on a timeout or an interrupting signal, so
// callers loop on the state they wait for. A line cut between two reads stays in report_text_
// until its newline comes.
void Session::read_reports(Milliseconds timeout) {
    if (reports_ended_) return;
    pollfd readable{.fd = reports_.get(), .events = POLLIN, .revents = 0};
    const int ready = poll(&readable, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) throw_errno("poll");
    if (ready <= 0) return;
    char buffer[512];
    const ssize_t got = read(reports_.get(), buffer, sizeof buffer);
    if (got < 0 && errno != EINTR) throw_errno("read reports");
    // A read of zero bytes means that no write end is open any more, so no further report can
    // come.
    if (got == 0) reports_ended_ = true;
    if (got > 0) report_text_.append(buffer, static_cast<std::size_t>(got));

    for (std::size_t end; (end = report_text_.find('\n')) != std::string::npos;) {
        std::istringstream line(report_text_.substr(0, end));
        report_text_.erase(0, end + 1);
        std::string kind;
        line >> kind;
        if (kind == "exec") {
            ExecReport exec;
            long long at = 0;
            line >> exec.pid >> at;
            exec.at = time_from_nanoseconds(at);
            execs_.push_back(exec);
        } else if (kind == "exit") {
            ExitReport exit;
            long long user = 0;
            long long system = 0;
            line >> exit.pid >> exit.status >> user >> system >> exit.max_resident_kb >> exit.page_faults >>
                exit.peak_kb;
            exit.cpu = std::chrono::nanoseconds(user + system);
            exits_.push_back(exit);
        } else if (kind == "calls") {
            pid_t pid = 0;
            // A count that is missing or not positive leaves calls_ empty. The report is marked as
            // received all the same, so calls() stops waiting for it.
            Calls calls{.all = -1};
            line >> pid >> calls.all >> calls.sigactions >> calls.signals;
            if (calls.all > 0) calls_ = calls;
            calls_reported_ = true;
        } else if (kind == "fail") {
            int error = 0;
            line >> error;
            // Thrown from whichever method happens to be reading the reports when the line comes
            // in.
            throw BenchFailure(std::string("the launcher cannot start the program: ") + std::strerror(error));
        }
    }
}

// Waits in steps of 100 ms, so that the end of the pipe and the deadline are looked at between
// reads. The terminal is not pumped meanwhile.
ExecReport Session::first_exec() {
    const Time deadline = SteadyClock::now() + kPatience;
    while (execs_.empty()) {
        if (reports_ended_ || SteadyClock::now() >= deadline)
            throw BenchFailure("the launcher reported no exec\n" + describe());
        read_reports(Milliseconds(100));
    }
    return execs_.front();
}

// Running out of time does not throw here: the caller gets an empty result, the same as for a
// program that could not be traced.
std::optional<Session::Calls> Session::calls() {
    const Time deadline = SteadyClock::now() + kPatience;
    while (!calls_reported_ && !reports_ended_ && SteadyClock::now() < deadline)
        read_reports(Milliseconds(100));
    return calls_;
}

pid_t Session::leader() const { return process_->pid(); }

bool Session::terminal_raw() const { return (process_->settings().c_lflag & ICANON) == 0; }

// A timeout of zero takes in a report that is already waiting, such as the exec of a following
// program, without delaying the caller. Only when no exec has been reported does it wait, through
// first_exec().
pid_t Session::running_pid() {
    read_reports(Milliseconds(0));
    if (execs_.empty()) return first_exec().pid;
    return execs_.back().pid;
}

// One deadline covers both stages. The terminal is pumped first, since a program blocked on
// writing to a full terminal could not end; then the pipe is read to its end, because only then
// are the exit reports complete.
std::vector<ExitReport> Session::wait_exit(Milliseconds timeout) {
    const Time deadline = SteadyClock::now() + timeout;
    while (!process_->finished()) {
        if (!pump(deadline) && SteadyClock::now() >= deadline)
            throw BenchFailure("the program did not end within " + std::to_string(timeout.count()) + " ms\n" +
                               describe());
    }
    while (!reports_ended_) {
        if (SteadyClock::now() >= deadline) throw BenchFailure("the launcher's report did not end");
        read_reports(Milliseconds(100));
    }
    return exits_;
}

std::string Session::describe() const {
    std::ostringstream out;
    const e2e::CursorState cursor = screen_.cursor();
    out << "screen, cursor at " << cursor.row << "," << cursor.column
        << (cursor.visible ? " shown" : " hidden") << ":\n"
        << screen_.dump();
    if (const auto& status = process_->exit_status()) out << "launcher ended: " << *status << '\n';
    constexpr std::size_t kTail = 400;
    // Output shorter than the tail is taken whole, as the unsigned subtraction would wrap around;
    // of 1,000 bytes, those from 600 on are shown.
    const std::string_view tail =
        std::string_view(output_).substr(output_.size() > kTail ? output_.size() - kTail : 0);
    out << "last output: " << e2e::visible_bytes(tail) << '\n';
    return out.str();
}

}  // namespace quarre::bench
