// What is measured: quarre-setup itself, the floor program, and the programs
// a user would pick instead, each as the commands the launcher runs and the
// way its screens are recognised.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_screen.h"

namespace quarre::bench {

// A question as quarre-setup asks it (its prompt, before "? ") and the
// answer typed to it. The peers are asked the same.
struct Question {
    std::string_view prompt;
    std::string_view answer;
};

inline constexpr Question kQuestions[] = {
    {"Do you want colour? [Y]es (N)o ", "Y"},      {"What Com Port  i.e. [COM1], COM2 ", "COM2"},
    {"What Baud Rate i.e. [1200], 2400 ", "2400"}, {"Use what Parity  i.e. [N], E ", "E"},
    {"How may Databits  i.e. [8], 7 ", "7"},       {"How may Stopbits  i.e. [1], 0 ", "1"},
    {"Modem Init. String (Enter)=None ", "M0"},    {"Use [T]one, (P)ulse ", "P"},
    {"What is your first name ", "Ann"},
};
inline constexpr int kQuestionCount = static_cast<int>(std::size(kQuestions));

enum class SubjectKind {
    Program,   // quarre-setup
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

Subject program_subject(const std::filesystem::path& binary);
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
