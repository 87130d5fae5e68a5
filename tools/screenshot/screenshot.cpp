// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre_screenshot PROGRAM SHOT OUTPUT.svg
//
// Runs quarre-setup in a pseudo-terminal of 80x25, drives it to one of the
// states that the README shows, and writes that screen as an SVG picture.
// Fails, with the screen it saw, when the program does not reach the state.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "dialogue/questions.h"
#include "screen_picture.h"
#include "temp_directory.h"
#include "terminal_session.h"

namespace quarre::screenshot {
namespace {

using namespace std::chrono_literals;
using e2e::TerminalSession;

// How long output may keep arriving after a state has been recognised: the
// rest of a frame that came in pieces.
constexpr auto kSettle = 300ms;

bool prompt_waits_at(TerminalSession& session, std::string_view prompt, int row, int column) {
    return session.wait_until([&] {
        const e2e::CursorState cursor = session.screen().cursor();
        return session.screen().contains(prompt) && cursor.visible && cursor.row == row &&
               cursor.column == column;
    });
}

// `question` is asked, with `typed` typed so far: its prompt, "? " and the
// typed text on its row, the cursor after them.
bool question_waits(TerminalSession& session, const Question& question, std::string_view typed = {}) {
    const std::string shown = std::string(question.prompt) + "? " + std::string(typed);
    return prompt_waits_at(session, shown, question_row(question),
                           kQuestionColumn + static_cast<int>(shown.size()));
}

// The panel as it first appears, in the monochrome scheme, asking for colour.
bool monochrome_panel(TerminalSession& session) { return question_waits(session, kColourQuestion); }

// The panel drawn again in colour, with an answer being typed.
bool colour_question(TerminalSession& session) {
    if (!monochrome_panel(session)) return false;
    session.send("\r");
    const Question& port = kSetupQuestions[0];
    if (!question_waits(session, port)) return false;
    session.send("com2");
    return question_waits(session, port, "com2");
}

// A QUARRE.CFG that may not be written: every question answered, the
// creation is refused and the run ends on the error screen.
void read_only_config(const std::filesystem::path& directory) {
    const std::filesystem::path config = directory / kConfigFileName;
    std::ofstream file(config, std::ios::binary);
    file << "Y\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n";
    file.close();
    if (!file) throw std::runtime_error("cannot write " + config.string());
    if (::chmod(config.c_str(), 0444) != 0)
        throw std::system_error(errno, std::generic_category(), "chmod " + config.string());
}

bool error_screen(TerminalSession& session) {
    if (!monochrome_panel(session)) return false;
    session.send("\r");
    for (const Question& question : kSetupQuestions) {
        if (!question_waits(session, question)) return false;
        session.send("\r");
    }
    const std::optional<e2e::ExitStatus> status = session.wait_exit();
    return status == e2e::exited_with(1) && session.screen().contains("ERROR 75 OCCURRED");
}

struct Shot {
    std::string_view name;
    std::string_view title;
    std::function<void(const std::filesystem::path&)> prepare;
    std::function<bool(TerminalSession&)> drive;
};

const std::vector<Shot>& shots() {
    static const std::vector<Shot> table = {
        {"monochrome-panel",
         "quarre-setup: the title panel in monochrome, asking whether to use colour",
         {},
         monochrome_panel},
        {"colour-question",
         "quarre-setup: the title panel in colour, with the serial port question",
         {},
         colour_question},
        {"error-screen", "quarre-setup: the error screen for a QUARRE.CFG that may not be written",
         read_only_config, error_screen},
    };
    return table;
}

const Shot* find_shot(std::string_view name) {
    for (const Shot& shot : shots())
        if (shot.name == name) return &shot;
    return nullptr;
}

int usage() {
    std::cerr << "usage: quarre_screenshot PROGRAM SHOT OUTPUT.svg\nshots:";
    for (const Shot& shot : shots()) std::cerr << ' ' << shot.name;
    std::cerr << '\n';
    return 2;
}

int run(std::span<char*> arguments) {
    if (arguments.size() != 4) return usage();
    const Shot* shot = find_shot(arguments[2]);
    if (shot == nullptr) return usage();
    const std::filesystem::path output = arguments[3];

    e2e::TempDirectory directory;
    if (shot->prepare) shot->prepare(directory.path());
    TerminalSession session(e2e::SessionOptions{
        // The program starts in its own directory: a relative name would be lost.
        .program = std::filesystem::absolute(arguments[1]),
        .arguments = {},
        .size = {25, 80},
        .term = "xterm-256color",
        .locale = "C.UTF-8",
        // The exact PC colours, whatever the terminal's theme.
        .environment = {"COLORTERM=truecolor"},
        .working_directory = directory.path(),
    });
    if (!shot->drive(session)) {
        std::cerr << "quarre_screenshot: " << shot->name << " not reached\n" << session.describe();
        return 1;
    }
    session.wait_until([] { return false; }, kSettle);

    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << to_svg(picture_of(session.screen()), shot->title);
    file.close();
    if (!file) {
        std::cerr << "quarre_screenshot: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace quarre::screenshot

int main(int argc, char** argv) {
    try {
        return quarre::screenshot::run(std::span<char*>(argv, static_cast<std::size_t>(argc)));
    } catch (const std::exception& error) {
        std::cerr << "quarre_screenshot: " << error.what() << '\n';
        return 1;
    }
}
