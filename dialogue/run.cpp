// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The run from start to end: the panel, the questions, the file, the pause
// and one of the two endings. Every way of ending goes through end_run, which
// unwinds to execute(), so the terminal is always handed back.
#include <algorithm>
#include <utility>

#include "dialogue/dialogue.h"

namespace quarre {

namespace {
constexpr std::size_t kLongestCommandText = 127;
constexpr double kCompletionSeconds = 1;  // "Configuration file written." stays this long

// The ending for the main program: its message on the question line.
constexpr std::string_view kHandOffSwitch = "/S";
constexpr PlacedText kHandOffMessage{kQuestionRow, 22, "Returning to Main Quarrendel Program!"};
constexpr SchemeColour kHandOffColour{23, 30};  // blinking white, blinking yellow
constexpr double kHandOffSeconds = 4;

// The ending at the command line: the banner on a cleared screen.
constexpr PlacedText kBanner{2, 1, "Modem Quarrendel Ver 2.0 by Tobin Vaskeray,  03/88"};
constexpr SchemeColour kBannerColour{kKeepColour, 14};
}  // namespace

std::string command_text_from(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (&argument != &arguments.front()) text += ' ';
        text += argument;
    }
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    if (text.size() > kLongestCommandText) text.resize(kLongestCommandText);
    return text;
}

Run::Run(Platform& platform, std::vector<std::string> arguments, RunProbes probes)
    : platform_(platform),
      console_(platform, std::move(probes.faults)),
      step_begun_(std::move(probes.step_begun)),
      arguments_(std::move(arguments)) {}

EndOfRun Run::execute() {
    EndOfRun end;
    try {
        console_.open_console();
        state_ = RunState{};
        state_.trap.armed = true;
        step(StepBlock::CommandText, [&] { state_.command_text = command_text_from(arguments_); });

        show_title_panel(*this, Scheme::Monochrome);
        if (ask_colour_question(*this)) {
            state_.colour_scheme = true;
            show_title_panel(*this, Scheme::Colour);
        }
        ask_setup_questions(*this);
        write_config_file(*this);
        step(StepBlock::CompletionPause, [&] { console_.pause_seconds(kCompletionSeconds); });

        if (state_.command_text == kHandOffSwitch) {
            clear_question_line(*this, kQuestionRow, StepBlock::HandOffLineCleared);
            step(StepBlock::HandOffPlaced,
                 [&] { console_.locate(kHandOffMessage.row, kHandOffMessage.column); });
            const int colour = colour_in_scheme(kHandOffColour, state_.colour_scheme);
            step(StepBlock::HandOffColour, [&] { console_.set_colour(colour); });
            step(StepBlock::HandOffMessage, [&] { console_.write_line(kHandOffMessage.text); });
            step(StepBlock::HandOffPause, [&] { console_.pause_seconds(kHandOffSeconds); });
        } else {
            step(StepBlock::BannerScreenCleared, [&] { console_.clear_screen(); });
            step(StepBlock::BannerPlaced, [&] { console_.locate(kBanner.row, kBanner.column); });
            const int colour = colour_in_scheme(kBannerColour, state_.colour_scheme);
            if (colour != kKeepColour) step(StepBlock::BannerColour, [&] { console_.set_colour(colour); });
            step(StepBlock::BannerWritten, [&] { console_.write_line(kBanner.text); });
        }
        end_run(kWrittenExitCode);
    } catch (const EndOfRun& ended) {
        end = ended;
    }
    finish();
    return end;
}

void Run::end_run(int exit_code) { throw EndOfRun::finished(exit_code); }

void Run::finish() {
    console_.wait_for_tone();
    // A file not committed by now was not written in full: the old one stays.
    if (state_.open_file) {
        platform_.files.discard(*state_.open_file);
        state_.open_file.reset();
    }
    console_.close_console();
}

}  // namespace quarre
