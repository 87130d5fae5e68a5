// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Names for the cases of parametrised tests, made from their data, so that
// `ctest -R` and the timing history can follow a case and a failure says
// which one it was. Left to itself gtest numbers the cases, and its listing
// shows their memory, pointers and all, which differs from build to build.
#pragma once

#include <concepts>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace quarre {

// A character that is not a letter or a digit, spelled out.
inline std::string symbol_name(char c) {
    switch (c) {
        case ' ':
            return "blank";
        case '*':
            return "star";
        case '"':
            return "quote";
        case ',':
            return "comma";
        case '/':
            return "slash";
        case '-':
            return "dash";
        case '.':
            return "dot";
        case '&':
            return "and";
        case '\t':
            return "tab";
        default: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            return {'x', kHex[byte / 16], kHex[byte % 16]};
        }
    }
}

inline bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every character that is not a letter or a digit spelled out, where it
// matters: " /S" is "blank_slash_S", "/S" "slash_S".
inline std::string spelled_out(std::string_view text) {
    std::string name;
    bool in_word = false;
    for (const char c : text) {
        const bool letter_or_digit = is_letter_or_digit(c);
        if (!name.empty() && !(letter_or_digit && in_word)) name += '_';
        name += letter_or_digit ? std::string(1, c) : symbol_name(c);
        in_word = letter_or_digit;
    }
    return name.empty() ? "empty" : name;
}

// One part of a name: letters and digits as they are, any run of other
// characters one '_', none at either end. A text of other characters only is
// spelled out ("star_star"); an empty one is "empty".
inline std::string name_part(std::string_view text) {
    std::string part;
    bool gap = false;
    for (const char c : text) {
        if (!is_letter_or_digit(c)) {
            gap = !part.empty();
            continue;
        }
        if (gap) part += '_';
        gap = false;
        part += c;
    }
    return part.empty() ? spelled_out(text) : part;
}

// A number in decimal, "minus_" before a negative one.
inline std::string name_part(std::integral auto number) {
    const std::string digits = std::to_string(number);
    return digits.starts_with('-') ? "minus_" + digits.substr(1) : digits;
}

// A fraction as it prints, the point a '_': 0.5 is "0_5".
inline std::string name_part(std::floating_point auto number) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << number;
    const std::string digits = text.str();
    return digits.starts_with('-') ? "minus_" + name_part(std::string_view(digits).substr(1))
                                   : name_part(std::string_view(digits));
}

// The parts joined by '_': test_name("ReadOnlyFile", 75) is "ReadOnlyFile_75".
template <typename First, typename... Rest>
std::string test_name(const First& first, const Rest&... rest) {
    std::string name = name_part(first);
    ((name += '_', name += name_part(rest)), ...);
    return name;
}

// The name generator INSTANTIATE_TEST_SUITE_P takes: each case is named by
// name_of(parameter), a function or a pointer to the member with its name.
template <typename NameOf>
auto named_by(NameOf name_of) {
    return [name_of](const auto& info) { return test_name(std::invoke(name_of, info.param)); };
}

}  // namespace quarre
