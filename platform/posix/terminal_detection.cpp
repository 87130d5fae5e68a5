// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/posix/terminal_detection.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/posix/terminfo_file.h"

namespace quarre::posix {
namespace {

// The locale the environment asks for, by the precedence of LC_ALL, LC_CTYPE, LANG.
std::string_view locale_name_from_environment() {
    constexpr std::array<const char*, 3> kVariables = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* variable : kVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

}  // namespace

vt::TerminalEnvironment terminal_environment() {
    return {
        .term = std::getenv("TERM"),
        .colorterm = std::getenv("COLORTERM"),
        .no_color = std::getenv("NO_COLOR"),
        .tmux = std::getenv("TMUX"),
        .sty = std::getenv("STY"),
    };
}

vt::TerminalStyle detect_terminal_style() {
    const vt::TerminalEnvironment environment = terminal_environment();
    const std::optional<vt::TerminfoEntry> entry = terminfo_entry_of(environment.term);
    vt::TerminalStyle style;
    style.colours = vt::colour_mode_for(environment, entry);
    // Monochrome sends no colour, so every erase is in the default colour it
    // wants.
    style.erases_in_current_colour =
        style.colours == shared::ColourMode::Monochrome || vt::erases_in_current_colour(environment, entry);
    style.glyphs = glyph_mode_of_locale(locale_name_from_environment());
    return style;
}

vt::GlyphMode glyph_mode_of_locale(std::string_view name) {
    // The C locale is ASCII, and a name such as "en_GB.UTF-8" says its
    // character set: loading the locale, which costs more than the rest of
    // the start, is left for a name that does not.
    if (name.empty() || name == "C" || name == "POSIX") return vt::GlyphMode::Ascii;
    if (name.find('.') != std::string_view::npos) return vt::glyph_mode_for_locale_name(name);
    // The locale is consulted for its character set only; the program itself
    // keeps the C locale, so nothing else depends on it.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    vt::GlyphMode mode = vt::GlyphMode::Ascii;  // a locale that is not installed is the C locale
    if (std::setlocale(LC_CTYPE, std::string(name).c_str()) != nullptr) {
        mode = vt::glyph_mode_for(nl_langinfo(CODESET));
    }
    (void)std::setlocale(LC_CTYPE, previous.c_str());  // the one in force before: it is there
    return mode;
}

}  // namespace quarre::posix
