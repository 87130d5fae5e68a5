// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What is measured: quarre-setup itself, the floor program, and the programs
// a user would pick instead, each as the commands the launcher runs and the
// way its screens are recognised.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/questions.h"
#include "terminal_screen.h"

namespace quarre::bench {

// A question as quarre-setup asks it (its prompt, before "? ") and the
// answer typed to it. The peers are asked the same.
struct Question {
    std::string_view prompt;
    std::string_view answer;
};

// The answers typed, in the order the questions are asked.
inline constexpr std::string_view kAnswers[] = {"Y", "COM2", "2400", "E", "7", "1", "M0", "P", "Ann"};
static_assert(std::size(kAnswers) == 1 + kSetupQuestionCount);

// The prompts are the dialogue's own.
inline constexpr std::array<Question, std::size(kAnswers)> kQuestions = [] {
    std::array<Question, std::size(kAnswers)> questions{};
    questions[0] = {kColourQuestion.prompt, kAnswers[0]};
    for (std::size_t i = 0; i < kSetupQuestionCount; ++i)
        questions[i + 1] = {kSetupQuestions[i].prompt, kAnswers[i + 1]};
    return questions;
}();
inline constexpr int kQuestionCount = static_cast<int>(std::size(kQuestions));

enum class SubjectKind {
    Program,   // quarre-setup, either build
    Floor,     // one prepared screen in one write
    Dialog,    // nine dialog input boxes
    Whiptail,  // nine whiptail input boxes, one after the other
};

struct Subject {
    std::string name;
    SubjectKind kind;
    std::vector<std::vector<std::string>> programs;  // for the launcher, in order

    bool asks_questions() const { return kind != SubjectKind::Floor; }
    bool is_peer() const { return kind == SubjectKind::Dialog || kind == SubjectKind::Whiptail; }
};

// quarre-setup as the project builds it (static), or, named "packaged", as the
// Debian package has it (dynamic, position-independent, bound at start).
Subject program_subject(const std::filesystem::path& binary, std::string name = "quarre-setup");
Subject floor_subject(const std::filesystem::path& floor, std::string screen);
Subject dialog_subject(const std::filesystem::path& dialog);
Subject chained_dialog_subject(const std::filesystem::path& dialog);
Subject whiptail_subject(const std::filesystem::path& whiptail);
// quarre-setup.exe and the Windows floor program, each run by `wine`.
Subject windows_program_subject(const std::filesystem::path& wine, const std::filesystem::path& exe);
Subject windows_floor_subject(const std::filesystem::path& wine, const std::filesystem::path& floor);

// Where `name` is found along PATH.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

// The question `index` (0-based) is on the screen, ready for typing.
bool prompt_shown(const Subject& subject, const e2e::TerminalScreen& screen, int index);

// The first screen is there: for quarre-setup the title panel with the
// question frame's bottom row and the colour prompt, for a peer its first box.
// (The floor's is told by comparison with quarre-setup's.)
bool first_screen_shown(const Subject& subject, const e2e::TerminalScreen& screen);

}  // namespace quarre::bench
