// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The terminal style of this process, from its environment and its locale.
#pragma once

#include <string_view>

#include "platform/vt/terminal_style.h"

namespace quarre::posix {

// The glyph mode of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG): by its name where that gives the character set, else by loading it.
[[nodiscard]] vt::GlyphMode glyph_mode_of_locale(std::string_view name);

// What this process's environment says of its terminal.
[[nodiscard]] vt::TerminalEnvironment terminal_environment();

// The style of the terminal this process runs on, from its environment, its
// terminfo entry and its locale.
[[nodiscard]] vt::TerminalStyle detect_terminal_style();

}  // namespace quarre::posix
