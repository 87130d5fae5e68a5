// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-bench-launch: starts the programs a benchmark measures, one after the
// other, and reports on a pipe the moment just before each exec and what each
// cost as wait4 tells it.
//
//   quarre-bench-launch REPORT_FD [--no-quit-char] [--count-calls] [--peak]
//                       PROGRAM [ARG...] [--then PROGRAM [ARG...]]...
//
// Lines written to REPORT_FD, each in one write (shorter than PIPE_BUF, so a
// reader never sees half of one):
//   exec PID NS                      CLOCK_MONOTONIC just before execve
//   calls PID N SIGACTIONS SIGNALS   with --count-calls: the system calls of the
//                                    first program from its execve to its first
//                                    write to standard output, both counted; of
//                                    them the sigaction calls, and how many
//                                    signals those named
//   exit PID STATUS UTIME_NS STIME_NS MAXRSS_KB FAULTS PEAK_KB
//                                    PEAK_KB: with --peak, the program's own
//                                    high-water mark (VmHWM) as it ends; -1
//                                    without. wait4's MAXRSS_KB also holds the
//                                    pages the child had from the launcher
//                                    before its exec.
//   fail ERRNO                       the program could not be started
// The launcher ends with the last program's exit code, or 128 + its signal.
// Each program gets /dev/null as descriptor 3, where the peers are told to put
// their answers so that they do not land on the terminal. The calls are counted
// by tracing the program (ptrace) until that write, then it runs untraced; a
// session that counts them is not one whose times are taken.
// With --peak every program but a counted one is traced (ptrace, seized before
// its exec) for one stop only: as it ends, when /proc/PID/status still has its
// memory. Signals sent to it pass through the launcher on their way.
// --no-quit-char switches the terminal's quit character off before anything
// starts: wine leaves the terminal's signals on, so the break key would be
// SIGQUIT to wine rather than a key for the console, as on Windows.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kThen = "--then";
constexpr std::string_view kCountCalls = "--count-calls";
constexpr std::string_view kNoQuitChar = "--no-quit-char";
constexpr std::string_view kPeak = "--peak";

enum class Tracing {
    None,
    Calls,  // from the exec to the first write to standard output
    Peak,   // the end only
};
constexpr int kSinkFd = 3;

std::int64_t nanoseconds(const timeval& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 +
           static_cast<std::int64_t>(time.tv_usec) * 1000;
}

void report(int fd, const char* line, int length) {
    if (length <= 0) return;
    while (write(fd, line, static_cast<std::size_t>(length)) < 0 && errno == EINTR) {
    }
}

// Runs in the child between fork and exec: async-signal-safe calls only. The
// clock is read last and stored in memory shared with the launcher, so that
// nothing but execve itself follows it.
// exec_time[1] tells the launcher whether the program is traced for its
// calls: where tracing is not allowed it runs untraced and its calls go
// uncounted. For its peak it stops itself, to be seized by the launcher.
[[noreturn]] void become(char* const* argv, std::int64_t* exec_time, int failure_fd, Tracing tracing) {
    exec_time[1] = tracing == Tracing::Calls && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 1 : 0;
    if (tracing == Tracing::Peak) raise(SIGSTOP);
    int sink = open("/dev/null", O_WRONLY);
    if (sink >= 0 && sink != kSinkFd) {
        dup2(sink, kSinkFd);
        close(sink);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    *exec_time = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    execvp(argv[0], argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(failure_fd, &error, sizeof error);
    _exit(127);
}

bool writes_standard_output(const user_regs_struct& registers) {
    const auto call = static_cast<long>(registers.orig_rax);
    return (call == SYS_write || call == SYS_writev || call == SYS_pwrite64 || call == SYS_pwritev) &&
           registers.rdi == STDOUT_FILENO;
}

struct Calls {
    long all = -1;  // -1: the program never wrote
    long sigactions = 0;
    long signals = 0;  // the signals the sigaction calls named, each once
};

// Follows the traced program, stopped just after its execve, from system call
// to system call until it writes to standard output, then lets it go. Counts
// the calls, execve and that write included.
Calls count_calls(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return {};
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    long calls = 1;  // the execve
    Calls counted;
    std::bitset<NSIG> named;
    bool entering = true;
    int pass_on = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_on))) < 0) {
            ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            return {};
        }
        pass_on = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return {};
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass_on = WSTOPSIG(status);  // a signal for the program: delivered as it was sent
            continue;
        }
        if (entering) {
            ++calls;
            user_regs_struct registers{};
            const bool read = ptrace(PTRACE_GETREGS, pid, nullptr, &registers) == 0;
            if (!read || writes_standard_output(registers)) {
                ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                if (!read) return {};
                counted.all = calls;
                counted.signals = static_cast<long>(named.count());
                return counted;
            }
            if (static_cast<long>(registers.orig_rax) == SYS_rt_sigaction) {
                ++counted.sigactions;
                if (registers.rdi < named.size()) named.set(registers.rdi);
            }
        }
        entering = !entering;
    }
}

// The child stopped before its exec: seized for its end only, and let go on.
// False when it cannot be traced; it then goes on untraced.
bool seize_for_end(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return false;
    const bool seized = ptrace(PTRACE_SEIZE, pid, nullptr,
                               reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) == 0;
    kill(pid, SIGCONT);
    if (!seized) return false;
    // Traced, the SIGCONT stops it once more on its way in: swallowed there.
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        const bool continued = WSTOPSIG(status) == SIGCONT && (status >> 16) == 0;
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        if (continued) break;
    }
    return true;
}

// The VmHWM of /proc/PID/status in KiB, -1 when it cannot be read.
long high_water_mark(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[4096];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* line = std::strstr(text, "\nVmHWM:");
    return line != nullptr ? std::strtol(line + std::strlen("\nVmHWM:"), nullptr, 10) : -1;
}

// Waits for a program seized for its end, passing on what stops it on the
// way; its peak is read at the stop as it ends.
pid_t wait_traced(pid_t pid, int& status, rusage& usage, long& peak) {
    for (;;) {
        pid_t waited;
        do {
            waited = wait4(pid, &status, 0, &usage);
        } while (waited < 0 && errno == EINTR);
        if (waited < 0 || !WIFSTOPPED(status)) return waited;
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXIT) {
            peak = high_water_mark(pid);
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        } else if (event == PTRACE_EVENT_STOP) {
            ptrace(PTRACE_LISTEN, pid, nullptr, nullptr);  // a stop of its own: it stays stopped
        } else {
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
        }
    }
}

// Starts one program and waits for it; returns its wait status, or -1 when it
// could not be started.
int run(char* const* argv, int report_fd, std::int64_t* exec_time, Tracing tracing) {
    int failure[2];
    if (pipe2(failure, O_CLOEXEC) < 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) become(argv, exec_time, failure[1], tracing);
    close(failure[1]);
    const bool traced_to_end = tracing == Tracing::Peak && seize_for_end(pid);
    int error = 0;
    ssize_t got;
    do {
        got = read(failure[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(failure[0]);

    char line[160];
    if (got > 0) {
        report(report_fd, line, std::snprintf(line, sizeof line, "fail %d\n", error));
        waitpid(pid, nullptr, 0);
        return -1;
    }
    // The pipe closed on exec: the time is in place.
    report(report_fd, line,
           std::snprintf(line, sizeof line, "exec %d %lld\n", static_cast<int>(pid),
                         static_cast<long long>(*exec_time)));
    if (tracing == Tracing::Calls) {
        const Calls calls = exec_time[1] != 0 ? count_calls(pid) : Calls{};
        report(report_fd, line,
               std::snprintf(line, sizeof line, "calls %d %ld %ld %ld\n", static_cast<int>(pid), calls.all,
                             calls.sigactions, calls.signals));
    }
    int status = 0;
    rusage usage{};
    long peak = -1;
    pid_t waited;
    if (traced_to_end) {
        waited = wait_traced(pid, status, usage, peak);
    } else {
        do {
            waited = wait4(pid, &status, 0, &usage);
        } while (waited < 0 && errno == EINTR);
    }
    if (waited < 0) return -1;
    report(report_fd, line,
           std::snprintf(line, sizeof line, "exit %d %d %lld %lld %ld %ld %ld\n", static_cast<int>(pid),
                         status, static_cast<long long>(nanoseconds(usage.ru_utime)),
                         static_cast<long long>(nanoseconds(usage.ru_stime)), usage.ru_maxrss,
                         usage.ru_minflt + usage.ru_majflt, peak));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s REPORT_FD [--no-quit-char] [--count-calls] [--peak] PROGRAM [ARG...] "
                     "[--then PROGRAM [ARG...]]...\n",
                     argv[0]);
        return 2;
    }
    const int report_fd = std::atoi(argv[1]);
    if (fcntl(report_fd, F_SETFD, FD_CLOEXEC) < 0) {
        std::perror("quarre-bench-launch: report descriptor");
        return 2;
    }
    void* shared =
        mmap(nullptr, 2 * sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("quarre-bench-launch: mmap");
        return 2;
    }
    auto* exec_time = static_cast<std::int64_t*>(shared);
    // The break key that a measured program is sent reaches the whole
    // foreground group, the launcher too, which must outlive it. A handler
    // (not SIG_IGN) is reset by exec, so the programs get the default.
    struct sigaction outlive {};
    outlive.sa_handler = [](int) {};
    outlive.sa_flags = SA_RESTART;
    sigemptyset(&outlive.sa_mask);
    sigaction(SIGQUIT, &outlive, nullptr);
    sigaction(SIGINT, &outlive, nullptr);

    int first = 2;
    if (argv[first] == kNoQuitChar) {
        ++first;
        termios settings{};
        if (tcgetattr(STDIN_FILENO, &settings) < 0) {
            std::perror("quarre-bench-launch: terminal settings");
            return 2;
        }
        settings.c_cc[VQUIT] = _POSIX_VDISABLE;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) < 0) {
            std::perror("quarre-bench-launch: quit character");
            return 2;
        }
    }
    if (first >= argc) return 2;
    const bool count = argv[first] == kCountCalls;
    if (count) ++first;
    const bool peak = first < argc && argv[first] == kPeak;
    if (peak) ++first;

    // The programs' argument vectors, each cut out of ours at "--then".
    std::vector<std::vector<char*>> programs(1);
    for (int i = first; i < argc; ++i) {
        if (argv[i] == kThen) {
            programs.emplace_back();
            continue;
        }
        programs.back().push_back(argv[i]);
    }
    int status = 0;
    for (std::vector<char*>& program : programs) {
        if (program.empty()) continue;
        program.push_back(nullptr);
        const Tracing tracing = count && &program == &programs.front() ? Tracing::Calls
                                : peak                                 ? Tracing::Peak
                                                                       : Tracing::None;
        status = run(program.data(), report_fd, exec_time, tracing);
        if (status < 0) return 127;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
