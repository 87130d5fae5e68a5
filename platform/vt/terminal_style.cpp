// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/vt/terminal_style.h"

#include <algorithm>
#include <array>

namespace quarre::vt {

using shared::ColourMode;

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Terminal types that show no colour: the dumb terminal, the DEC VT family
// unless a colour variant is named, and the "-m" / "-mono" variants.
bool term_has_no_colour(std::string_view term) {
    if (term.empty() || term == "dumb") return true;
    if (term.find("color") != std::string_view::npos || term.find("colour") != std::string_view::npos) {
        return false;
    }
    if (term.starts_with("vt")) return true;
    constexpr std::array<std::string_view, 2> kMonoSuffixes = {"-m", "-mono"};
    return std::any_of(kMonoSuffixes.begin(), kMonoSuffixes.end(),
                       [&](std::string_view suffix) { return term.ends_with(suffix); });
}

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

std::string_view value_of(const char* value) { return value == nullptr ? "" : value; }

// tmux is the multiplexer nearest the program. GNU screen started inside tmux
// inherits TMUX, and tmux started inside GNU screen inherits STY: with both
// set, only a TERM that names tmux says tmux is inside (tmux's TERM may be
// "screen" too, and then it is in doubt).
bool tmux_is_innermost(const TerminalEnvironment& environment) {
    if (!is_set(environment.tmux)) return false;
    if (!is_set(environment.sty)) return true;
    std::string_view term = value_of(environment.term);
    return term == "tmux" || term.starts_with("tmux-");
}

constexpr int kFewestColours = 8;

}  // namespace

bool inside_multiplexer(const TerminalEnvironment& environment) {
    return is_set(environment.tmux) || is_set(environment.sty);
}

ColourMode colour_mode_for(const TerminalEnvironment& environment,
                           const std::optional<TerminfoEntry>& entry) {
    if (shared::asks_for_no_colour(environment.no_color)) return ColourMode::Monochrome;
    // The entry knows; only without one does the name tell.
    bool no_colour = entry && entry->colours ? *entry->colours < kFewestColours
                                             : term_has_no_colour(value_of(environment.term));
    if (no_colour) return ColourMode::Monochrome;
    // GNU screen passes its outer terminal's COLORTERM in but shows no 24-bit
    // colour, and a multiplexer inside it shows no more than screen does.
    // Its TERM is the user's to choose (screen-256color, screen-bce, or
    // tmux's own inside it): STY alone says screen is in the chain.
    std::string_view colours = value_of(environment.colorterm);
    if ((colours == "truecolor" || colours == "24bit") && !is_set(environment.sty))
        return ColourMode::TrueColour;
    return ColourMode::Ansi16;
}

bool erases_in_current_colour(const TerminalEnvironment& environment,
                              const std::optional<TerminfoEntry>& entry) {
    // tmux erases in the current colour whatever its entry says; anywhere
    // else only the entry can say so.
    if (tmux_is_innermost(environment)) return true;
    return entry && entry->back_colour_erase;
}

GlyphMode glyph_mode_for(std::string_view codeset) {
    return equal_ignoring_case(codeset, "UTF-8") || equal_ignoring_case(codeset, "UTF8") ? GlyphMode::Unicode
                                                                                         : GlyphMode::Ascii;
}

GlyphMode glyph_mode_for_locale_name(std::string_view name) {
    // "en_GB.UTF-8", "C.utf8", "de_DE.UTF-8@euro": the character set follows the dot.
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return GlyphMode::Ascii;
    std::string_view codeset = name.substr(dot + 1);
    return glyph_mode_for(codeset.substr(0, codeset.find('@')));
}

}  // namespace quarre::vt
