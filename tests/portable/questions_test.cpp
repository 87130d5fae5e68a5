// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The nine questions: defaults, normalisations and where they stand.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dialogue/dialogue.h"
#include "support/fake_platform.h"
#include "support/test_names.h"

namespace quarre {
namespace {

using testing::FakeMachine;
using testing::row_text;

// Types the nine answers and runs; returns the record.
ConfigRecord record_after(const std::array<std::string, kFieldCount>& answers) {
    FakeMachine machine;
    // All the answers are queued before the run starts. A run that asked for more would find the
    // queue empty and not end as finished.
    for (const std::string& answer : answers) machine.keyboard.type(answer + "\r");
    Platform platform = machine.platform();
    quarre::Run run(platform, {});
    // An ASSERT macro returns without a value and would not compile in this function, so after a
    // failure here the record is still returned.
    EXPECT_EQ(run.execute(), EndOfRun::finished(0));
    return run.state().record;
}

struct NormalisationCase {
    Field field;
    const char* typed;
    const char* stored;
};

// field_name uses the Field value as an index, so the names must stand in the order of the
// enumeration. A name left out at the end would be a null pointer.
constexpr const char* kFieldNames[kFieldCount] = {"ColourAnswer", "SerialPort", "LineSpeed",
                                                  "Parity",       "DataBits",   "StopBits",
                                                  "ModemInit",    "DialMode",   "PlayerName"};
const char* field_name(Field field) { return kFieldNames[static_cast<std::size_t>(field)]; }

void PrintTo(const NormalisationCase& c, std::ostream* out) {
    *out << field_name(c.field) << ' ' << ::testing::PrintToString(c.typed) << " becomes "
         << ::testing::PrintToString(c.stored);
}

// Parity_even_becomes_E
std::string case_name(const NormalisationCase& c) {
    // The typed text is part of the name because cases of one field can store the same value: an
    // empty line, "y" and " Y" all give Y. Names within one suite must differ.
    return test_name(field_name(c.field), c.typed, "becomes", c.stored);
}

class Normalisation : public ::testing::TestWithParam<NormalisationCase> {};

TEST_P(Normalisation, DefaultThenNormalisation) {
    const NormalisationCase& c = GetParam();
    // Only the first element is given; the rest are empty strings, which select the defaults. A
    // case for ColourAnswer overwrites the "n" on the next line.
    std::array<std::string, kFieldCount> answers{"n"};
    answers[static_cast<std::size_t>(c.field)] = c.typed;
    EXPECT_EQ(record_after(answers)[c.field], c.stored);
}

// The whole word is put in capitals and kept, with no check that it is a yes or a no: "x" is
// stored as X. In ",no" the comma ends the answer before it begins, so the default Y applies.
INSTANTIATE_TEST_SUITE_P(ColourAnswer, Normalisation,
                         ::testing::Values(NormalisationCase{Field::ColourAnswer, "", "Y"},
                                           NormalisationCase{Field::ColourAnswer, "y", "Y"},
                                           NormalisationCase{Field::ColourAnswer, " Y", "Y"},
                                           NormalisationCase{Field::ColourAnswer, "yes", "YES"},
                                           NormalisationCase{Field::ColourAnswer, "NO", "NO"},
                                           NormalisationCase{Field::ColourAnswer, "x", "X"},
                                           NormalisationCase{Field::ColourAnswer, ",no", "Y"}),
                         named_by(case_name));
// The port is put in capitals, but the speed is stored as typed, even when it is not a number.
// "2,400" loses everything from the comma on.
INSTANTIATE_TEST_SUITE_P(SerialPortAndSpeed, Normalisation,
                         ::testing::Values(NormalisationCase{Field::SerialPort, "com2", "COM2"},
                                           NormalisationCase{Field::SerialPort, "2", "2"},
                                           NormalisationCase{Field::LineSpeed, "fast", "fast"},
                                           NormalisationCase{Field::LineSpeed, "2,400", "2"}),
                         named_by(case_name));
// Parity keeps only its first character, as a capital: "even" gives E, and " e" gives the same
// because the leading blank is dropped before. The bit counts are stored whole and unchecked.
INSTANTIATE_TEST_SUITE_P(ParityAndBits, Normalisation,
                         ::testing::Values(NormalisationCase{Field::Parity, "even", "E"},
                                           NormalisationCase{Field::Parity, "odd", "O"},
                                           NormalisationCase{Field::Parity, " e", "E"},
                                           NormalisationCase{Field::Parity, "1", "1"},
                                           NormalisationCase{Field::DataBits, "seven", "seven"},
                                           NormalisationCase{Field::StopBits, "2", "2"}),
                         named_by(case_name));
// The text is put in capitals and one AT at the start is removed: "ATATX" keeps its second AT, and
// "xat" has none at the start. The default ** is for an empty answer only, so "aT", which becomes
// empty through the removal, is stored empty.
INSTANTIATE_TEST_SUITE_P(ModemInit, Normalisation,
                         ::testing::Values(NormalisationCase{Field::ModemInit, "", "**"},
                                           NormalisationCase{Field::ModemInit, "**", "**"},
                                           NormalisationCase{Field::ModemInit, "at&f", "&F"},
                                           NormalisationCase{Field::ModemInit, "ATZ", "Z"},
                                           NormalisationCase{Field::ModemInit, "atdt", "DT"},
                                           NormalisationCase{Field::ModemInit, "ATATX", "ATX"},
                                           NormalisationCase{Field::ModemInit, "xat", "XAT"},
                                           NormalisationCase{Field::ModemInit, "&F", "&F"},
                                           NormalisationCase{Field::ModemInit, "aT", ""},
                                           NormalisationCase{Field::ModemInit, "AT ", " "}),
                         named_by(case_name));
// The dial mode is cut to one capital letter, and a letter other than P or T is accepted. The name
// is kept whole with its inner blank, but an unquoted comma still ends it.
INSTANTIATE_TEST_SUITE_P(DialAndName, Normalisation,
                         ::testing::Values(NormalisationCase{Field::DialMode, "pulse", "P"},
                                           NormalisationCase{Field::DialMode, "t", "T"},
                                           NormalisationCase{Field::DialMode, "x", "X"},
                                           NormalisationCase{Field::PlayerName, "", "THE OTHER GUY"},
                                           NormalisationCase{Field::PlayerName, "Ann Marie", "ANN MARIE"},
                                           NormalisationCase{Field::PlayerName, "Smith, John", "SMITH"}),
                         named_by(case_name));

TEST(Questions, WholeRecords) {
    EXPECT_EQ(record_after({}),
              (ConfigRecord{{"Y", "COM1", "1200", "N", "8", "1", "**", "T", "THE OTHER GUY"}}));
    // Each answer gives a value that differs from its default and from the other eight, so an
    // answer stored in the wrong field would show.
    EXPECT_EQ(record_after({"no", "com2", "2400", "even", "7", "2", "atdt", "pulse", "ann"}),
              (ConfigRecord{{"NO", "COM2", "2400", "E", "7", "2", "DT", "P", "ANN"}}));
}

// The screen while question `index` (0-8) waits for its answer.
ScreenImage screen_at_question(std::size_t index, std::string colour = "n",
                               const std::vector<std::string>& earlier = {}) {
    FakeMachine machine;
    machine.keyboard.type(colour + "\r");
    // Question 0 has its own parameter, so question i takes earlier[i - 1]. Questions beyond the
    // end of the list get an empty line and so their defaults.
    for (std::size_t i = 1; i < index; ++i)
        machine.keyboard.type((i - 1 < earlier.size() ? earlier[i - 1] : "") + "\r");
    Platform platform = machine.platform();
    quarre::Run run(platform, {});
    // The input ends while question `index` waits.
    EXPECT_EQ(run.execute(), EndOfRun::break_key());
    // The machine is local to this function, so the image is returned as a copy.
    return machine.display.last;
}

TEST(Questions, PromptsStandOnTheQuestionLineAndTypingStartsAfterThem) {
    struct Expect {
        std::size_t index;
        const char* prompt;
        // This is column 6 plus the length of the prompt: 35 characters give column 41.
        int answer_column;
    };
    for (Expect e :
         {Expect{1, "What Com Port  i.e. [COM1], COM2 ? ", 41},
          Expect{2, "What Baud Rate i.e. [1200], 2400 ? ", 41},
          Expect{3, "Use what Parity  i.e. [N], E ? ", 37}, Expect{4, "How may Databits  i.e. [8], 7 ? ", 38},
          Expect{5, "How may Stopbits  i.e. [1], 0 ? ", 38}, Expect{7, "Use [T]one, (P)ulse ? ", 28},
          Expect{8, "What is your first name ? ", 32}}) {
        ScreenImage screen = screen_at_question(e.index);
        std::string row17 = row_text(screen, 17);
        EXPECT_EQ(row17.substr(5, std::string_view(e.prompt).size()), e.prompt);
        // Index 73 is column 74, where the right side of the frame stands. An earlier hit would
        // mean leftovers of the previous question or its answer.
        EXPECT_EQ(row17.find_first_not_of(' ', 5 + std::string_view(e.prompt).size()), 73u)
            << "only blanks to the frame";
        EXPECT_EQ(screen.cursor_row, 17);
        EXPECT_EQ(screen.cursor_column, e.answer_column) << e.prompt;
    }
}

TEST(Questions, ModemQuestionWithItsWarningAbove) {
    ScreenImage screen = screen_at_question(6);
    EXPECT_EQ(row_text(screen, 17).substr(5, 43), "Do NOT need 'AT' at the beginning or 'ATZ' ");
    // The prompt ends with column 39. The 35th character compared here is the empty cell in column
    // 40, where the cursor waits.
    EXPECT_EQ(row_text(screen, 18).substr(5, 35), "Modem Init. String (Enter)=None ?  ");
    EXPECT_EQ(screen.cursor_row, 18);
    EXPECT_EQ(screen.cursor_column, 40);
    // Afterwards both rows are blank from column 6 to column 70.
    ScreenImage after = screen_at_question(7, "n", {"", "", "", "", "", "atz"});
    // The "atz" typed for question 6 stood in columns 40 to 42 of this row. Row 17 already holds
    // the next question, so it is not compared.
    EXPECT_EQ(row_text(after, 18).substr(5, 65), std::string(65, ' '));
}

TEST(Questions, SetupQuestionsAreCyanInTheColourScheme) {
    ScreenImage screen = screen_at_question(6, "y");
    EXPECT_EQ(screen.at(17, 6).attribute, 0x03);
    EXPECT_EQ(screen.at(18, 6).attribute, 0x03);
    // Column 39 is the blank after the question mark, which has to carry the colour as the letters
    // do.
    EXPECT_EQ(screen.at(18, 39).attribute, 0x03);
    ScreenImage colour_question = screen_at_question(0);
    EXPECT_EQ(colour_question.at(17, 6).attribute, 0x07);
}

TEST(Questions, LongAnswersAreNotCutOnTheScreen) {
    // 40 characters from column 41 end in column 80; the clearing leaves the last ten.
    std::string answer = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    ScreenImage screen = screen_at_question(2, "n", {answer});
    // Index 70 is column 71, the first one the clearing does not reach, and it holds the 31st
    // character of the answer, the 4.
    EXPECT_EQ(row_text(screen, 17).substr(70), "456789abcd");
    EXPECT_EQ(screen.at(17, 74).character, '7');  // over the frame's side
}

}  // namespace
}  // namespace quarre
