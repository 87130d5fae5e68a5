// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// QUARRE.CFG: the nine answers, one per line, each ended by CR LF. The lines
// go to a temporary file that replaces the old one only once all of them and
// the close have succeeded; a failure leaves the old file as it was.
#include <cstdint>
#include <span>

#include "dialogue/dialogue.h"

namespace quarre {
namespace {

constexpr PlacedText kWritingMessage{kQuestionRow, 28, "Writing QUARRE.CFG file"};
constexpr PlacedText kWrittenMessage{kQuestionRow, 27, "Configuration file written."};
constexpr SchemeColour kWritingColour{kKeepColour, 14};
constexpr SchemeColour kWrittenColour{15, 13};
constexpr std::string_view kLineEnd = "\r\n";

[[noreturn]] void raise_file_error(Run& run, FileFault fault) {
    const FileErrorKind kind = classify_file_fault(fault);
    if (kind.device_condition) run.state().device_name = run.console().files().device_name();
    throw RunError{kind.number};
}

FileHandle open_file(Run& run) {
    if (!run.state().open_file) raise_file_error(run, FileFault::Other);
    return *run.state().open_file;
}

// Hands `text` to the file system at once, as one write; an empty text
// makes no write.
void write_text(Run& run, FileHandle file, std::string_view text) {
    if (text.empty()) return;
    std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (const FileFault fault = run.console().files().write(file, bytes); fault != FileFault::None) {
        raise_file_error(run, fault);
    }
}

// One line of the file: the field's bytes as stored, then the line end. A
// failed text leaves its line end unwritten.
void write_file_line(Run& run, Field field, int& lines_written) {
    const FileHandle file = open_file(run);
    write_text(run, file, run.state().record[field]);
    write_text(run, file, kLineEnd);
    ++lines_written;
}

// Written where the cursor stands, in the colours in force.
[[noreturn]] void quit(Run& run) {
    run.step(StepBlock::QuittingMessage, [&] { run.console().write_line(kQuittingMessage); });
    run.end_run(kNotWrittenExitCode);
}

}  // namespace

void write_config_file(Run& run) {
    Console& console = run.console();
    RunState& state = run.state();
    // Through the console, which shows the screen first: "Writing QUARRE.CFG
    // file" is up while a slow disk takes its time.
    FileSystem& files = console.files();

    run.step(StepBlock::WritingColour, [&] {
        const int colour = colour_in_scheme(kWritingColour, state.colour_scheme);
        if (colour != kKeepColour) console.set_colour(colour);
    });
    run.step(StepBlock::WritingPlaced, [&] { console.locate(kWritingMessage.row, kWritingMessage.column); });
    run.step(StepBlock::WritingMessage, [&] { console.write_line(kWritingMessage.text); });

    run.step(StepBlock::FileCreated, [&] {
        const auto [file, fault] = files.create_replacement(kConfigFileName);
        if (fault != FileFault::None) raise_file_error(run, fault);
        state.open_file = file;
    });
    if (state.write_failed) {
        // A failure earlier in the run, or of the create: the old file, or its
        // absence, stays.
        run.step(StepBlock::FileDiscarded, [&] {
            if (state.open_file) files.discard(*state.open_file);
            state.open_file.reset();
        });
        quit(run);
    }

    // One step a line, in the order of the fields.
    static_assert(static_cast<int>(kFieldCount) <= step_count(StepBlock::FileLines));
    int lines_written = 0;
    for (std::size_t line = 0; line < kFieldCount; ++line) {
        run.step({StepBlock::FileLines, static_cast<int>(line)},
                 [&] { write_file_line(run, static_cast<Field>(line), lines_written); });
    }

    // The close: committed only when every line got through. The file counts
    // as closed afterwards, whatever happened.
    run.step(StepBlock::FileClosed, [&] {
        // A request to end the run at once ends it here, the temporary file discarded.
        run.console().signal_test();
        const FileHandle file = open_file(run);
        state.open_file.reset();
        if (lines_written != static_cast<int>(kFieldCount)) {
            files.discard(file);
            return;
        }
        if (const FileFault fault = files.commit(file); fault != FileFault::None)
            raise_file_error(run, fault);
        state.file_written = true;
    });
    if (!state.file_written) quit(run);

    run.step(StepBlock::WrittenLinePlaced, [&] { console.locate(kQuestionRow, kQuestionColumn); });
    run.step(StepBlock::WrittenLineBlanked,
             [&] { console.write_line(console.repeat_char(kWrittenLineBlanks, ' ')); });
    run.step(StepBlock::WrittenColour,
             [&] { console.set_colour(colour_in_scheme(kWrittenColour, state.colour_scheme)); });
    run.step(StepBlock::WrittenPlaced, [&] { console.locate(kWrittenMessage.row, kWrittenMessage.column); });
    run.step(StepBlock::WrittenMessage, [&] { console.write_line(kWrittenMessage.text); });
}

}  // namespace quarre
