// The figures the benchmark measures, their samples per subject, and the
// table that shows them side by side with the ratios and the targets.
#pragma once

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
    RunBytes,
    RunCpuMs,
    PeakMemoryMb,
    KeyEchoMs,
    EscMs,
    EnterMs,
    PasteMs,
    PasteFrames,
    IdleCpuMs,
    IdleCpuUs,
};

using Samples = std::map<Figure, std::vector<double>>;

struct SubjectResult {
    std::string name;
    Samples samples;
};

struct TableInput {
    std::vector<SubjectResult> subjects;  // quarre-setup first
    std::size_t least_bytes = 0;          // the least that paints the first panel
    std::chrono::nanoseconds idle{};
    std::size_t paste_length = 0;
};

// One Markdown table: a row a figure, a column a subject, then the ratios of
// quarre-setup's medians to the others' and the target with whether it is met.
void print_table(std::ostream& out, const TableInput& input);

}  // namespace quarre::bench
