#include "platform/vt/terminal_style.h"

#include <algorithm>
#include <array>

namespace quarre::vt {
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

}  // namespace quarre::vt
