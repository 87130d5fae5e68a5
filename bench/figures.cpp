// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "figures.h"

#include <cstdio>

#include "statistics.h"

namespace quarre::bench {
namespace {

// Turns benchmark samples into Markdown tables with medians, ranges, ratios and target verdicts.
// Rows are data: each entry of the main table names a figure, its label, its precision and a check
// function, and the printers walk those entries. A check gets a Context, which ties the whole
// input to one figure and looks up and summarises samples on demand, so it can compare subjects or
// even reach for a second figure. Absent data travels as an empty optional from the lookup through
// the check to the cell, where it becomes "-". The Windows table has its own rows and compares
// subjects by position rather than by name.
constexpr std::string_view kProgram = "quarre-setup";

// Holds the input by reference, so it must not outlive the TableInput it was made from. It is
// cheap to build, and the printers make a fresh one for each row.
struct Context {
    const TableInput& input;
    Figure figure;

    // Empty both when the subject took no part and when it has no samples of this figure; callers
    // treat the two alike. The summary is worked out afresh at each call, so a caller that needs
    // it repeatedly keeps the result.
    std::optional<Summary> of(std::string_view subject) const {
        for (const SubjectResult& result : input.subjects) {
            if (result.name != subject) continue;
            auto samples = result.samples.find(figure);
            if (samples == result.samples.end()) return std::nullopt;
            return summarise(samples->second);
        }
        return std::nullopt;
    }
};

// Whether quarre-setup meets the target; nothing when there is nothing to
// compare with in this run.
using Check = std::optional<bool> (*)(const Context&);

// Whether quarre-setup's median is within `percent` % of the floor's.
template <int Percent>
std::optional<bool> within_floor(const Context& c) {
    const auto program = c.of(kProgram);
    const auto floor = c.of("floor");
    if (!program || !floor) return std::nullopt;
    // Multiplied out rather than divided, so a floor median of 0 needs no special case. With
    // Percent 130 and a floor of 10, a median of 13 gives 1300 <= 1300 and still passes; 14 gives
    // 1400 and fails.
    return program->median * 100 <= Percent * floor->median;
}
std::optional<bool> first_panel(const Context& c) {
    // The floor decides whether there is a verdict at all: without it the peers alone give none.
    auto met = within_floor<110>(c);
    if (!met) return std::nullopt;
    const auto program = c.of(kProgram);
    // A peer that was not measured is skipped and does not count against the target. Against those
    // present the median must be strictly lower, so a tie fails.
    for (std::string_view peer : {"dialog", "whiptail"})
        if (const auto other = c.of(peer)) *met = *met && program->median < other->median;
    return met;
}
std::optional<bool> near_least(const Context& c) {
    const auto program = c.of(kProgram);
    // A least of 0 means that no such count was given, not that nothing need be sent; comparing
    // with it would fail every real median.
    if (!program || c.input.least_bytes == 0) return std::nullopt;
    return program->median <= 1.15 * static_cast<double>(c.input.least_bytes);
}
std::optional<bool> dialog_over(const Context& c, double divisor) {
    const auto program = c.of(kProgram);
    const auto dialog = c.of("dialog");
    if (!program || !dialog) return std::nullopt;
    // With a divisor of 5 and a dialog median of 20, the limit is 4, and exactly 4 passes.
    return program->median <= dialog->median / divisor;
}
// Both checks where both can be made; the one that can, where only one can.
std::optional<bool> both(std::optional<bool> a, std::optional<bool> b) {
    // If both are empty this returns the empty b, so the row shows no verdict.
    if (!a) return b;
    if (!b) return a;
    return *a && *b;
}
// The tighter limit governs. With a floor of 2 and dialog at 8, the limits are 5 and 1.6, so a
// median of 3 meets the first, misses the second and the row says no. Without dialog in the run
// the same 3 passes on the floor alone.
std::optional<bool> run_cpu(const Context& c) { return both(within_floor<250>(c), dialog_over(c, 5)); }
std::optional<bool> peak_memory(const Context& c) { return both(within_floor<200>(c), dialog_over(c, 2)); }
// An absolute limit, needing no other subject. The comparison is strict: with a Limit of 60, a
// median of exactly 60 fails.
template <int Limit>
std::optional<bool> median_below(const Context& c) {
    const auto program = c.of(kProgram);
    if (!program) return std::nullopt;
    return program->median < Limit;
}
// Unlike median_below, the limit itself passes: a median of 5 frames meets a Limit of 5.
template <int Limit>
std::optional<bool> median_at_most(const Context& c) {
    const auto program = c.of(kProgram);
    if (!program) return std::nullopt;
    return program->median <= Limit;
}
// Takes the limit in tenths because the template parameter is an int: 36 stands for 3.6, so a
// median of 3.5 gives 35 < 36 and passes, while 3.6 itself is not meant to.
template <int Tenths>
std::optional<bool> median_below_tenths(const Context& c) {
    const auto program = c.of(kProgram);
    if (!program) return std::nullopt;
    return program->median * 10 < Tenths;
}
// The signal handlers must all be in place before the terminal is taken over:
// one sigaction a signal, and no more.
std::optional<bool> one_a_signal(const Context& c) {
    const auto calls = c.of(kProgram);
    // The row's own figure is the count of calls, so the count of signals needs a second Context
    // over the same input.
    const auto signals = Context{c.input, Figure::StartSignals}.of(kProgram);
    if (!calls || !signals) return std::nullopt;
    // The worst sample of one is held against the lowest of the other, so a single run with an
    // extra call shows up. Calls of 8, 8 and 9 against 8 signals fail, though the median of the
    // calls is 8.
    return calls->max <= signals->min;
}
std::optional<bool> never(const Context& c) {
    const auto program = c.of(kProgram);
    if (!program) return std::nullopt;
    // Uses the maximum, since a median of 0 could hide a run that was not 0.
    return program->max == 0;
}

// Must be tested before Row::paste is used as an index: cast to std::size_t, -1 becomes a huge
// number.
constexpr int kNoPaste = -1;

struct Row {
    Figure figure;
    std::string_view label;  // "%s" takes the idle time or the paste length
    int decimals;
    // Only printed, never parsed. The limit that counts is the one in check, so a change to either
    // has to be made in both.
    std::string_view target;
    // Null for a figure that is shown without a target.
    Check check;
    int paste = kNoPaste;  // which of TableInput::paste_lengths the row is of
};

// Today's paste cost, 36 ms for 100,000 characters: a tenth of it per
// character is the target.
constexpr Row kRows[] = {
    {Figure::FirstPanelMs, "exec to first complete panel (ms)", 2, "<= 1.10x floor, < peers", first_panel},
    {Figure::FirstPanelBytes, "bytes, first panel", 0, "<= 1.15x least", near_least},
    {Figure::FirstPanelWrites, "write() calls, first panel", 0, "", nullptr},
    {Figure::StartCpuMs, "CPU user+sys, exec to first panel, break key and end (ms)", 3, "<= 1.3x floor",
     within_floor<130>},
    {Figure::StartFaults, "page faults, exec to first panel, break key and end", 0, "<= 1.5x floor",
     within_floor<150>},
    {Figure::StartCalls, "system calls but sigaction, execve to the first panel's write", 0, "<= 2.5x floor",
     within_floor<250>},
    {Figure::StartSigactions, "sigaction calls, execve to the first panel's write", 0, "one a signal",
     one_a_signal},
    {Figure::StartSignals, "signals those name", 0, "", nullptr},
    {Figure::RunBytes, "bytes, whole nine-answer run", 0, "", nullptr},
    {Figure::RunCpuMs, "CPU user+sys, whole run (ms)", 2, "<= 2.5x floor, <= dialog / 5", run_cpu},
    {Figure::PeakMemoryMb, "peak resident memory, the program's own (VmHWM), whole run (MB)", 2,
     "<= 2x floor, <= dialog / 2", peak_memory},
    {Figure::KeyEchoMs, "printable key to its echo (ms)", 3, "< 1 ms", median_below<1>},
    {Figure::EscMs, "lone Esc to its effect: line cleared, box closed (ms)", 1, "< 60 ms", median_below<60>},
    {Figure::EnterMs, "Enter to next prompt (ms)", 2, "", nullptr},
    {Figure::PasteMs, "%s pasted chars, all read and the screen settled (ms)", 1, "<= 30 ms",
     median_at_most<30>, 0},
    {Figure::PasteCpuMs, "CPU for the %s-char paste (ms, schedstat)", 2, "", nullptr, 0},
    {Figure::PasteFrames, "frames (write() calls) for the %s-char paste", 0, "a handful (<= 5)",
     median_at_most<5>, 0},
    {Figure::BigPasteMs, "%s pasted chars, all read and the screen settled (ms)", 1, "", nullptr, 1},
    {Figure::BigPasteCpuMs, "CPU for the %s-char paste (ms, schedstat)", 2, "< 3.6 ms (36 / 10)",
     median_below_tenths<36>, 1},
    {Figure::BigPasteFrames, "frames (write() calls) for the %s-char paste", 0, "a handful (<= 5)",
     median_at_most<5>, 1},
    {Figure::HugePasteMs, "%s pasted chars, all read and the screen settled (ms)", 1, "", nullptr, 2},
    {Figure::HugePasteCpuMs, "CPU for the %s-char paste (ms, schedstat)", 2, "< 36 ms (360 / 10)",
     median_below<36>, 2},
    {Figure::HugePasteFrames, "frames (write() calls) for the %s-char paste", 0, "a handful (<= 5)",
     median_at_most<5>, 2},
    {Figure::IdleCpuMs, "CPU over %s waiting for a key (ms, stat)", 0, "0 ms", never},
    {Figure::IdleCpuUs, "CPU over %s waiting for a key (us, schedstat)", 0, "", nullptr},
};

// Rounds for display only; the checks work on the unrounded medians. A median of 0.9996 with three
// decimals prints as 1.000 and still meets a target of below 1.
std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// One table cell: the median, and its range where there was more than one.
void write_cell(std::ostream& out, const Summary& summary, int decimals) {
    out << ' ' << number(summary.median, decimals);
    if (summary.count > 1)
        out << " [" << number(summary.min, decimals) << "-" << number(summary.max, decimals) << "]";
    // Cells write only their closing bar; the opening one comes from the label cell before them.
    out << " |";
}

// 100000 as "100,000".
std::string with_separators(std::size_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        // Counts the digits still to come. For 100000 the comma falls at index 3, where three are
        // left; at index 0 six are left, also a multiple of three, and only the first test
        // prevents a leading comma.
        if (at > 0 && (digits.size() - at) % 3 == 0) text += ',';
        text += digits[at];
    }
    return text;
}

std::string label_of(const Row& row, const TableInput& input) {
    std::string label(row.label);
    const std::size_t slot = label.find("%s");
    // The label is not a printf format: the slot is found and replaced as plain text, and only its
    // first occurrence.
    if (slot == std::string::npos) return label;
    std::string value;
    if (row.paste != kNoPaste) {
        value = with_separators(input.paste_lengths[static_cast<std::size_t>(row.paste)]);
    } else {
        const double seconds = std::chrono::duration<double>(input.idle).count();
        // Whole seconds go without a decimal: 2 s of idling reads "2 s", 1500 ms reads "1.5 s".
        value = number(seconds, seconds == static_cast<double>(static_cast<long>(seconds)) ? 0 : 1) + " s";
    }
    return label.replace(slot, 2, value);
}

// Whether the row's target is met, for its "met" column.
std::string_view verdict(const Row& row, const Context& context) {
    if (row.check == nullptr) return "-";
    const std::optional<bool> met = row.check(context);
    // Not measured and not met stay distinct: "-" says that there was nothing to judge by.
    return !met ? "-" : *met ? "yes" : "**no**";
}

}  // namespace

void print_table(std::ostream& out, const TableInput& input) {
    // Marks the column that gets no ratio, as quarre-setup is not compared with itself.
    const SubjectResult* program = nullptr;
    for (const SubjectResult& subject : input.subjects)
        if (subject.name == kProgram) program = &subject;

    out << "| figure |";
    for (const SubjectResult& subject : input.subjects) out << ' ' << subject.name << " |";
    for (const SubjectResult& subject : input.subjects)
        if (&subject != program) out << " x " << subject.name << " |";
    out << " target | met |\n|---|";
    for (std::size_t i = 0; i < input.subjects.size(); ++i) out << "---|";
    // Starts at 1 because there is one ratio column fewer than there are subjects. Three subjects
    // make 1 + 3 + 2 + 2 = 8 columns; the header, this line and the rows must agree, or the
    // Markdown table breaks.
    for (std::size_t i = 1; i < input.subjects.size(); ++i) out << "---|";
    out << "---|---|\n";

    for (const Row& row : kRows) {
        const Context context{input, row.figure};
        out << "| " << label_of(row, input) << " |";
        for (const SubjectResult& subject : input.subjects) {
            const auto summary = context.of(subject.name);
            if (!summary) {
                // A missing figure still fills its cell, so that later cells stay under their
                // headings.
                out << " - |";
                continue;
            }
            write_cell(out, *summary, row.decimals);
        }
        const auto mine = context.of(kProgram);
        for (const SubjectResult& subject : input.subjects) {
            if (&subject == program) continue;
            const auto other = context.of(subject.name);
            // A median of 0, quite possible for idle CPU time, has no ratio to show.
            if (!mine || !other || other->median == 0) {
                out << " - |";
                continue;
            }
            // Below 1 means that quarre-setup needs less: 3 against 12 gives 0.25.
            out << ' ' << number(mine->median / other->median, 2) << " |";
        }
        out << ' ' << (row.target.empty() ? "-" : row.target) << " | " << verdict(row, context) << " |\n";
    }

    if (input.least_bytes > 0) {
        out << "\nLeast bytes that paint the first panel: " << input.least_bytes;
        if (program != nullptr) {
            // With a median of 2120 bytes and a least of 2000, the sentence ends in "1.060x the
            // least".
            if (const auto bytes = Context{input, Figure::FirstPanelBytes}.of(kProgram))
                out << "; quarre-setup sends " << number(bytes->median, 0) << " = "
                    << number(bytes->median / static_cast<double>(input.least_bytes), 3) << "x the least";
        }
        out << ".\n";
    }
}

namespace {

// The order here is the order of the printed rows. Each figure must also have an entry in kRows,
// or it silently gets no row.
constexpr Figure kSummaryFigures[] = {
    Figure::FirstPanelMs, Figure::StartCalls, Figure::RunCpuMs,      Figure::PeakMemoryMb,
    Figure::KeyEchoMs,    Figure::EscMs,      Figure::BigPasteCpuMs, Figure::IdleCpuMs,
};

}  // namespace

void print_summary_table(std::ostream& out, const TableInput& input) {
    out << "| figure |";
    for (const SubjectResult& subject : input.subjects) out << ' ' << subject.name << " |";
    out << " target | met |\n|---|";
    for (std::size_t i = 0; i < input.subjects.size(); ++i) out << "---|";
    out << "---|---|\n";
    for (const Figure figure : kSummaryFigures) {
        // Label, decimals, target and check come from the full table's entry, so the two tables
        // cannot disagree on a verdict for the same input.
        for (const Row& row : kRows) {
            if (row.figure != figure) continue;
            const Context context{input, row.figure};
            out << "| " << label_of(row, input) << " |";
            for (const SubjectResult& subject : input.subjects) {
                if (const auto summary = context.of(subject.name))
                    write_cell(out, *summary, row.decimals);
                else
                    out << " - |";
            }
            out << ' ' << (row.target.empty() ? "-" : row.target) << " | " << verdict(row, context) << " |\n";
        }
    }
}

namespace {

struct WindowsRow {
    Figure figure;
    std::string_view label;  // "%s" takes the idle time
    int decimals;
    bool floor_target;  // within 1.3 times the floor's: wine's own start and console dominate
};

constexpr WindowsRow kWindowsRows[] = {
    {Figure::FirstPanelMs, "exec of wine to first complete panel (ms)", 1, true},
    {Figure::IdleCpuMs, "CPU over %s waiting for a key, the terminal's processes (ms, stat)", 0, true},
    {Figure::IdleCpuUs, "CPU over %s waiting for a key, the terminal's processes (us, schedstat)", 0, true},
    {Figure::ServerIdleCpuUs, "wineserver's CPU over the same %s (us, schedstat)", 0, false},
};
// The printed target "<= 1.3x floor.exe" is written out separately and has to change with this.
constexpr int kWindowsFloorPercent = 130;

}  // namespace

void print_windows_table(std::ostream& out, const std::vector<SubjectResult>& subjects,
                         std::chrono::nanoseconds idle) {
    // Built so that label_of can read the idle time.
    const TableInput input{.subjects = subjects, .least_bytes = 0, .idle = idle, .paste_lengths = {}};
    out << "| figure |";
    for (const SubjectResult& subject : subjects) out << ' ' << subject.name << " |";
    out << " x floor.exe | target | met |\n|---|";
    for (std::size_t i = 0; i < subjects.size(); ++i) out << "---|";
    out << "---|---|---|\n";
    for (const WindowsRow& row : kWindowsRows) {
        // Serves label_of alone. Its paste stays kNoPaste, so "%s" becomes the idle time and the
        // empty paste lengths are not touched.
        const Row labelled{row.figure, row.label, row.decimals, "", nullptr};
        out << "| " << label_of(labelled, input) << " |";
        std::vector<std::optional<Summary>> summaries;
        for (const SubjectResult& subject : subjects) {
            const auto samples = subject.samples.find(row.figure);
            // An empty summary is stored too, so that indices 0 and 1 keep matching the first two
            // subjects.
            summaries.push_back(samples == subject.samples.end() ? std::nullopt : summarise(samples->second));
            const auto& summary = summaries.back();
            if (!summary) {
                out << " - |";
                continue;
            }
            write_cell(out, *summary, row.decimals);
        }
        // The size is tested first, so a run with fewer than two subjects never indexes past the
        // end.
        const bool both = summaries.size() >= 2 && summaries[0] && summaries[1];
        // A floor median of 0 rules out the ratio but not the verdict below, which multiplies: 0
        // against 0 shows "-" for the ratio and "yes" for the target.
        if (both && summaries[1]->median != 0)
            out << ' ' << number(summaries[0]->median / summaries[1]->median, 2) << " |";
        else
            out << " - |";
        if (!row.floor_target) {
            out << " - | - |\n";
            continue;
        }
        out << " <= 1.3x floor.exe |";
        if (!both)
            out << " - |\n";
        else
            out << ' '
                << (summaries[0]->median * 100 <= kWindowsFloorPercent * summaries[1]->median ? "yes"
                                                                                              : "**no**")
                << " |\n";
    }
}

}  // namespace quarre::bench
