// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The nine questions: one table of prompts, defaults and normalisations, in
// the order they are asked. The benchmark and the tools take the prompts from
// here too.
#pragma once

#include <iterator>
#include <string_view>

#include "dialogue/dialogue.h"

namespace quarre {

enum class Normalisation {
    None,
    UpperCase,
    UpperFirst,  // upper case, then cut to the first character
    UpperNoAt,   // upper case, then one leading "AT" removed
};

struct Question {
    Field field;
    std::string_view prompt;  // read_answer adds "? "
    std::string_view default_answer;
    Normalisation normalisation;
    // The modem question: asked below a warning on the question line, its
    // default (no initialisation string) kept as it is, both lines cleared.
    bool modem = false;
};

inline constexpr Question kColourQuestion{Field::ColourAnswer, "Do you want colour? [Y]es (N)o ", "Y",
                                          Normalisation::UpperCase};

inline constexpr Question kSetupQuestions[] = {
    {Field::SerialPort, "What Com Port  i.e. [COM1], COM2 ", "COM1", Normalisation::UpperCase},
    {Field::LineSpeed, "What Baud Rate i.e. [1200], 2400 ", "1200", Normalisation::None},
    {Field::Parity, "Use what Parity  i.e. [N], E ", "N", Normalisation::UpperFirst},
    {Field::DataBits, "How may Databits  i.e. [8], 7 ", "8", Normalisation::None},
    {Field::StopBits, "How may Stopbits  i.e. [1], 0 ", "1", Normalisation::None},
    {Field::ModemInit, "Modem Init. String (Enter)=None ", "**", Normalisation::UpperNoAt, true},
    {Field::DialMode, "Use [T]one, (P)ulse ", "T", Normalisation::UpperFirst},
    {Field::PlayerName, "What is your first name ", "The other guy", Normalisation::UpperCase},
};
inline constexpr std::size_t kSetupQuestionCount = std::size(kSetupQuestions);

// The row a question is asked on.
constexpr int question_row(const Question& question) {
    return question.modem ? kModemQuestionRow : kQuestionRow;
}

}  // namespace quarre
