// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The error trap: a failed step is reported on a black-on-white error screen
// with its number, the recorded device and a translation, WriteFailed is set,
// and after one second the run goes on with the next step over that screen.
// A failure while the trap is at work is not trapped again: a one-line report
// ends the run.
#include <iterator>
#include <string>

#include "dialogue/dialogue.h"

namespace quarre {

namespace {

// A row of the translation shown for an error number.
struct Translation {
    int number;
    PlacedText line;
};

constexpr Translation kTranslations[] = {
    {25, {18, 26, "TRANSLATION:  DEVICE FAULT!"}},
    {27, {18, 24, "YOUR PRINTER IS OUT OF PAPER?"}},
    {53, {18, 20, "THE FILE YOU REQUESTED CAN'T BE LOCATED"}},
    {57, {18, 22, "SERIOUS HARDWARE PROBLEM HAS OCCURRED!"}},
    {57, {19, 23, "DISK FORMAT DIFFERENT/PRINTER NOT ON?"}},
    {61, {18, 30, "YOUR DISK IS FULL!"}},
    {70, {18, 22, "WRITE-PROTECT TAB IS ON YOUR DISK!"}},
    {71, {18, 28, "YOUR DRIVE DOOR IS OPEN?"}},
    {72, {18, 22, "COMPUTER SAYS YOUR DISK IS FAULTY.."}},
};

constexpr int kErrorLineRow = 6;
constexpr int kErrorLineColumn = 28;
constexpr double kPauseSeconds = 1;  // the error screen stands this long before the run goes on
constexpr PlacedText kNotices[] = {
    {8, 34, "PLEASE FIX"},
    {10, 29, "PRESS ANY KEY TO EXIT"},
};

// "Error N  at pgm-ctr: P ", the report of a failure the trap cannot take: P
// is the number of the step that failed.
std::string report_line(int number, int position) {
    return "Error " + std::to_string(number) + "  at pgm-ctr: " + std::to_string(position) + " ";
}

}  // namespace

std::string error_line_first_piece(int number) {
    std::string field = std::to_string(number);
    if (field.size() > 2) {
        field = "%" + field + " ";
    } else if (field.size() < 2) {
        field.insert(0, 2 - field.size(), ' ');
    }
    return "ERROR " + field + " OCCURRED (WITH ";
}

// The steps of each notice and of each translation row, as offsets in their blocks.
enum TextStep : int { TextPlaced, TextWritten, kStepsPerText };
static_assert(kStepsPerText * static_cast<int>(std::size(kNotices)) <= step_count(StepBlock::TrapNotices));
static_assert(kStepsPerText * static_cast<int>(std::size(kTranslations)) <=
              step_count(StepBlock::TrapTranslations));

void Run::handle_error(const RunError& error, StepId failed) {
    ErrorTrap& trap = state_.trap;
    Console& console = console_;

    auto set_colours = [&](Colours colours) { console.set_colour(colours.foreground, colours.background); };

    // Ends the run with the report line; the rest of the screen stays.
    auto report = [&](int number, StepId step) {
        try {
            set_colours(kNormalColours);
        } catch (const RunError&) {
            // The report is the last word; a failure here has nowhere else to show.
        }
        console.new_line();
        console.write_text(report_line(number, step_number(step)));
        trap.handling = false;
        // The exit code tells the caller whether the file was written; once it
        // has been replaced in full, a failure on the screen does not undo that.
        end_run(state_.file_written ? kWrittenExitCode : kNotWrittenExitCode);
    };
    if (trap.handling || !trap.armed) report(error.number, failed);

    trap.handling = true;
    // Each of the trap's own steps; a failure in one of them is reported.
    auto trap_step = [&](StepId step, auto&& body) {
        try {
            body();
        } catch (const RunError& failure) {
            report(failure.number, step);
        }
    };

    const int number = error.number;
    const std::string device = state_.device_name;
    trap_step(StepBlock::TrapBeep, [&] { console.beep(); });
    trap_step(StepBlock::TrapColour, [&] { set_colours(kErrorScreenColours); });
    trap_step(StepBlock::TrapScreenCleared, [&] { console.clear_screen(); });
    trap_step(StepBlock::TrapErrorLinePlaced, [&] { console.locate(kErrorLineRow, kErrorLineColumn); });
    trap_step(StepBlock::TrapErrorLine, [&] {
        console.write_text(error_line_first_piece(number));
        console.write_line(device + ")");
    });
    // Places and writes the text at `index` in `block`: two steps of it.
    auto placed_text = [&](StepBlock block, std::size_t index, const PlacedText& line) {
        const StepId steps{block, kStepsPerText * static_cast<int>(index)};
        trap_step(steps.next(TextPlaced), [&] { console.locate(line.row, line.column); });
        trap_step(steps.next(TextWritten), [&] { console.write_line(line.text); });
    };
    for (std::size_t i = 0; i < std::size(kNotices); ++i) placed_text(StepBlock::TrapNotices, i, kNotices[i]);
    state_.write_failed = true;
    for (std::size_t i = 0; i < std::size(kTranslations); ++i) {
        if (kTranslations[i].number == number)
            placed_text(StepBlock::TrapTranslations, i, kTranslations[i].line);
    }
    trap_step(StepBlock::TrapPause, [&] { console.pause_seconds(kPauseSeconds); });
    trap_step(StepBlock::TrapColoursRestored, [&] { set_colours(kNormalColours); });
    trap.handling = false;
}

}  // namespace quarre
