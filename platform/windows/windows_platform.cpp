// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/windows_platform.h"

#include <cstdlib>

#include "platform/windows/closing_wait.h"
#include "platform/windows/waiting.h"

namespace quarre::windows {

// Wires the console parts into one Platform: key waits and pauses both flush the display before
// sleeping, and the timer passes input to the keyboard's queue. The callbacks capture `this`, so
// the object must stay where it was built.
WindowsPlatform::WindowsPlatform(FileSystem& files)
    : display_(GetStdHandle(STD_INPUT_HANDLE), output_.handle(), look_for(std::getenv("NO_COLOR"))),
      keyboard_(
          signals_, GetStdHandle(STD_INPUT_HANDLE), [this] { return display_.flush(monotonic_now()); },
          [this] { display_.buffer_resized(); }),
      timer_(
          signals_, [this] { return display_.flush(monotonic_now()); }, &keyboard_),
      platform_{display_, keyboard_, timer_, signals_, files} {}

// Gets the raw input handle, not `keyboard_`, so keys still queued there cannot count as the
// press.
void WindowsPlatform::wait_before_closing() { wait_for_key_press(signals_, GetStdHandle(STD_INPUT_HANDLE)); }

}  // namespace quarre::windows
