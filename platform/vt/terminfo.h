// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What a compiled terminfo entry says of a terminal, read from its bytes:
// only as much as the display needs. Pure: finding and reading the file is
// the caller's business.
#pragma once

#include <optional>
#include <string_view>

namespace quarre::vt {

struct TerminfoEntry {
    // `bce` (back_color_erase): erasing fills cells with the current
    // background colour.
    bool back_colour_erase = false;
    // The `colors` number: how many colours the terminal shows, -1 when the
    // entry lacks it (absent or cancelled); nullopt when the bytes end
    // before it.
    std::optional<int> colours;
    friend bool operator==(const TerminfoEntry&, const TerminfoEntry&) = default;
};

// The compiled entry `entry`, in the format with 16-bit numbers (magic 0432)
// or with 32-bit numbers (magic 01036). nullopt when the bytes are not such an
// entry or end before its flags; an entry too short to hold a flag lacks it.
std::optional<TerminfoEntry> read_terminfo_entry(std::string_view entry);

}  // namespace quarre::vt
