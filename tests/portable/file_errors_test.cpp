// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The fault of a failed file operation to the dialogue's error number.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dialogue/dialogue.h"
#include "support/test_names.h"

namespace quarre {
namespace {

// Checks classify_file_fault against a table of faults, each paired with the error number and the
// device-condition flag it must give. Every row of the table becomes one run of the same test
// body. The row also supplies the test's name through case_name and its printed form through
// PrintTo, and both of these get their wording from fault_name.
struct FaultCase {
    FileFault fault;
    int number;
    bool device_condition;
};

// The fault's name, or its number where it has none.
std::string fault_name(FileFault fault) {
    // Indexed by the enumerator's numeric value, so the order here has to follow FileFault. A name
    // out of place would mislabel tests without making them fail.
    static constexpr const char* kNames[] = {
        "None",          "NoMedium", "ReadOnlyMedium",   "DeviceError", "NoSpace",     "ShortWrite",
        "AccessRefused", "NotFound", "TooManyOpenFiles", "NoMemory",    "OtherDevice", "Other"};
    const auto index = static_cast<std::size_t>(fault);
    // The value 200 lies past the twelve names, so it becomes "fault_" and the number instead of
    // reading beyond the array.
    return index < std::size(kNames) ? kNames[index] : "fault_" + name_part(index);
}

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << fault_name(c.fault) << " is error " << c.number
         << (c.device_condition ? ", a device condition" : "");
}

std::string case_name(const FaultCase& c) { return test_name(fault_name(c.fault), c.number); }

class FileErrorCases : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileErrorCases, NumberAndKind) {
    const FaultCase& c = GetParam();
    const FileErrorKind kind = classify_file_fault(c.fault);
    // The cast prints a plain number, which also works for a value without an enumerator.
    EXPECT_EQ(kind.number, c.number) << "fault " << static_cast<int>(c.fault);
    EXPECT_EQ(kind.device_condition, c.device_condition) << "fault " << static_cast<int>(c.fault);
}

// Two faults share 61 and three share 51, so the fault's name is what keeps the test names
// distinct.
INSTANTIATE_TEST_SUITE_P(
    Table, FileErrorCases,
    ::testing::Values(FaultCase{FileFault::ReadOnlyMedium, 70, true},
                      FaultCase{FileFault::NoMedium, 71, true}, FaultCase{FileFault::DeviceError, 72, true},
                      FaultCase{FileFault::NoSpace, 61, false}, FaultCase{FileFault::ShortWrite, 61, false},
                      FaultCase{FileFault::AccessRefused, 75, false},
                      FaultCase{FileFault::NotFound, 76, false},
                      FaultCase{FileFault::TooManyOpenFiles, 67, false},
                      FaultCase{FileFault::NoMemory, 7, false}, FaultCase{FileFault::OtherDevice, 74, false},
                      // Anything else is a refusal without a number of its own.
                      FaultCase{FileFault::Other, 51, false}, FaultCase{FileFault::None, 51, false},
                      FaultCase{static_cast<FileFault>(200), 51, false}),
    named_by(case_name));

}  // namespace
}  // namespace quarre
