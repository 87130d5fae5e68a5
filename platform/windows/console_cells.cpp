// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/windows/console_cells.h"

#include "platform/shared/attribute_style.h"
#include "platform/shared/cp437.h"

namespace quarre::windows {
namespace {

constexpr WORD kNormal = 0x07;        // grey on black
constexpr WORD kBright = 0x08;        // the foreground's intensity bit
constexpr WORD kReverse = 0x70;       // black on grey
// Also sets how far next_changed_run() looks past the last changed cell before it ends a run.
constexpr int kLongestUnchanged = 4;  // unchanged cells rewritten to join two runs

// The one UTF-16 unit of a UTF-8 sequence of the basic plane.
wchar_t utf16_of(std::string_view utf8) {
    // Goes through unsigned char because a plain char may be signed, and bytes from 0x80 up would
    // then carry sign bits into the shifts.
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(utf8[i])); };
    switch (utf8.size()) {
        case 1:
            return static_cast<wchar_t>(byte(0));
        case 2:
            return static_cast<wchar_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
        // Taken to be three bytes: E2 96 88 gives 0x2000 | 0x580 | 0x08 = 0x2588.
        default:
            return static_cast<wchar_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) |
                                        (byte(2) & 0x3F));
    }
}

// One table, made from the glyphs every back end shows.
std::array<wchar_t, 256> make_glyphs() {
    std::array<wchar_t, 256> glyphs{};
    for (int code = 0; code < 256; ++code) {
        glyphs[static_cast<std::size_t>(code)] =
            utf16_of(shared::cp437_utf8(static_cast<std::uint8_t>(code)));
    }
    return glyphs;
}

WORD monochrome_attribute(std::uint8_t attribute, bool blink_hidden) {
    const shared::Style style = shared::style_of(attribute, shared::ColourMode::Monochrome);
    WORD shown = style.reverse ? kReverse : kNormal;
    // Hidden text takes its background's colour: 0x77 is grey on grey, 0 black on black. This
    // returns before the bold test, as the intensity bit would make the text visible again.
    if (blink_hidden) return style.reverse ? static_cast<WORD>(kReverse | (kReverse >> 4)) : 0;
    if (style.bold) shown |= kBright;
    return shown;
}

bool same(const CHAR_INFO& a, const CHAR_INFO& b) {
    return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

bool blank_glyph(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

}  // namespace

wchar_t cp437_utf16(std::uint8_t code) {
    // Built on the first call and kept for all later ones.
    static const std::array<wchar_t, 256> glyphs = make_glyphs();
    return glyphs[code];
}

Look look_for(const char* no_color) {
    return shared::asks_for_no_colour(no_color) ? Look::Monochrome : Look::Colour;
}

bool blink_hidden_at(TimePoint now) { return (now / kBlinkPhase) % 2 == 1; }

TimePoint next_blink_change(TimePoint now) {
    // The result lies after `now` even when `now` is itself a boundary: with a phase of 100, both
    // 200 and 250 give 300.
    return std::chrono::duration_cast<TimePoint>(kBlinkPhase) * (now / kBlinkPhase + 1);
}

WORD console_attribute(std::uint8_t attribute, Look look, bool blink_hidden) {
    const bool hidden = blink_hidden && blinks(attribute);
    if (look == Look::Monochrome) return monochrome_attribute(attribute, hidden);
    const int background = background_of(attribute);
    // A hidden cell keeps its background and only its glyph vanishes, drawn in that same colour.
    return make_attribute(hidden ? background : foreground_of(attribute), background);
}

void console_cells(const ScreenImage& image, Look look, bool blink_hidden, ConsoleCells& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell cell = image.cells[i];
        cells[i].Char.UnicodeChar = cp437_utf16(cell.character);
        cells[i].Attributes = console_attribute(cell.attribute, look, blink_hidden);
    }
}

// A blinking attribute on a blank glyph doesn't count, since hiding its foreground changes nothing
// on screen.
bool any_blinking(const ScreenImage& image) {
    for (const Cell& cell : image.cells) {
        if (blinks(cell.attribute) && !blank_glyph(cell.character)) return true;
    }
    return false;
}

// Searches from `row`, `column` in reading order. A run stays within one row, and its `last` is
// the last changed cell itself, so a caller can resume at the column after it; a column past the
// row's end moves on to the next row.
std::optional<ChangedRun> next_changed_run(const ConsoleCells& shown, const ConsoleCells& wanted, int rows,
                                           int row, int column) {
    auto index = [](int r, int c) { return static_cast<std::size_t>(r * kScreenColumns + c); };
    for (; row < rows; ++row, column = 0) {
        for (; column < kScreenColumns; ++column) {
            if (same(shown[index(row, column)], wanted[index(row, column)])) continue;
            ChangedRun run{row, column, column};
            // The distance is measured from the latest change, so each one found extends the
            // search. After a change in column 10, one in column 15 joins the run across four
            // unchanged cells, while one in column 16 starts a new run.
            for (int next = column + 1; next < kScreenColumns && next - run.last <= kLongestUnchanged + 1;
                 ++next) {
                if (!same(shown[index(row, next)], wanted[index(row, next)])) run.last = next;
            }
            return run;
        }
    }
    return std::nullopt;
}

}  // namespace quarre::windows
