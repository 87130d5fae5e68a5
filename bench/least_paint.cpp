// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "least_paint.h"

#include <optional>
#include <utility>
#include <vector>

namespace quarre::bench {
namespace {

using e2e::Colour;
using e2e::TerminalCell;

// Builds one byte string by walking the screen row by row against a model of the terminal: the pen
// last set and the cursor's place, empty when unknown. Each cell that differs from the blank goes
// through the same steps: a move to it, an SGR if the pen must change, then its glyph, after which
// the model is updated. The helpers spell out the alternatives for a step as strings and keep the
// shorter by length. Whatever is appended is also counted under one heading, so the four counts
// add up to the length of the bytes.
struct Pen {
    Colour foreground;
    Colour background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool italic = false;
    friend bool operator==(const Pen&, const Pen&) = default;
};

Pen pen_of(const TerminalCell& cell) {
    return Pen{cell.foreground, cell.background, cell.bold,  cell.blink,
               cell.reverse,    cell.underline,  cell.italic};
}

void add_parameter(std::string& parameters, const std::string& value) {
    if (!parameters.empty()) parameters += ';';
    parameters += value;
}

// Indexes below 16 have short codes of their own: 9 gives 90 + 9 - 8 = 91 as a foreground and 101
// as a background. Higher ones take the longer form, so 200 becomes 38;5;200. An RGB value is
// split from the top byte down: 0x102030 ends in 16;32;48.
std::string colour_parameter(const Colour& colour, bool foreground) {
    switch (colour.kind) {
        case Colour::Kind::Default:
            return foreground ? "39" : "49";
        case Colour::Kind::Indexed:
            if (colour.index < 8) return std::to_string((foreground ? 30 : 40) + colour.index);
            if (colour.index < 16) return std::to_string((foreground ? 90 : 100) + colour.index - 8);
            return std::string(foreground ? "38;5;" : "48;5;") + std::to_string(colour.index);
        case Colour::Kind::Rgb:
            return std::string(foreground ? "38;2;" : "48;2;") + std::to_string(colour.rgb >> 16) + ";" +
                   std::to_string((colour.rgb >> 8) & 0xFF) + ";" + std::to_string(colour.rgb & 0xFF);
    }
    return {};
}

std::string change_parameters(const Pen& from, const Pen& to) {
    std::string parameters;
    if (from.foreground != to.foreground) add_parameter(parameters, colour_parameter(to.foreground, true));
    if (from.background != to.background) add_parameter(parameters, colour_parameter(to.background, false));
    if (from.bold != to.bold) add_parameter(parameters, to.bold ? "1" : "22");
    if (from.italic != to.italic) add_parameter(parameters, to.italic ? "3" : "23");
    if (from.underline != to.underline) add_parameter(parameters, to.underline ? "4" : "24");
    if (from.blink != to.blink) add_parameter(parameters, to.blink ? "5" : "25");
    if (from.reverse != to.reverse) add_parameter(parameters, to.reverse ? "7" : "27");
    return parameters;
}

// The shorter of the change itself and a reset followed by what `to` needs.
std::string sgr(const std::optional<Pen>& from, const Pen& to) {
    std::string reset = "0";
    // A default Pen stands for the state that SGR 0 leaves, so only what differs from it has to
    // follow the reset.
    if (std::string needed = change_parameters(Pen{}, to); !needed.empty()) reset += ";" + needed;
    std::string parameters = reset;
    if (from) {
        // The two pens must differ. Equal ones give an empty change, which would win on length and
        // be sent as ESC [ m, a full reset. Going from bold with an indexed foreground to the
        // plain defaults, the change is 39;22 and the reset just 0, so the reset wins.
        std::string change = change_parameters(*from, to);
        if (change.size() < parameters.size()) parameters = std::move(change);
    }
    return "\x1b[" + parameters + "m";
}

// A count of 1 is left out because it is the default of these sequences. The count must be at
// least 1, since terminals take 0 as 1 as well.
std::string csi(int count, char final_byte) {
    std::string out = "\x1b[";
    if (count != 1) out += std::to_string(count);
    out += final_byte;
    return out;
}

struct Position {
    int row;
    int column;
    friend bool operator==(Position, Position) = default;
};

// Needs at least one candidate; on equal lengths the earlier one wins.
std::string shortest(std::vector<std::string> candidates) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (candidates[i].size() < candidates[best].size()) best = i;
    return std::move(candidates[best]);
}

// Rows and columns count from 1, and a coordinate of 1 is omitted: ESC [ H is the top left corner,
// ESC [ ;9H column 9 of row 1. With no known start only this absolute form is possible.
std::string move(const std::optional<Position>& from, Position to, bool line_feed_moves) {
    std::string absolute = "\x1b[";
    if (to.row != 1) absolute += std::to_string(to.row);
    if (to.column != 1) {
        absolute += ';';
        absolute += std::to_string(to.column);
    }
    absolute += 'H';
    if (!from) return absolute;
    if (*from == to) return {};

    std::string vertical;
    if (const int down = to.row - from->row; down > 0) {
        vertical = csi(down, 'B');
        // Up to three line feeds beat the sequence: three are 3 bytes against 4 for ESC [ 3B,
        // while four only tie and the sequence stays.
        if (line_feed_moves && static_cast<std::size_t>(down) < vertical.size())
            vertical.assign(static_cast<std::size_t>(down), '\n');
    } else if (down < 0) {
        vertical = csi(-down, 'A');
    }
    // The column is reached separately from the row, so the cheapest of each can be joined. From
    // row 3, column 10 to row 4, column 8 with line feeds, one LF and two backspaces take 3 bytes,
    // against 6 for ESC [ 4;8H.
    std::vector<std::string> horizontal{csi(to.column, 'G')};
    // The empty candidate makes a purely vertical move cost nothing here.
    if (to.column == from->column) horizontal.emplace_back();
    if (to.column == 1) horizontal.emplace_back("\r");
    if (to.column > from->column) horizontal.push_back(csi(to.column - from->column, 'C'));
    if (to.column < from->column) {
        const int left = from->column - to.column;
        horizontal.push_back(csi(left, 'D'));
        horizontal.emplace_back(static_cast<std::size_t>(left), '\b');
        if (to.column > 1) horizontal.push_back(std::string(1, '\r').append(csi(to.column - 1, 'C')));
    }
    return shortest({absolute, vertical + shortest(horizontal)});
}

// The commonest look of the cells that show only their background.
Colour commonest_blank(const ScreenShot& screen) {
    std::vector<std::pair<Colour, int>> counts;
    for (const TerminalCell& cell : screen.cells) {
        if (!shows_only_background(cell)) continue;
        auto found = counts.begin();
        while (found != counts.end() && found->first != cell.background) ++found;
        if (found == counts.end()) {
            counts.emplace_back(cell.background, 1);
        } else {
            ++found->second;
        }
    }
    std::pair<Colour, int> best{Colour::default_colour(), 0};
    // The strict comparison gives a tie to the background met first in reading order. With no such
    // cells the default colour stands.
    for (const auto& entry : counts)
        if (entry.second > best.second) best = entry;
    return best.first;
}

}  // namespace

Paint least_paint(const ScreenShot& screen, bool line_feed_moves) {
    Paint paint;
    std::string& out = paint.bytes;
    const Colour blank = commonest_blank(screen);
    auto is_blank = [&](const TerminalCell& cell) {
        return shows_only_background(cell) && cell.background == blank;
    };

    // Clearing erases in the pen's background; the terminal's pen is unknown.
    Pen clearing;
    clearing.background = blank;
    std::optional<Pen> pen = clearing;
    out += sgr(std::nullopt, clearing);
    out += "\x1b[2J";
    paint.clear_bytes = out.size();

    std::optional<Position> cursor;  // unknown after the erase
    for (int row = 1; row <= screen.size.rows; ++row) {
        for (int column = 1; column <= screen.size.columns; ++column) {
            const TerminalCell& cell = screen.at(row, column);
            if (is_blank(cell)) continue;
            const Position target{row, column};
            // An unknown cursor compares unequal to every target, so it leads to a move too.
            if (cursor != target) {
                std::string step = move(cursor, target, line_feed_moves);
                // The blanks in between, where the pen draws them as they are.
                if (cursor && cursor->row == row && cursor->column < column && pen->background == blank &&
                    !pen->reverse && !pen->underline &&
                    static_cast<std::size_t>(column - cursor->column) < step.size())
                    step.assign(static_cast<std::size_t>(column - cursor->column), ' ');
                out += step;
                paint.move_bytes += step.size();
            }
            Pen wanted = pen_of(cell);
            if (shows_only_background(cell)) {
                // Foreground, bold, blink and italic cannot be seen in such a cell, so they stay
                // as the pen has them and cost no SGR. Reverse and underline would show, so they
                // are switched off.
                wanted = *pen;
                wanted.background = cell.background;
                wanted.reverse = false;
                wanted.underline = false;
            }
            if (wanted != *pen) {
                std::string change = sgr(pen, wanted);
                out += change;
                paint.colour_bytes += change.size();
                pen = wanted;
            }
            const std::string glyph = e2e::to_utf8(std::u32string(1, cell.code_point));
            out += glyph;
            paint.glyph_bytes += glyph.size();
            // Without autowrap the cursor stays in the last column; where
            // exactly is the terminal's business.
            cursor = column < screen.size.columns ? std::optional<Position>(Position{row, column + 1})
                                                  : std::nullopt;
        }
    }
    // Drawing leaves the cursor after the last cell, so a visible one is put where the screen has
    // it. A hidden one is left wherever it ended, without spending bytes.
    if (screen.cursor.visible) {
        std::string step = move(cursor, Position{screen.cursor.row, screen.cursor.column}, line_feed_moves);
        out += step;
        paint.move_bytes += step.size();
    }
    return paint;
}

}  // namespace quarre::bench
