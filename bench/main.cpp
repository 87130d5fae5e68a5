// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre_bench: runs quarre-setup, the floor program and the peers in an 80x25
// pseudo-terminal, a whole run and a probe each, so many times, and prints
// the figures side by side. Its exit code says whether every session worked;
// the figures themselves never fail it.
//
//   quarre_bench [--runs N] [--short] [--no-peers] [--idle SECONDS] [--binary PATH] [--packaged PATH]
//                [--windows DIR] [--summary FILE]
//
// --packaged PATH: also the program as the Debian package has it (dynamic,
// position-independent), in the column "packaged", measured as quarre-setup is.
//
// --summary FILE: also writes the short table of the main figures to FILE.
//
// --windows DIR: also quarre-setup.exe of the mingw build DIR and the Windows
// floor program, each under wine in the prefix WINEPREFIX names, whose
// wineserver is expected to be running (wineserver -p) with wine's services
// started away from any terminal.
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "figures.h"
#include "least_paint.h"
#include "scenarios.h"
#include "session.h"
#include "subjects.h"

namespace {

using namespace quarre::bench;

constexpr int kFullRuns = 11;
constexpr int kShortRuns = 3;
constexpr double kFullIdleSeconds = 5;
constexpr double kShortIdleSeconds = 1;
// The paste of the probe, then the two long ones of sessions of their own.
constexpr std::array<std::size_t, kPasteLengths> kPasteLengthsOfRuns = {10'000, 100'000, 1'000'000};
// The longest paste takes the peers many seconds: it is made in the first
// rounds only.
constexpr int kHugePasteRounds = 3;
// Starts are short and the machine's noise is not: several a round.
constexpr int kStartsPerRound = 5;

struct Settings {
    int runs = kFullRuns;
    bool peers = true;
    double idle_seconds = kFullIdleSeconds;
    std::filesystem::path binary = QUARRE_BENCH_BINARY;
    std::optional<std::filesystem::path> packaged;
    std::optional<std::filesystem::path> windows;  // the mingw build
    std::optional<std::filesystem::path> summary;  // where the short table goes
};

[[noreturn]] void usage(const char* name) {
    std::cerr << "usage: " << name
              << " [--runs N] [--short] [--no-peers] [--idle SECONDS] [--binary PATH] [--packaged PATH]"
                 " [--windows DIR] [--summary FILE]\n"
              << "  --short  " << kShortRuns << " runs, no peers, " << kShortIdleSeconds << " s of waiting\n";
    std::exit(2);
}

Settings parse(int argc, char** argv) {
    Settings settings;
    bool runs_given = false;
    bool idle_given = false;
    bool short_mode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(argv[0]);
            return argv[++i];
        };
        if (option == "--runs") {
            settings.runs = std::atoi(value().c_str());
            runs_given = true;
        } else if (option == "--short") {
            short_mode = true;
        } else if (option == "--no-peers") {
            settings.peers = false;
        } else if (option == "--idle") {
            settings.idle_seconds = std::atof(value().c_str());
            idle_given = true;
        } else if (option == "--binary") {
            settings.binary = value();
        } else if (option == "--packaged") {
            settings.packaged = value();
        } else if (option == "--windows") {
            settings.windows = std::filesystem::absolute(value());
        } else if (option == "--summary") {
            settings.summary = value();
        } else {
            usage(argv[0]);
        }
    }
    if (short_mode) {
        settings.peers = false;
        if (!runs_given) settings.runs = kShortRuns;
        if (!idle_given) settings.idle_seconds = kShortIdleSeconds;
    }
    if (settings.runs < 1 || settings.idle_seconds <= 0) usage(argv[0]);
    return settings;
}

std::string machine() {
    std::string model = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname system{};
    uname(&system);
    return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + system.sysname + " " +
           system.release;
}

struct Entry {
    Subject subject;
    Samples samples;
};

// quarre-setup.exe and the Windows floor under wine, round after round; the
// count of sessions that failed, or nothing when they cannot be run at all.
// `quiet` gets the wineserver's CPU over the same wait with no program.
std::optional<int> measure_windows(const Tools& tools, const Settings& settings,
                                   std::chrono::nanoseconds idle, std::vector<Entry>& entries,
                                   Samples& quiet) {
    const auto wine = find_in_path("wine");
    const std::filesystem::path floor = QUARRE_BENCH_FLOOR_EXE;
    if (!wine || floor.empty()) {
        std::cerr << "quarre_bench: "
                  << (!wine ? "wine is not installed" : "mingw-w64 was not found at build")
                  << "; nothing measured under wine\n";
        return std::nullopt;
    }
    const char* prefix = std::getenv("WINEPREFIX");
    const std::optional<pid_t> server = prefix != nullptr ? wineserver_of(prefix) : std::nullopt;
    if (!server) std::cerr << "quarre_bench: no running wineserver of WINEPREFIX; its CPU is not measured\n";

    entries.push_back(Entry{windows_program_subject(*wine, *settings.windows / "quarre-setup.exe"), {}});
    entries.push_back(Entry{windows_floor_subject(*wine, floor), {}});
    // A first start of each, not counted, with no waiting: it gives the panel
    // the floor must show as quarre-setup.exe does.
    ScreenShot panel;
    for (Entry& entry : entries) {
        try {
            Samples discarded;
            const ScreenShot shot = measure_wine_start(
                tools, entry.subject, &entry == &entries.front() ? std::nullopt : std::optional(panel),
                std::chrono::nanoseconds{}, std::nullopt, discarded);
            if (&entry == &entries.front()) panel = shot;
        } catch (const std::exception& failure) {
            std::cerr << "quarre_bench: " << entry.subject.name
                      << " does not run under wine: " << failure.what() << '\n';
            return std::nullopt;
        }
    }
    int failures = 0;
    for (int run = 1; run <= settings.runs; ++run) {
        std::cerr << "wine run " << run << "/" << settings.runs << ":";
        if (server) {
            // What the wineserver does of itself (wine's services), for
            // comparison.
            std::cerr << " nothing" << std::flush;
            try {
                const CpuUse before = cpu_use(*server);
                std::this_thread::sleep_for(idle);
                quiet[Figure::ServerIdleCpuUs].push_back(
                    std::chrono::duration<double, std::micro>(cpu_use(*server).on_cpu - before.on_cpu)
                        .count());
            } catch (const std::exception& failure) {
                std::cerr << "\nquarre_bench: the wineserver: " << failure.what() << '\n';
                ++failures;
            }
        }
        for (Entry& entry : entries) {
            std::cerr << ' ' << entry.subject.name << std::flush;
            try {
                measure_wine_start(
                    tools, entry.subject,
                    entry.subject.kind == SubjectKind::Floor ? std::optional(panel) : std::nullopt, idle,
                    server, entry.samples);
            } catch (const std::exception& failure) {
                std::cerr << "\nquarre_bench: " << entry.subject.name << ": " << failure.what() << '\n';
                ++failures;
            }
        }
        std::cerr << '\n';
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    const Tools tools{QUARRE_BENCH_LAUNCHER};
    const auto idle = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(settings.idle_seconds));
    std::array<std::string, kPasteLengths> pastes;
    for (std::size_t i = 0; i < kPasteLengths; ++i) pastes[i] = paste_text(kPasteLengthsOfRuns[i]);

    // A first run, not counted, warms the caches and gives the title panel
    // that the floor program paints and the least paint is reckoned from.
    std::vector<Entry> entries;
    entries.push_back(Entry{program_subject(settings.binary), {}});
    ScreenShot panel;
    try {
        Samples discarded;
        panel = measure_run(tools, entries.front().subject, std::nullopt, discarded);
    } catch (const std::exception& failure) {
        std::cerr << "quarre_bench: quarre-setup does not run: " << failure.what() << '\n';
        return 1;
    }
    const Paint least = least_paint(panel, true);
    entries.push_back(Entry{floor_subject(QUARRE_BENCH_FLOOR, least_paint(panel, false).bytes), {}});
    if (settings.packaged) entries.push_back(Entry{program_subject(*settings.packaged, "packaged"), {}});

    if (settings.peers) {
        for (auto [name, make] :
             {std::pair{"dialog", &dialog_subject}, std::pair{"dialog", &chained_dialog_subject},
              std::pair{"whiptail", &whiptail_subject}}) {
            if (const auto found = find_in_path(name)) {
                entries.push_back(Entry{make(*found), {}});
            } else {
                std::cerr << "quarre_bench: " << name << " is not installed; measured without it\n";
            }
        }
    }
    for (auto entry = entries.begin() + 1; entry != entries.end();) {
        try {
            Samples discarded;
            measure_run(tools, entry->subject, panel, discarded);
            ++entry;
        } catch (const std::exception& failure) {
            if (!entry->subject.is_peer()) {
                std::cerr << "quarre_bench: " << entry->subject.name << " does not run: " << failure.what()
                          << '\n';
                return 1;
            }
            std::cerr << "quarre_bench: " << entry->subject.name
                      << " does not run; measured without it: " << failure.what() << '\n';
            entry = entries.erase(entry);
        }
    }

    // Round after round, every subject in turn, so that whatever else the
    // machine does falls on all of them alike.
    int failures = 0;
    for (int run = 1; run <= settings.runs; ++run) {
        std::cerr << "run " << run << "/" << settings.runs << ":";
        for (Entry& entry : entries) {
            std::cerr << ' ' << entry.subject.name << std::flush;
            try {
                measure_run(tools, entry.subject, panel, entry.samples);
                measure_probe(tools, entry.subject, panel, idle, pastes[0], entry.samples);
                if (!entry.subject.is_peer()) {
                    for (int start = 0; start < kStartsPerRound; ++start)
                        measure_start(tools, entry.subject, panel, entry.samples);
                    measure_calls(tools, entry.subject, panel, entry.samples);
                }
                if (entry.subject.asks_questions()) {
                    measure_paste(tools, entry.subject, panel, pastes[1], kPasteFigures[1], entry.samples);
                    if (run <= kHugePasteRounds)
                        measure_paste(tools, entry.subject, panel, pastes[2], kPasteFigures[2],
                                      entry.samples);
                }
            } catch (const std::exception& failure) {
                std::cerr << "\nquarre_bench: " << entry.subject.name << ": " << failure.what() << '\n';
                ++failures;
            }
        }
        std::cerr << '\n';
    }

    std::vector<Entry> windows;
    Samples quiet;
    bool windows_measured = false;
    if (settings.windows) {
        const std::optional<int> windows_failures = measure_windows(tools, settings, idle, windows, quiet);
        windows_measured = windows_failures.has_value();
        failures += windows_failures.value_or(1);
    }

    std::cout << "quarre_bench: " << settings.runs << " runs in an 80x25 pseudo-terminal; median [min-max]\n"
              << "machine: " << machine() << "\n\n";
    TableInput input{.subjects = {},
                     .least_bytes = least.bytes.size(),
                     .idle = idle,
                     .paste_lengths = kPasteLengthsOfRuns};
    for (Entry& entry : entries) input.subjects.push_back(SubjectResult{entry.subject.name, entry.samples});
    print_table(std::cout, input);
    std::cout << "The least is " << least.clear_bytes << " bytes of clearing, " << least.glyph_bytes
              << " of glyphs, " << least.move_bytes << " of cursor moves and " << least.colour_bytes
              << " of colour changes.\n";
    if (windows_measured) {
        std::cout << "\nUnder wine, " << settings.runs << " runs in the same terminal; median [min-max]:\n\n";
        std::vector<SubjectResult> results;
        for (Entry& entry : windows) results.push_back(SubjectResult{entry.subject.name, entry.samples});
        if (!quiet.empty()) results.push_back(SubjectResult{"no program", quiet});
        print_windows_table(std::cout, results, idle);
    }
    if (settings.summary) {
        std::ofstream summary(*settings.summary);
        print_summary_table(summary, input);
        if (!summary.flush()) {
            std::cerr << "quarre_bench: " << settings.summary->string() << " cannot be written\n";
            return 1;
        }
    }
    if (failures > 0) {
        std::cerr << "quarre_bench: " << failures << " sessions failed\n";
        return 1;
    }
    return 0;
}
