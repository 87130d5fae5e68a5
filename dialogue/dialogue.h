// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The set-up dialogue: one straight run over a small run state. Every fallible
// step runs inside Run::step, which hands a RunError to the error trap and lets
// the run go on with the next statement.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dialogue/layout.h"
#include "dialogue/steps.h"
#include "platform/platform.h"

namespace quarre {

// The nine answers, in the order of the lines of QUARRE.CFG.
enum class Field : std::size_t {
    ColourAnswer,
    SerialPort,
    LineSpeed,
    Parity,
    DataBits,
    StopBits,
    ModemInit,
    DialMode,
    PlayerName,
};
inline constexpr std::size_t kFieldCount = 9;

struct ConfigRecord {
    std::array<std::string, kFieldCount> values{};
    std::string& operator[](Field field) { return values[static_cast<std::size_t>(field)]; }
    const std::string& operator[](Field field) const { return values[static_cast<std::size_t>(field)]; }
    friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};

struct ErrorTrap {
    bool armed = false;
    bool handling = false;
};

struct RunState {
    ConfigRecord record;
    bool colour_scheme = false;
    bool write_failed = false;
    std::string command_text;
    std::string device_name;  // recorded by the last device condition; never cleared
    ErrorTrap trap;
    std::optional<FileHandle> open_file;  // the configuration file while it is open
    bool file_written = false;            // QUARRE.CFG was replaced in full
};

inline constexpr std::string_view kConfigFileName = "QUARRE.CFG";
// The run gives up with this when QUARRE.CFG cannot be written in full.
inline constexpr std::string_view kQuittingMessage = "ERROR WRITING TO DISK. QUITTING.";

// The exit codes of a run that finishes: QUARRE.CFG replaced in full, or not.
inline constexpr int kWrittenExitCode = 0;
inline constexpr int kNotWrittenExitCode = 1;

// The command text: the arguments joined with blanks, leading blanks removed,
// at most 127 bytes.
std::string command_text_from(const std::vector<std::string>& arguments);

// What a harness may hand a run, to reach its failure paths and to watch it:
// the console's fault plan, and an observer told of every step as it begins.
// The program hands none.
struct RunProbes {
    FaultPlan faults{};
    std::function<void(StepId)> step_begun{};
};

class Run {
public:
    Run(Platform& platform, std::vector<std::string> arguments, RunProbes probes = {});

    // Runs the whole dialogue; returns how it ended.
    EndOfRun execute();

    // One step: a RunError raised inside goes to the error trap and the run
    // goes on after it.
    template <typename Body>
    void step(StepId id, Body&& body) {
        if (step_begun_) step_begun_(id);
        try {
            body();
        } catch (const RunError& error) {
            handle_error(error, id);
        }
    }

    // Ends the run; unwinds to execute() past every step guard.
    [[noreturn]] void end_run(int exit_code = kWrittenExitCode);

    Console& console() { return console_; }
    RunState& state() { return state_; }

private:
    // The error trap. `failed`: the step that raised it, for the report of a
    // failure the trap cannot take.
    void handle_error(const RunError& error, StepId failed);
    void finish();

    Platform& platform_;
    Console console_;
    std::function<void(StepId)> step_begun_;
    RunState state_;
    std::vector<std::string> arguments_;
};

// The panel and its frames. A frame's steps are those of the block `steps`.
enum class Scheme { Monochrome, Colour };
void draw_frame(Run& run, StepBlock steps, int top, int left, int height, int width);
void show_title_panel(Run& run, Scheme scheme);

// The questions.
bool ask_colour_question(Run& run);
void ask_setup_questions(Run& run);
// Blanks the question line in two steps: `first` and the one after it.
void clear_question_line(Run& run, int row, StepId first);

// Upper case: a-z become A-Z, every other byte stays.
std::string upper_case(std::string_view text);

// The configuration file.
void write_config_file(Run& run);

// The error trap's line: "ERROR ", the number in a field of two, " OCCURRED (WITH ".
std::string error_line_first_piece(int number);

// The fault of a failed file operation to the dialogue's error number, and
// whether it is a device condition (which records the device name).
struct [[nodiscard]] FileErrorKind {
    int number;
    bool device_condition;
};
FileErrorKind classify_file_fault(FileFault fault);

}  // namespace quarre
