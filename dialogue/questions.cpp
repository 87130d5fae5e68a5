// The nine questions on the question line: one table of rows, prompts,
// defaults and normalisations. Nothing typed is validated and no question is
// asked twice.
#include <iterator>
#include <utility>

#include "dialogue/dialogue.h"

namespace quarre {

namespace {

enum class Normalisation {
    None,
    UpperCase,
    UpperFirst,  // upper case, then cut to the first character
    UpperNoAt,   // upper case, then one leading "AT" removed; the default skips it
};

struct Question {
    Field field;
    int row;
    std::string_view prompt;
    std::string_view default_answer;
    Normalisation normalisation;
    std::string_view warning;  // a line put on row 17 before a question on row 18
};

constexpr int kQuestionColumn = 6;
constexpr int kQuestionLine = 17;
constexpr int kSetupColour = 3;
constexpr int kClearingBlanks = 65;

constexpr Question kColourQuestion{Field::ColourAnswer,      17, "Do you want colour? [Y]es (N)o ", "Y",
                                   Normalisation::UpperCase, {}};

constexpr Question kSetupQuestions[] = {
    {Field::SerialPort, 17, "What Com Port  i.e. [COM1], COM2 ", "COM1", Normalisation::UpperCase, {}},
    {Field::LineSpeed, 17, "What Baud Rate i.e. [1200], 2400 ", "1200", Normalisation::None, {}},
    {Field::Parity, 17, "Use what Parity  i.e. [N], E ", "N", Normalisation::UpperFirst, {}},
    {Field::DataBits, 17, "How may Databits  i.e. [8], 7 ", "8", Normalisation::None, {}},
    {Field::StopBits, 17, "How may Stopbits  i.e. [1], 0 ", "1", Normalisation::None, {}},
    {Field::ModemInit, 18, "Modem Init. String (Enter)=None ", "**", Normalisation::UpperNoAt,
     "Do NOT need 'AT' at the beginning or 'ATZ'"},
    {Field::DialMode, 17, "Use [T]one, (P)ulse ", "T", Normalisation::UpperFirst, {}},
    {Field::PlayerName, 17, "What is your first name ", "The other guy", Normalisation::UpperCase, {}},
};

constexpr std::string_view kAtPrefix = "AT";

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
    SecondLineCleared = LineCleared + 2,
    kQuestionSteps = SecondLineCleared + 2,
};
static_assert(kQuestionSteps <= step_count(Step::ColourQuestion));
static_assert(kQuestionSteps * static_cast<int>(std::size(kSetupQuestions)) <=
              step_count(Step::SetupQuestions));

// A new text made from an answer by `make`; no storage left for it is error 14.
template <typename Make>
std::string new_text(Run& run, Make&& make) {
    return run.console().new_text(std::forward<Make>(make));
}

// The placement, the question, the test for an empty answer and the default.
void ask_answer(Run& run, const Question& question, StepId steps) {
    Console& console = run.console();
    std::string& field = run.state().record[question.field];
    run.step(steps.next(Placed), [&] { console.locate(question.row, kQuestionColumn); });
    run.step(steps.next(Answered), [&] { field = read_answer(console, question.prompt); });
    if (field.empty()) {
        run.step(steps.next(Defaulted),
                 [&] { field = new_text(run, [&] { return std::string(question.default_answer); }); });
    }
}

void normalise(Run& run, const Question& question, StepId steps) {
    std::string& field = run.state().record[question.field];
    switch (question.normalisation) {
        case Normalisation::None:
            return;
        case Normalisation::UpperCase:
            run.step(steps.next(UpperCased),
                     [&] { field = new_text(run, [&] { return upper_case(field); }); });
            return;
        case Normalisation::UpperFirst:
            run.step(steps.next(UpperCased),
                     [&] { field = new_text(run, [&] { return upper_case(field); }); });
            run.step(steps.next(Shortened),
                     [&] { field = new_text(run, [&] { return field.substr(0, 1); }); });
            return;
        case Normalisation::UpperNoAt:
            run.step(steps.next(UpperCased),
                     [&] { field = new_text(run, [&] { return upper_case(field); }); });
            if (field.starts_with(kAtPrefix)) {
                run.step(steps.next(Shortened),
                         [&] { field = new_text(run, [&] { return field.substr(kAtPrefix.size()); }); });
            }
            return;
    }
}

// The modem question: its warning above it, and its default standing for no
// initialisation string, so the default is not normalised.
void ask_modem_question(Run& run, const Question& question, StepId steps) {
    Console& console = run.console();
    std::string& field = run.state().record[question.field];
    run.step(steps.next(WarningPlaced), [&] { console.locate(kQuestionLine, kQuestionColumn); });
    run.step(steps.next(WarningWritten), [&] { console.write_line(question.warning); });
    run.step(steps.next(Placed), [&] { console.locate(question.row, kQuestionColumn); });
    run.step(steps.next(Answered), [&] { field = read_answer(console, question.prompt); });
    if (field.empty()) {
        run.step(steps.next(Defaulted),
                 [&] { field = new_text(run, [&] { return std::string(question.default_answer); }); });
    } else {
        normalise(run, question, steps);
    }
    clear_question_line(run, kQuestionLine, steps.next(LineCleared));
    clear_question_line(run, question.row, steps.next(SecondLineCleared));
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
    run.step(first, [&] { console.locate(row, kQuestionColumn); });
    run.step(first.next(), [&] { console.write_line(console.repeat_char(kClearingBlanks, ' ')); });
}

bool ask_colour_question(Run& run) {
    ask_answer(run, kColourQuestion, Step::ColourQuestion);
    normalise(run, kColourQuestion, Step::ColourQuestion);
    return run.state().record[Field::ColourAnswer].starts_with('Y');
}

void ask_setup_questions(Run& run) {
    if (run.state().colour_scheme)
        run.step(Step::SetupColour, [&] { run.console().set_colour(kSetupColour); });
    clear_question_line(run, kQuestionLine, Step::SetupLineCleared);
    for (std::size_t i = 0; i < std::size(kSetupQuestions); ++i) {
        const Question& question = kSetupQuestions[i];
        const StepId steps{Step::SetupQuestions, kQuestionSteps * static_cast<int>(i)};
        if (!question.warning.empty()) {
            ask_modem_question(run, question, steps);
            continue;
        }
        ask_answer(run, question, steps);
        normalise(run, question, steps);
        clear_question_line(run, kQuestionLine, steps.next(LineCleared));
    }
}

}  // namespace quarre
