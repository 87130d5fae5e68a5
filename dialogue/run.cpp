// The run from start to end: the panel, the questions, the file, the pause
// and one of the two endings. Every way of ending goes through end_run, which
// unwinds to execute(), so the terminal is always handed back.
#include <algorithm>
#include <utility>

#include "dialogue/dialogue.h"

namespace quarre {

namespace {
constexpr std::size_t kLongestCommandText = 127;
constexpr std::string_view kHandOffSwitch = "/S";
constexpr std::string_view kHandOffMessage = "Returning to Main Quarrendel Program!";
constexpr std::string_view kBanner = "Modem Quarrendel Ver 2.0 by Tobin Vaskeray,  03/88";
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
        step(Step::CommandText, [&] { state_.command_text = command_text_from(arguments_); });

        show_title_panel(*this, Scheme::Monochrome);
        if (ask_colour_question(*this)) {
            state_.colour_scheme = true;
            show_title_panel(*this, Scheme::Colour);
        }
        ask_setup_questions(*this);
        write_config_file(*this);
        step(Step::CompletionPause, [&] { console_.pause_seconds(1); });

        if (state_.command_text == kHandOffSwitch) {
            clear_question_line(*this, 17, Step::HandOffLineCleared);
            step(Step::HandOffPlaced, [&] { console_.locate(17, 22); });
            step(Step::HandOffColour, [&] { console_.set_colour(state_.colour_scheme ? 30 : 23); });
            step(Step::HandOffMessage, [&] { console_.write_line(kHandOffMessage); });
            step(Step::HandOffPause, [&] { console_.pause_seconds(4); });
        } else {
            step(Step::BannerScreenCleared, [&] { console_.clear_screen(); });
            step(Step::BannerPlaced, [&] { console_.locate(2, 1); });
            if (state_.colour_scheme) step(Step::BannerColour, [&] { console_.set_colour(14); });
            step(Step::BannerWritten, [&] { console_.write_line(kBanner); });
        }
        end_run(0);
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
