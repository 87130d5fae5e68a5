// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "screen_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace quarre::screenshot {
namespace {

constexpr std::array<Rgb, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// SGR 30-37 and 90-97 name the colours in ANSI order; the PC numbers them
// with blue and red swapped, and cyan and brown.
constexpr std::array<int, 8> kPcNumberOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// A terminal's own colours, which a PC display does not have, are shown as
// the PC's normal text: white on black.
constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;
constexpr int kBrightWhite = 15;

// The 256-colour extension: a 6x6x6 cube, then a grey ramp.
Rgb extended_colour(int index) {
    if (index >= 232) {
        const Rgb grey = static_cast<Rgb>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const int cube = index - 16;
    auto level = [](int step) { return static_cast<Rgb>(step == 0 ? 0 : 55 + 40 * step); };
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

Rgb ansi_colour(int index) {
    if (index < 16) return pc_colour(kPcNumberOfAnsi[static_cast<std::size_t>(index % 8)] + (index / 8) * 8);
    return extended_colour(index);
}

// Bold text is shown in the bright form of its colour, as a PC shows
// high-intensity text and as terminals traditionally show bold.
Rgb foreground_of(const e2e::Colour& colour, bool bold) {
    switch (colour.kind) {
        case e2e::Colour::Kind::Default:
            return pc_colour(bold ? kBrightWhite : kDefaultForeground);
        case e2e::Colour::Kind::Indexed:
            return ansi_colour(bold && colour.index < 8 ? colour.index + 8 : colour.index);
        case e2e::Colour::Kind::Rgb:
            return colour.rgb;
    }
    return pc_colour(kDefaultForeground);
}

Rgb background_of(const e2e::Colour& colour) {
    switch (colour.kind) {
        case e2e::Colour::Kind::Default:
            return pc_colour(kDefaultBackground);
        case e2e::Colour::Kind::Indexed:
            return ansi_colour(colour.index);
        case e2e::Colour::Kind::Rgb:
            return colour.rgb;
    }
    return pc_colour(kDefaultBackground);
}

struct Look {
    Rgb foreground = 0;
    Rgb background = 0;
    bool blink = false;
    bool underline = false;
};

Look look_of(const e2e::TerminalCell& cell) {
    Look look{foreground_of(cell.foreground, cell.bold), background_of(cell.background), cell.blink,
              cell.underline};
    if (cell.reverse) std::swap(look.foreground, look.background);
    return look;
}

// The strokes of each frame glyph within its cell, from its top left corner:
// two lines 4 pixels apart either side of the cell's middle, on pixel
// centres. Each stroke is three points, the middle one its corner (or any
// point of a straight line).
struct Point {
    double x;
    double y;
};
struct BoxStrokes {
    char32_t code_point;
    std::array<std::array<Point, 3>, 2> strokes;
};
constexpr double kLeft = 2.5, kRight = 6.5, kUpper = 6.5, kLower = 10.5;
constexpr double kWidth = kCellWidth, kHeight = kCellHeight;
constexpr std::array<BoxStrokes, 6> kBoxStrokes = {{
    // horizontal
    {U'\u2550',
     {{{{{0, kUpper}, {kWidth / 2, kUpper}, {kWidth, kUpper}}},
       {{{0, kLower}, {kWidth / 2, kLower}, {kWidth, kLower}}}}}},
    // vertical
    {U'\u2551',
     {{{{{kLeft, 0}, {kLeft, kHeight / 2}, {kLeft, kHeight}}},
       {{{kRight, 0}, {kRight, kHeight / 2}, {kRight, kHeight}}}}}},
    // down and right
    {U'\u2554',
     {{{{{kWidth, kUpper}, {kLeft, kUpper}, {kLeft, kHeight}}},
       {{{kWidth, kLower}, {kRight, kLower}, {kRight, kHeight}}}}}},
    // down and left
    {U'\u2557',
     {{{{{0, kUpper}, {kRight, kUpper}, {kRight, kHeight}}},
       {{{0, kLower}, {kLeft, kLower}, {kLeft, kHeight}}}}}},
    // up and right
    {U'\u255A',
     {{{{{kLeft, 0}, {kLeft, kLower}, {kWidth, kLower}}},
       {{{kRight, 0}, {kRight, kUpper}, {kWidth, kUpper}}}}}},
    // up and left
    {U'\u255D',
     {{{{{kRight, 0}, {kRight, kLower}, {0, kLower}}}, {{{kLeft, 0}, {kLeft, kUpper}, {0, kUpper}}}}}},
}};

const BoxStrokes* strokes_of(char32_t code_point) {
    for (const BoxStrokes& strokes : kBoxStrokes)
        if (strokes.code_point == code_point) return &strokes;
    return nullptr;
}

// SVG path data of a glyph's strokes in the cell whose corner is at (x, y).
std::string path_of(const BoxStrokes& glyph, int x, int y) {
    std::string path;
    for (const auto& stroke : glyph.strokes) {
        char command = 'M';
        for (const Point& point : stroke) {
            char text[32];
            std::snprintf(text, sizeof text, "%c%g %g", command, point.x + x, point.y + y);
            path += text;
            command = 'L';
        }
    }
    return path;
}

std::string hex(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    return text;
}

void append_escaped(std::string& out, std::u32string_view text) {
    for (char32_t code_point : text) {
        switch (code_point) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            default:
                // XML has no place for control characters.
                out += e2e::to_utf8(std::u32string(1, code_point < 0x20 ? U'?' : code_point));
        }
    }
}

void append_escaped(std::string& out, std::string_view utf8) { append_escaped(out, e2e::from_utf8(utf8)); }

int x_of(int column) { return (column - 1) * kCellWidth; }
int y_of(int row) { return (row - 1) * kCellHeight; }

}  // namespace

bool is_box_glyph(char32_t code_point) { return strokes_of(code_point) != nullptr; }

Rgb pc_colour(int number) { return kPcPalette.at(static_cast<std::size_t>(number)); }

Picture picture_of(const e2e::TerminalScreen& screen) {
    Picture picture;
    picture.size = screen.size();
    picture.screen_colour = pc_colour(kDefaultBackground);
    for (int row = 1; row <= picture.size.rows; ++row) {
        std::vector<BackgroundRun> backgrounds;
        bool text_open = false;  // the last text run may take the next character
        for (int column = 1; column <= picture.size.columns; ++column) {
            const e2e::TerminalCell cell = screen.cell(row, column);
            const Look look = look_of(cell);
            if (!backgrounds.empty() && backgrounds.back().colour == look.background)
                ++backgrounds.back().length;
            else
                backgrounds.push_back(BackgroundRun{row, column, 1, look.background});

            if (cell.code_point == U' ') {
                text_open = false;
                continue;
            }
            if (is_box_glyph(cell.code_point)) {
                picture.box_glyphs.push_back(BoxGlyph{row, column, cell.code_point, look.foreground});
                text_open = false;
                continue;
            }
            const bool continues = text_open && picture.texts.back().colour == look.foreground &&
                                   picture.texts.back().blink == look.blink &&
                                   picture.texts.back().underline == look.underline;
            if (!continues)
                picture.texts.push_back(
                    TextRun{row, column, {}, look.foreground, look.blink, look.underline});
            picture.texts.back().text += cell.code_point;
            text_open = true;
        }
        for (const BackgroundRun& run : backgrounds)
            if (run.colour != picture.screen_colour) picture.backgrounds.push_back(run);
    }
    const e2e::CursorState cursor = screen.cursor();
    if (cursor.visible && cursor.row >= 1 && cursor.row <= picture.size.rows && cursor.column >= 1 &&
        cursor.column <= picture.size.columns)
        picture.cursor =
            CursorMark{cursor.row, cursor.column, look_of(screen.cell(cursor.row, cursor.column)).foreground};
    return picture;
}

std::string to_svg(const Picture& picture, std::string_view title) {
    const int width = picture.size.columns * kCellWidth;
    const int height = picture.size.rows * kCellHeight;
    // The baseline and font size put the box glyphs' strokes edge to edge.
    constexpr int kBaseline = 12;
    constexpr int kCursorHeight = 2;

    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "\">\n";
    svg += "<title>";
    append_escaped(svg, title);
    svg += "</title>\n";
    svg +=
        "<style>text{font-family:'DejaVu Sans Mono','Liberation Mono',Consolas,Menlo,monospace;"
        "font-size:15px}</style>\n";
    svg += "<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" +
           hex(picture.screen_colour) + "\"/>\n";
    for (const BackgroundRun& run : picture.backgrounds)
        svg += "<rect x=\"" + std::to_string(x_of(run.column)) + "\" y=\"" + std::to_string(y_of(run.row)) +
               "\" width=\"" + std::to_string(run.length * kCellWidth) + "\" height=\"" +
               std::to_string(kCellHeight) + "\" fill=\"" + hex(run.colour) + "\"/>\n";
    for (const TextRun& run : picture.texts) {
        // Every character at its own cell, whatever the font's own widths.
        std::string xs;
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            if (i > 0) xs += ' ';
            xs += std::to_string(x_of(run.column + static_cast<int>(i)));
        }
        svg += "<text x=\"" + xs + "\" y=\"" + std::to_string(y_of(run.row) + kBaseline) + "\" fill=\"" +
               hex(run.colour) + "\"";
        if (run.underline) svg += " text-decoration=\"underline\"";
        svg += ">";
        // A PC blinks at about 1.9 Hz: 16 of its 60 Hz frames on, 16 off.
        if (run.blink)
            svg +=
                "<animate attributeName=\"opacity\" values=\"1;0\" dur=\"0.53s\" calcMode=\"discrete\" "
                "repeatCount=\"indefinite\"/>";
        append_escaped(svg, std::u32string_view(run.text));
        svg += "</text>\n";
    }
    // One path for the frame glyphs of each colour.
    std::vector<std::pair<Rgb, std::string>> frame_paths;
    for (const BoxGlyph& glyph : picture.box_glyphs) {
        auto path = std::find_if(frame_paths.begin(), frame_paths.end(),
                                 [&](const auto& entry) { return entry.first == glyph.colour; });
        if (path == frame_paths.end()) path = frame_paths.insert(frame_paths.end(), {glyph.colour, {}});
        path->second += path_of(*strokes_of(glyph.code_point), x_of(glyph.column), y_of(glyph.row));
    }
    for (const auto& [colour, path] : frame_paths)
        svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + hex(colour) + "\" stroke-width=\"1\"/>\n";
    if (picture.cursor)
        svg += "<rect x=\"" + std::to_string(x_of(picture.cursor->column)) + "\" y=\"" +
               std::to_string(y_of(picture.cursor->row) + kCellHeight - kCursorHeight) + "\" width=\"" +
               std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCursorHeight) + "\" fill=\"" +
               hex(picture.cursor->colour) + "\"/>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace quarre::screenshot
