// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/posix_platform.h"

#include <unistd.h>

#include "platform/posix/terminal_detection.h"

namespace quarre::posix {

// Wires signals, display, keyboard and timer into one platform; key waits and timer sleeps both
// flush the display before they block, through lambdas that capture `this`, so the object must
// stay at its address.
PosixPlatform::PosixPlatform(FileSystem& files)
    : display_(signals_, detect_terminal_style(), STDIN_FILENO, STDOUT_FILENO),
      keyboard_(
          signals_, [this] { display_.flush(); }, STDIN_FILENO,
          vt::inside_multiplexer(terminal_environment()) ? Multiplexer::InBetween : Multiplexer::None),
      timer_(signals_, [this] { display_.flush(); }),
      platform_{display_, keyboard_, timer_, signals_, files} {}

}  // namespace quarre::posix
