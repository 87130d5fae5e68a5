// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The names of parametrised cases: valid gtest names, made from the data.
#include "support/test_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quarre {
namespace {

TEST(TestNames, LettersAndDigitsKeptEveryOtherRunOneUnderscore) {
    EXPECT_EQ(test_name("ReadOnlyFile", 75), "ReadOnlyFile_75");
    EXPECT_EQ(test_name("Parity", "even", "becomes", "E"), "Parity_even_becomes_E");
    EXPECT_EQ(test_name("Alt [ cut short"), "Alt_cut_short");
    EXPECT_EQ(test_name("/media/my disk/x"), "media_my_disk_x");
    EXPECT_EQ(test_name(std::string("\x1b[1;5D")), "1_5D");
    EXPECT_EQ(test_name("\xc3\xa9t\xc3\xa9"), "t");
    EXPECT_EQ(test_name("errno", -1), "errno_minus_1");
    EXPECT_EQ(spelled_out(" /S"), "blank_slash_S");
    EXPECT_EQ(spelled_out("\t--help"), "tab_dash_dash_help");
    EXPECT_EQ(test_name(0.04, "s", 1.0), "0_04_s_1");
    EXPECT_EQ(test_name("", "**", " ", "\x1b"), "empty_star_star_blank_x1B");
}

}  // namespace
}  // namespace quarre
