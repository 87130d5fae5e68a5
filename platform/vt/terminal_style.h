// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// What the terminal can show: its colours, whether it takes UTF-8 and how it
// erases.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shared/attribute_style.h"
#include "platform/vt/terminfo.h"

namespace quarre::vt {

enum class GlyphMode : std::uint8_t {
    Unicode,  // code page 437 as its Unicode characters, in UTF-8
    Ascii,    // printable ASCII with stand-ins for the rest
};

struct TerminalStyle {
    shared::ColourMode colours = shared::ColourMode::Ansi16;
    GlyphMode glyphs = GlyphMode::Unicode;
    // Erasing fills cells with the current background colour (terminfo
    // `bce`) rather than with the terminal's default colours.
    bool erases_in_current_colour = true;
    friend bool operator==(TerminalStyle, TerminalStyle) = default;
};

// The variables of the environment that tell what the terminal is; null
// when unset.
struct TerminalEnvironment {
    const char* term = nullptr;
    const char* colorterm = nullptr;
    const char* no_color = nullptr;
    const char* tmux = nullptr;  // set by tmux in its panes
    const char* sty = nullptr;   // set by GNU screen in its windows
};

// Whether a terminal multiplexer (tmux, GNU screen) stands between the
// terminal and the program: it holds an Esc for a while and then sends it
// together with the key that follows.
bool inside_multiplexer(const TerminalEnvironment& environment);

// The colour mode for the environment and the terminal's terminfo entry
// (nullopt when none was found).
shared::ColourMode colour_mode_for(const TerminalEnvironment& environment,
                                   const std::optional<TerminfoEntry>& entry);

// Whether erasing is certain to fill cells with the current background
// colour, for the environment and the terminal's terminfo entry.
bool erases_in_current_colour(const TerminalEnvironment& environment,
                              const std::optional<TerminfoEntry>& entry);

// The glyph mode for the name of a locale's character set, such as "UTF-8".
GlyphMode glyph_mode_for(std::string_view codeset);

// The glyph mode for a locale name such as "en_GB.UTF-8", for a locale that
// is not installed.
GlyphMode glyph_mode_for_locale_name(std::string_view name);

}  // namespace quarre::vt
