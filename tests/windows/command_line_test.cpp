// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The command tail: what follows the program's name as Windows reads it.
#include "platform/windows/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dialogue/dialogue.h"
#include "support/test_names.h"

namespace quarre::windows {
namespace {

struct Case {
    const char* name;
    std::wstring_view line;
    std::string_view text;  // the run's command text of it
};

// Makes gtest show the case's name in place of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CommandTail : public ::testing::TestWithParam<Case> {};

TEST_P(CommandTail, GivesTheCommandText) {
    const std::wstring_view tail = command_tail(GetParam().line);
    // Each wide character is narrowed by itself, which keeps the text intact only for ASCII, as in
    // the cases below. The tail is passed on as one single argument.
    EXPECT_EQ(command_text_from({std::string(tail.begin(), tail.end())}), GetParam().text);
}

// Blanks between the name and the tail are dropped, but a tab, trailing blanks and quotes in the
// tail are kept. A closing quote ends the name even with no blank after it; an unclosed one takes
// in the whole line. In "long", 80 + 49 = 129 characters follow the name and 127 remain. The names
// become part of the test names, so they must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandTail,
    ::testing::Values(Case{"hand_off", L"quarre-setup.exe /S", "/S"},
                      Case{"blanks_before", L"quarre-setup.exe    /S", "/S"},
                      Case{"quoted_name", L"\"C:\\Games\\Modem Quarrendel\\quarre-setup.exe\" /S", "/S"},
                      Case{"quoted_name_without_blank", L"\"quarre-setup.exe\"/S", "/S"},
                      Case{"unclosed_quote", L"\"quarre-setup.exe /S", ""},
                      Case{"nothing_after", L"quarre-setup.exe", ""}, Case{"nothing_at_all", L"", ""},
                      Case{"lower_case", L"quarre-setup /s", "/s"},
                      Case{"blank_after", L"quarre-setup /S ", "/S "},
                      Case{"more_words", L"quarre-setup /S x", "/S x"},
                      Case{"quotes_kept", L"quarre-setup \"/S\"", "\"/S\""},
                      Case{"name_ends_at_a_tab", L"quarre-setup\t/S", "\t/S"},
                      Case{"long",
                           L"q "
                           L"12345678901234567890123456789012345678901234567890123456789012345678901234567890"
                           L"1234567890123456789012345678901234567890123456789",
                           "123456789012345678901234567890123456789012345678901234567890123456789012345678901"
                           "2345678901234567890123456789012345678901234567"}),
    named_by(&Case::name));

}  // namespace
}  // namespace quarre::windows
