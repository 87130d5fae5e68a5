// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Tests that need a program of the machine (strace, tic): where it is missing
// they are skipped and say why, so that a build with fewer tools passes;
// QUARRE_REQUIRE_ALL_TOOLS=1, which the test command sets, makes that a
// failure, so that there every test runs.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quarre::e2e {

// Empty where `program` (a path, or a name looked up in PATH) can be run;
// otherwise why not.
inline std::string missing_tool(std::string_view program) {
    const std::string name(program);
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? "" : name + " is not installed";
    const char* path = std::getenv("PATH");
    std::string_view directories = path != nullptr ? path : "";
    while (!directories.empty()) {
        const std::size_t end = std::min(directories.find(':'), directories.size());
        const std::string candidate = std::string(directories.substr(0, end)) + "/" + name;
        if (end > 0 && ::access(candidate.c_str(), X_OK) == 0) return "";
        directories.remove_prefix(std::min(end + 1, directories.size()));
    }
    return name + " is not installed (not found in PATH)";
}

inline bool every_tool_required() {
    const char* required = std::getenv("QUARRE_REQUIRE_ALL_TOOLS");
    return required != nullptr && std::string_view(required) == "1";
}

}  // namespace quarre::e2e

// Skips the test where `program` is missing, or fails it where every tool is
// required.
#define QUARRE_REQUIRE_TOOL(program)                                                                        \
    if (const std::string quarre_missing = ::quarre::e2e::missing_tool(program); !quarre_missing.empty()) { \
        if (::quarre::e2e::every_tool_required()) GTEST_FAIL() << quarre_missing;                           \
        GTEST_SKIP() << quarre_missing;                                                                     \
    }
