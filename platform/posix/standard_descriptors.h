// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Standard input, output and error are open before the program opens anything
// of its own, so that a descriptor it opens never takes one of their numbers.
#pragma once

namespace quarre::posix {

// Opens /dev/null in place of each of descriptors 0, 1 and 2 that is closed:
// a closed standard input then reads as input that has ended. Throws
// std::system_error when /dev/null cannot be opened.
void open_missing_standard_descriptors();

}  // namespace quarre::posix
