// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/shared/attribute_style.h"

#include "platform/platform.h"

namespace quarre::shared {
namespace {

// A monochrome display shows a light background behind a dark foreground as
// reverse video; light is the brightness of the palette's middle grey and up.
constexpr int kLightLuminance = 100;
constexpr int luminance(int colour) {
    const Rgb& c = kPalette[static_cast<std::size_t>(colour)];
    return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000;
}

}  // namespace

Style style_of(std::uint8_t attribute, ColourMode mode) {
    int foreground = foreground_of(attribute);
    int background = background_of(attribute);
    Style style;
    style.blink = blinks(attribute);
    if (mode == ColourMode::Monochrome) {
        style.bold = foreground >= 8;
        style.reverse = luminance(background) >= kLightLuminance && luminance(foreground) < kLightLuminance;
    } else {
        style.foreground = static_cast<std::int8_t>(foreground);
        style.background = static_cast<std::int8_t>(background);
    }
    return style;
}

bool asks_for_no_colour(const char* no_color) { return no_color != nullptr && *no_color != '\0'; }

}  // namespace quarre::shared
