// What a compiled terminfo entry says of a terminal, read from its bytes:
// only as much as the display needs. Pure: finding and reading the file is
// the caller's business.
#pragma once

#include <optional>
#include <string_view>

namespace quarre::vt {

// The `bce` flag (back_color_erase: erasing fills cells with the current
// background colour) of the compiled entry `entry`, in the format with 16-bit
// numbers (magic 0432) or with 32-bit numbers (magic 01036). nullopt when the
// bytes are not such an entry; an entry too short to hold the flag lacks it.
std::optional<bool> terminfo_back_colour_erase(std::string_view entry);

}  // namespace quarre::vt
