// The notice shown in place of the model on a terminal that is too small.
#pragma once

#include <string>

namespace quarre::posix {

// The notice for a terminal of `rows` by `columns`, cut to its width.
std::string size_notice(int rows, int columns);

}  // namespace quarre::posix
