// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "scenarios.h"

#include <sys/wait.h>

#include <algorithm>
#include <iostream>

namespace quarre::bench {
namespace {

// The first screen is complete once nothing more arrives for this long.
constexpr Milliseconds kFirstScreenQuiet{300};
// Between keys, as a quick typist's rhythm, and enough for any late output.
constexpr Milliseconds kBetweenKeys{20};
// A paste has settled once the screen is still for this long.
constexpr Milliseconds kPasteQuiet{500};
// The run ends with pauses of a few seconds at most.
constexpr Milliseconds kEnding{20'000};
// Wine's console takes the terminal raw a while after it starts; on a busy
// machine that can take long.
constexpr Milliseconds kWinePatience{30'000};
constexpr Milliseconds kRawPoll{20};
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kTyped = "abc";      // typed before the lone Esc
constexpr std::string_view kBreakKey = "\x1c";  // Ctrl+backslash

double milliseconds(std::chrono::nanoseconds length) {
    return std::chrono::duration<double, std::milli>(length).count();
}

void add(Samples& samples, Figure figure, double value) { samples[figure].push_back(value); }

// Waits for the first screen, then for the end of its output, and finds when
// it was complete and how many bytes it took.
ScreenShot first_screen(Session& session, const Subject& subject, const std::optional<ScreenShot>& expected,
                        Session::Shown& shown) {
    if (subject.kind == SubjectKind::Floor) {
        session.wait_for(
            [&](const e2e::TerminalScreen& screen) { return same_screen(take_shot(screen), *expected); },
            "the floor's screen");
    } else {
        session.wait_for(
            [&](const e2e::TerminalScreen& screen) { return first_screen_shown(subject, screen); },
            "the first screen");
    }
    session.settle(kFirstScreenQuiet);
    ScreenShot shot = take_shot(session.screen());
    const auto first = session.first_shown(shot);
    if (!first) throw BenchFailure("the replayed output never shows the first screen\n" + session.describe());
    shown = *first;
    return shot;
}

struct CellPlace {
    int row;
    int column;
};

CellPlace cursor_place(const Session& session) {
    const e2e::CursorState cursor = session.screen().cursor();
    return CellPlace{cursor.row, cursor.column};
}

// Types `text` key by key, each once the one before has been echoed; the
// places where they were echoed.
std::vector<CellPlace> type_echoed(Session& session, std::string_view text, Samples* samples) {
    std::vector<CellPlace> places;
    for (char key : text) {
        const CellPlace place = cursor_place(session);
        const Time typed = session.type(std::string_view(&key, 1));
        const Time echoed = session.wait_for(
            [&](const e2e::TerminalScreen& screen) {
                return screen.cell(place.row, place.column).code_point == static_cast<char32_t>(key);
            },
            std::string("the echo of ") + key);
        if (samples != nullptr) add(*samples, Figure::KeyEchoMs, milliseconds(echoed - typed));
        places.push_back(place);
        session.settle(kBetweenKeys);
    }
    return places;
}

void enter_to_prompt(Session& session, const Subject& subject, int next, Samples* samples) {
    const Time typed = session.type(kEnter);
    const Time shown = session.wait_for(
        [&](const e2e::TerminalScreen& screen) { return prompt_shown(subject, screen, next); },
        "the prompt of question " + std::to_string(next + 1));
    if (samples != nullptr) add(*samples, Figure::EnterMs, milliseconds(shown - typed));
    session.settle(kBetweenKeys);
}

void check_exits(const Subject& subject, const std::vector<ExitReport>& exits) {
    if (exits.size() != subject.programs.size())
        throw BenchFailure(subject.name + ": " + std::to_string(exits.size()) + " of " +
                           std::to_string(subject.programs.size()) + " programs reported their end");
    for (const ExitReport& exit : exits)
        if (!WIFEXITED(exit.status) || WEXITSTATUS(exit.status) != 0)
            throw BenchFailure(subject.name + " ended with wait status " + std::to_string(exit.status));
}

// The paste at the question on the screen, and its figures.
void paste_at_prompt(Session& session, const Subject& subject, const std::string& paste,
                     const PasteFigures& figures, Samples& samples) {
    const pid_t waiting = session.running_pid();
    const std::uint64_t writes = write_calls(waiting);
    const CpuUse before = cpu_use(waiting);
    const Session::Pasted pasted = session.paste(paste, waiting, kPasteQuiet);
    const CpuUse after = cpu_use(waiting);
    add(samples, figures.settled, milliseconds(std::max(pasted.read, pasted.last) - pasted.start));
    add(samples, figures.cpu, milliseconds(after.on_cpu - before.on_cpu));
    add(samples, figures.frames, static_cast<double>(write_calls(waiting) - writes));
    if (subject.kind == SubjectKind::Program && !session.screen().contains(paste.substr(0, 40)))
        throw BenchFailure("the pasted text is not on the screen\n" + session.describe());
}

// After the first screen: the key that ends quarre-setup (the break key) or
// the floor (a line).
void end_at_first_screen(Session& session, const Subject& subject) {
    session.type(subject.kind == SubjectKind::Floor ? kEnter : kBreakKey);
    check_exits(subject, session.wait_exit(kEnding));
}

}  // namespace

ScreenShot measure_wine_start(const Tools& tools, const Subject& subject,
                              const std::optional<ScreenShot>& expected, std::chrono::nanoseconds idle,
                              std::optional<pid_t> server, Samples& samples) {
    Session session(tools, Session::Options{.programs = subject.programs, .quit_char_off = true});
    Session::Shown shown;
    ScreenShot shot = first_screen(session, subject, expected, shown);
    add(samples, Figure::FirstPanelMs, milliseconds(shown.at - session.first_exec().at));

    // Keys are read, and waited for, only once wine has the terminal raw.
    const Time deadline = SteadyClock::now() + kWinePatience;
    while (!session.terminal_raw()) {
        if (SteadyClock::now() >= deadline)
            throw BenchFailure("wine did not take the terminal raw\n" + session.describe());
        session.idle(kRawPoll);
    }
    session.settle(kFirstScreenQuiet);
    const auto before = session_cpu_use(session.leader(), session.leader());
    const CpuUse server_before = server ? cpu_use(*server) : CpuUse{};
    session.idle(idle);
    const CpuUse used = used_since(before, session_cpu_use(session.leader(), session.leader()));
    add(samples, Figure::IdleCpuMs, milliseconds(used.stat));
    add(samples, Figure::IdleCpuUs, milliseconds(used.on_cpu) * 1000.0);
    if (server) {
        const CpuUse server_after = cpu_use(*server);
        add(samples, Figure::ServerIdleCpuUs,
            milliseconds(server_after.on_cpu - server_before.on_cpu) * 1000.0);
    }
    end_at_first_screen(session, subject);
    return shot;
}

std::string paste_text(std::size_t length) {
    static constexpr std::string_view kPattern = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    text.reserve(length);
    while (text.size() < length) text += kPattern.substr(0, std::min(kPattern.size(), length - text.size()));
    return text;
}

ScreenShot measure_run(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                       Samples& samples) {
    Session::Options options{.programs = subject.programs, .peak = true};
    // The floor takes the same nine answers, typed alike, echoing each key.
    if (subject.kind == SubjectKind::Floor)
        options.programs.front().push_back(std::to_string(kQuestionCount));
    Session session(tools, options);
    Session::Shown shown;
    ScreenShot shot = first_screen(session, subject, expected, shown);
    const ExecReport exec = session.first_exec();
    add(samples, Figure::FirstPanelMs, milliseconds(shown.at - exec.at));
    add(samples, Figure::FirstPanelBytes, static_cast<double>(shown.bytes));
    add(samples, Figure::FirstPanelWrites, static_cast<double>(write_calls(exec.pid)));

    for (int index = 0; index < kQuestionCount; ++index) {
        type_echoed(session, kQuestions[index].answer, &samples);
        if (index + 1 == kQuestionCount) {
            session.type(kEnter);
        } else if (subject.asks_questions()) {
            enter_to_prompt(session, subject, index + 1, &samples);
        } else {
            session.type(kEnter);  // the floor shows no prompt
            session.settle(kBetweenKeys);
        }
    }
    const std::vector<ExitReport> exits = session.wait_exit(kEnding);
    check_exits(subject, exits);
    std::chrono::nanoseconds cpu{};
    long peak = 0;
    for (const ExitReport& exit : exits) {
        cpu += exit.cpu;
        peak = exit.peak_kb < 0 || peak < 0 ? -1 : std::max(peak, exit.peak_kb);
    }
    add(samples, Figure::RunCpuMs, milliseconds(cpu));
    // Where the programs could not be traced their own peak is not known.
    if (peak >= 0)
        add(samples, Figure::PeakMemoryMb, static_cast<double>(peak) / 1024.0);
    else
        std::cerr << "quarre_bench: " << subject.name << ": its own peak memory could not be read\n";
    add(samples, Figure::RunBytes, static_cast<double>(session.output_size()));
    return shot;
}

void measure_probe(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   std::chrono::nanoseconds idle, const std::string& paste, Samples& samples) {
    Session session(tools, Session::Options{.programs = subject.programs});
    Session::Shown shown;
    first_screen(session, subject, expected, shown);

    const pid_t waiting = session.running_pid();
    const CpuUse before = cpu_use(waiting);
    session.idle(idle);
    const CpuUse after = cpu_use(waiting);
    add(samples, Figure::IdleCpuMs, milliseconds(after.stat - before.stat));
    add(samples, Figure::IdleCpuUs, milliseconds(after.on_cpu - before.on_cpu) * 1000.0);
    if (!subject.asks_questions()) return;

    paste_at_prompt(session, subject, paste, kPasteFigures[0], samples);

    // The lone Esc at the next question.
    enter_to_prompt(session, subject, 1, nullptr);
    const std::vector<CellPlace> places = type_echoed(session, kTyped, nullptr);
    // Its effect is the first output after it: nothing is sent while a
    // program waits to tell a lone Esc from the start of a sequence.
    const std::size_t sent = session.output_size();
    const Time typed = session.type(kEsc);
    const Time cleared = session.wait_for(
        [&](const e2e::TerminalScreen&) { return session.output_size() > sent; }, "output after Esc");
    add(samples, Figure::EscMs, milliseconds(cleared - typed));
    if (subject.kind == SubjectKind::Program) {
        session.settle(kBetweenKeys);
        const e2e::CursorState cursor = session.screen().cursor();
        bool blank = cursor.row == places.front().row && cursor.column == places.front().column;
        for (const CellPlace& place : places)
            blank = blank && session.screen().cell(place.row, place.column).code_point == U' ';
        if (!blank) throw BenchFailure("Esc did not clear the answer\n" + session.describe());
    }
}

void measure_start(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   Samples& samples) {
    Session session(tools, Session::Options{.programs = subject.programs});
    Session::Shown shown;
    first_screen(session, subject, expected, shown);
    // The start is the run's own: its first panel counts with the run's.
    add(samples, Figure::FirstPanelMs, milliseconds(shown.at - session.first_exec().at));
    end_at_first_screen(session, subject);
    const std::vector<ExitReport> exits = session.wait_exit(kEnding);
    add(samples, Figure::StartCpuMs, milliseconds(exits.front().cpu));
    add(samples, Figure::StartFaults, static_cast<double>(exits.front().page_faults));
}

void measure_calls(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   Samples& samples) {
    Session session(tools, Session::Options{.programs = subject.programs, .count_calls = true});
    Session::Shown shown;
    first_screen(session, subject, expected, shown);
    if (const auto calls = session.calls()) {
        add(samples, Figure::StartCalls, static_cast<double>(calls->all - calls->sigactions));
        add(samples, Figure::StartSigactions, static_cast<double>(calls->sigactions));
        add(samples, Figure::StartSignals, static_cast<double>(calls->signals));
    }
    end_at_first_screen(session, subject);
}

void measure_paste(const Tools& tools, const Subject& subject, const std::optional<ScreenShot>& expected,
                   const std::string& paste, const PasteFigures& figures, Samples& samples) {
    Session session(tools, Session::Options{.programs = subject.programs});
    Session::Shown shown;
    first_screen(session, subject, expected, shown);
    paste_at_prompt(session, subject, paste, figures, samples);
}

}  // namespace quarre::bench
