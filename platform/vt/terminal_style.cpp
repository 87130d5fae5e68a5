#include "platform/vt/terminal_style.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <string>

namespace quarre::posix {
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

ColourMode colour_mode_for(const char* term, const char* colorterm, const char* no_color) {
    if (no_color != nullptr && *no_color != '\0') return ColourMode::Monochrome;
    if (term_has_no_colour(term == nullptr ? "" : term)) return ColourMode::Monochrome;
    std::string_view colours = colorterm == nullptr ? "" : colorterm;
    if (colours == "truecolor" || colours == "24bit") return ColourMode::TrueColour;
    return ColourMode::Ansi16;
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

TerminalStyle detect_terminal_style() {
    TerminalStyle style;
    style.colours = colour_mode_for(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
    style.glyphs = glyph_mode_of_locale(locale_name_from_environment());
    return style;
}

GlyphMode glyph_mode_of_locale(std::string_view name) {
    // The C locale is ASCII, and a name such as "en_GB.UTF-8" says its
    // character set: loading the locale, which costs more than the rest of
    // the start, is left for a name that does not.
    if (name.empty() || name == "C" || name == "POSIX") return GlyphMode::Ascii;
    if (name.find('.') != std::string_view::npos) return glyph_mode_for_locale_name(name);
    // The locale is consulted for its character set only; the program itself
    // keeps the C locale, so nothing else depends on it.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    GlyphMode mode = GlyphMode::Ascii;  // a locale that is not installed is the C locale
    if (std::setlocale(LC_CTYPE, std::string(name).c_str()) != nullptr) {
        mode = glyph_mode_for(nl_langinfo(CODESET));
    }
    std::setlocale(LC_CTYPE, previous.c_str());
    return mode;
}

}  // namespace quarre::posix
