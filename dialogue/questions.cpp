// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The nine questions on the question line, as the table of questions.h says.
// Nothing typed is validated and no question is asked twice.
#include "dialogue/questions.h"

#include <iterator>

#include "dialogue/dialogue.h"

namespace quarre {

namespace {

constexpr SchemeColour kSetupColour{kKeepColour, 3};
constexpr PlacedText kModemWarning{kQuestionRow, kQuestionColumn,
                                   "Do NOT need 'AT' at the beginning or 'ATZ'"};

constexpr std::string_view kAtPrefix = "AT";

// The blanking of a question line: its placement, then its blanks.
enum LineClearingStep : int { LinePlaced, LineBlanked, kLineClearingSteps };
static_assert(kLineClearingSteps <= step_count(StepBlock::SetupLineCleared) &&
              kLineClearingSteps <= step_count(StepBlock::HandOffLineCleared));

// The steps of one question, as offsets in its block of numbers.
enum QuestionStep : int {
    WarningPlaced,
    WarningWritten,
    Placed,
    Answered,
    Defaulted,
    UpperCased,
    Shortened,  // cut to one character, or its "AT" removed
    LineCleared,
    SecondLineCleared = LineCleared + kLineClearingSteps,
    kQuestionSteps = SecondLineCleared + kLineClearingSteps,
};
static_assert(kQuestionSteps <= step_count(StepBlock::ColourQuestion));
static_assert(kQuestionSteps * static_cast<int>(std::size(kSetupQuestions)) <=
              step_count(StepBlock::SetupQuestions));

// The placement, the question, the test for an empty answer and the default;
// true when the default was put in.
bool ask_answer(Run& run, const Question& question, StepId steps) {
    Console& console = run.console();
    std::string& field = run.state().record[question.field];
    run.step(steps.next(Placed), [&] { console.locate(question_row(question), kQuestionColumn); });
    run.step(steps.next(Answered), [&] { field = read_answer(console, question.prompt); });
    if (!field.empty()) return false;
    run.step(steps.next(Defaulted),
             [&] { field = console.allocate_text([&] { return std::string(question.default_answer); }); });
    return true;
}

void normalise(Run& run, const Question& question, StepId steps) {
    if (question.normalisation == Normalisation::None) return;
    Console& console = run.console();
    std::string& field = run.state().record[question.field];
    run.step(steps.next(UpperCased),
             [&] { field = console.allocate_text([&] { return upper_case(field); }); });
    if (question.normalisation == Normalisation::UpperFirst) {
        run.step(steps.next(Shortened),
                 [&] { field = console.allocate_text([&] { return field.substr(0, 1); }); });
    } else if (question.normalisation == Normalisation::UpperNoAt && field.starts_with(kAtPrefix)) {
        run.step(steps.next(Shortened),
                 [&] { field = console.allocate_text([&] { return field.substr(kAtPrefix.size()); }); });
    }
}

void ask_setup_question(Run& run, const Question& question, StepId steps) {
    Console& console = run.console();
    if (question.modem) {
        run.step(steps.next(WarningPlaced), [&] { console.locate(kModemWarning.row, kModemWarning.column); });
        run.step(steps.next(WarningWritten), [&] { console.write_line(kModemWarning.text); });
    }
    const bool defaulted = ask_answer(run, question, steps);
    // The modem question's default stands for no initialisation string.
    if (!(question.modem && defaulted)) normalise(run, question, steps);
    clear_question_line(run, kQuestionRow, steps.next(LineCleared));
    if (question.modem) clear_question_line(run, question_row(question), steps.next(SecondLineCleared));
}

}  // namespace

std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

void clear_question_line(Run& run, int row, StepId first) {
    Console& console = run.console();
    run.step(first.next(LinePlaced), [&] { console.locate(row, kQuestionColumn); });
    run.step(first.next(LineBlanked),
             [&] { console.write_line(console.repeat_char(kQuestionLineBlanks, ' ')); });
}

bool ask_colour_question(Run& run) {
    ask_answer(run, kColourQuestion, StepBlock::ColourQuestion);
    normalise(run, kColourQuestion, StepBlock::ColourQuestion);
    return run.state().record[Field::ColourAnswer].starts_with('Y');
}

void ask_setup_questions(Run& run) {
    const int colour = colour_in_scheme(kSetupColour, run.state().colour_scheme);
    if (colour != kKeepColour) run.step(StepBlock::SetupColour, [&] { run.console().set_colour(colour); });
    clear_question_line(run, kQuestionRow, StepBlock::SetupLineCleared);
    for (std::size_t i = 0; i < std::size(kSetupQuestions); ++i) {
        ask_setup_question(run, kSetupQuestions[i],
                           {StepBlock::SetupQuestions, kQuestionSteps * static_cast<int>(i)});
    }
}

}  // namespace quarre
