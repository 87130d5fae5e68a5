// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The figures the benchmark measures, their samples per subject, and the
// table that shows them side by side with the ratios and the targets.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quarre::bench {

enum class Figure {
    FirstPanelMs,
    FirstPanelBytes,
    FirstPanelWrites,
    StartCpuMs,  // exec, first panel, break key, end
    StartFaults,
    StartCalls,       // exec to the first panel's write, sigaction apart
    StartSigactions,  // the sigaction calls on that way
    StartSignals,     // the signals they name
    RunBytes,
    RunCpuMs,
    PeakMemoryMb,
    KeyEchoMs,
    EscMs,
    EnterMs,
    PasteMs,  // the paste lengths in TableInput::paste_lengths, in turn
    PasteCpuMs,
    PasteFrames,
    BigPasteMs,
    BigPasteCpuMs,
    BigPasteFrames,
    HugePasteMs,
    HugePasteCpuMs,
    HugePasteFrames,
    IdleCpuMs,
    IdleCpuUs,
    ServerIdleCpuUs,  // wineserver's, while a program under wine waits
};

// The figures of one paste length.
struct PasteFigures {
    Figure settled;
    Figure cpu;
    Figure frames;
};
inline constexpr PasteFigures kPasteFigures[] = {
    {Figure::PasteMs, Figure::PasteCpuMs, Figure::PasteFrames},
    {Figure::BigPasteMs, Figure::BigPasteCpuMs, Figure::BigPasteFrames},
    {Figure::HugePasteMs, Figure::HugePasteCpuMs, Figure::HugePasteFrames},
};
inline constexpr std::size_t kPasteLengths = std::size(kPasteFigures);

using Samples = std::map<Figure, std::vector<double>>;

struct SubjectResult {
    std::string name;
    Samples samples;
};

struct TableInput {
    std::vector<SubjectResult> subjects;  // quarre-setup first
    std::size_t least_bytes = 0;          // the least that paints the first panel
    std::chrono::nanoseconds idle{};
    std::array<std::size_t, kPasteLengths> paste_lengths{};
};

// One Markdown table: a row a figure, a column a subject, then the ratios of
// quarre-setup's medians to the others' and the target with whether it is met.
void print_table(std::ostream& out, const TableInput& input);

// The short table of the figures a reader looks at first: medians and their
// ranges, of every subject, with the targets.
void print_summary_table(std::ostream& out, const TableInput& input);

// The table of the Windows programs under wine: quarre-setup.exe first, then
// floor.exe, then any other column, and the ratio of the first two's medians.
void print_windows_table(std::ostream& out, const std::vector<SubjectResult>& subjects,
                         std::chrono::nanoseconds idle);

}  // namespace quarre::bench
