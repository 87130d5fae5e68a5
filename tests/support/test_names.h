// Names for the cases of parametrised tests, made from their data, so that
// `ctest -R` and the timing history can follow a case and a failure says
// which one it was. Left to itself gtest numbers the cases, and its listing
// shows their memory, pointers and all, which differs from build to build.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>

namespace quarre {

// One part of a name: letters and digits as they are, any run of other
// characters one '_', none at either end. A text with nothing to keep is
// "empty" if it is empty, else "symbols": give such cases a name of their own.
inline std::string name_part(std::string_view text) {
    std::string part;
    bool gap = false;
    for (const char c : text) {
        const bool letter_or_digit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit) {
            gap = !part.empty();
            continue;
        }
        if (gap) part += '_';
        gap = false;
        part += c;
    }
    if (part.empty()) return text.empty() ? "empty" : "symbols";
    return part;
}

// A number in decimal, "minus_" before a negative one.
inline std::string name_part(std::integral auto number) {
    const std::string digits = std::to_string(number);
    return digits.starts_with('-') ? "minus_" + digits.substr(1) : digits;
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
