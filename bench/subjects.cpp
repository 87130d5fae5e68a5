// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "subjects.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace quarre::bench {
namespace {

// The frame below the question line: rows 16-19, columns 5-74.
constexpr int kQuestionFrameBottom = 19;
constexpr int kQuestionFrameLeft = 5;
constexpr int kQuestionFrameWidth = 70;
constexpr std::string_view kBottomLeft = "\xE2\x95\x9A";   // U+255A
constexpr std::string_view kHorizontal = "\xE2\x95\x90";   // U+2550
constexpr std::string_view kBottomRight = "\xE2\x95\x9D";  // U+255D

// The peers' boxes: 8 rows by 70 columns, as many as the prompts need.
constexpr std::string_view kBoxHeight = "8";
constexpr std::string_view kBoxWidth = "70";
// Their answers go to descriptor 3, which the launcher opens on /dev/null.
constexpr std::string_view kAnswerFd = "3";
constexpr std::string_view kPeerButton = "Cancel";

// A prompt as the peers are given it: without the trailing blank, and with
// single blanks, since dialog folds runs of them when it lays out a box.
std::string peer_prompt(std::string_view prompt) {
    std::string text;
    for (char c : prompt.substr(0, prompt.find_last_not_of(' ') + 1))
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    return text;
}

std::vector<std::string> input_box(const std::filesystem::path& program, const Question& question) {
    return {program.string(),
            "--output-fd",
            std::string(kAnswerFd),
            "--inputbox",
            peer_prompt(question.prompt),
            std::string(kBoxHeight),
            std::string(kBoxWidth)};
}

std::string question_frame_bottom() {
    std::string row(kBottomLeft);
    for (int i = 0; i < kQuestionFrameWidth - 2; ++i) row += kHorizontal;
    row += kBottomRight;
    return row;
}

}  // namespace

Subject program_subject(const std::filesystem::path& binary, std::string name) {
    // No argument: the banner ending, whose pause is the shorter.
    return Subject{std::move(name), SubjectKind::Program, {{binary.string()}}};
}

Subject floor_subject(const std::filesystem::path& floor, std::string screen) {
    return Subject{"floor", SubjectKind::Floor, {{floor.string(), std::move(screen)}}};
}

Subject dialog_subject(const std::filesystem::path& dialog) {
    // As a script asks: one dialog run a box, one after the other.
    Subject subject{"dialog", SubjectKind::Dialog, {}};
    for (const Question& question : kQuestions) subject.programs.push_back(input_box(dialog, question));
    return subject;
}

Subject chained_dialog_subject(const std::filesystem::path& dialog) {
    // dialog at its leanest: one process, the boxes chained with --and-widget.
    std::vector<std::string> command{dialog.string(), "--output-fd", std::string(kAnswerFd)};
    for (const Question& question : kQuestions) {
        if (&question != &kQuestions[0]) command.emplace_back("--and-widget");
        command.insert(command.end(), {"--inputbox", peer_prompt(question.prompt), std::string(kBoxHeight),
                                       std::string(kBoxWidth)});
    }
    return Subject{"dialog-chained", SubjectKind::Dialog, {command}};
}

Subject whiptail_subject(const std::filesystem::path& whiptail) {
    // whiptail shows one box a run: nine runs, one after the other.
    Subject subject{"whiptail", SubjectKind::Whiptail, {}};
    for (const Question& question : kQuestions) subject.programs.push_back(input_box(whiptail, question));
    return subject;
}

Subject windows_program_subject(const std::filesystem::path& wine, const std::filesystem::path& exe) {
    return Subject{"quarre-setup.exe", SubjectKind::Program, {{wine.string(), exe.string()}}};
}

Subject windows_floor_subject(const std::filesystem::path& wine, const std::filesystem::path& floor) {
    return Subject{"floor.exe", SubjectKind::Floor, {{wine.string(), floor.string()}}};
}

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "/usr/bin:/bin";
    while (!directories.empty()) {
        const std::size_t end = std::min(directories.find(':'), directories.size());
        const std::filesystem::path candidate = std::filesystem::path(directories.substr(0, end)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        directories.remove_prefix(std::min(end + 1, directories.size()));
    }
    return std::nullopt;
}

bool prompt_shown(const Subject& subject, const e2e::TerminalScreen& screen, int index) {
    const Question& question = kQuestions[index];
    if (subject.kind == SubjectKind::Program)
        return screen.cursor().visible && screen.contains(std::string(question.prompt) + "? ");
    return screen.contains(peer_prompt(question.prompt)) && screen.contains(kPeerButton);
}

bool first_screen_shown(const Subject& subject, const e2e::TerminalScreen& screen) {
    if (subject.kind == SubjectKind::Program) {
        static const std::string bottom = question_frame_bottom();
        return screen.text_at(kQuestionFrameBottom, kQuestionFrameLeft, kQuestionFrameWidth) == bottom &&
               prompt_shown(subject, screen, 0);
    }
    return prompt_shown(subject, screen, 0);
}

}  // namespace quarre::bench
