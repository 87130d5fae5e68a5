// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "quarre_program.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace quarre::e2e {
namespace fs = std::filesystem;
namespace {

// A control sequence ESC [ <private marker> <parameters> <final byte>.
struct ControlSequence {
    char marker = 0;  // '?' or 0
    std::vector<int> parameters;
    char final = 0;
};

std::vector<ControlSequence> control_sequences(std::string_view output) {
    std::vector<ControlSequence> sequences;
    for (std::size_t at = output.find("\x1b["); at != std::string_view::npos;
         at = output.find("\x1b[", at + 2)) {
        std::size_t next = at + 2;
        ControlSequence sequence;
        if (next < output.size() && output[next] == '?') sequence.marker = output[next++];
        // The first byte that cannot belong to a parameter is taken as the final byte. A sequence
        // cut off by the end of the output has none and is dropped.
        const std::size_t end = output.find_first_not_of("0123456789;:", next);
        if (end == std::string_view::npos) break;
        sequence.final = output[end];
        std::istringstream fields(std::string(output.substr(next, end - next)));
        // An empty field counts as 0, so ESC[;5H gives 0 and 5.
        for (std::string field; std::getline(fields, field, ';');)
            sequence.parameters.push_back(field.empty() ? 0 : std::stoi(field));
        // ESC[m has no fields at all and becomes a single 0, which makes it equal to ESC[0m for
        // the checks below.
        if (sequence.parameters.empty()) sequence.parameters.push_back(0);
        sequences.push_back(std::move(sequence));
    }
    return sequences;
}

// Whether the last private mode sequence for `mode` sets it (h) or resets it
// (l); none when the mode was never sent.
std::optional<bool> last_private_mode(const std::vector<ControlSequence>& sequences, int mode) {
    // Searched from the end, so the first match is the latest. One sequence may carry several
    // modes: ESC[?7;25h answers for both 7 and 25.
    for (auto it = sequences.rbegin(); it != sequences.rend(); ++it) {
        if (it->marker != '?' || (it->final != 'h' && it->final != 'l')) continue;
        if (std::find(it->parameters.begin(), it->parameters.end(), mode) != it->parameters.end())
            return it->final == 'h';
    }
    return std::nullopt;
}

}  // namespace

std::string picture(const std::string_view (&rows)[25], std::initializer_list<Placement> placements) {
    return picture(rows, std::vector<Placement>(placements));
}

std::string picture(const std::string_view (&rows)[25], const std::vector<Placement>& placements) {
    // UTF-32 makes one element one cell; a box-drawing character takes three bytes in UTF-8, so
    // byte offsets would not match columns.
    std::u32string lines[25];
    for (int row = 0; row < 25; ++row) {
        lines[row] = from_utf8(rows[row]);
        // Padded to full width so that a placement can start at any column, even on an empty row.
        lines[row].resize(80, U' ');
    }
    for (const Placement& placement : placements) {
        const std::u32string text = from_utf8(placement.text);
        // Rows and columns count from 1, the arrays from 0. As many cells are replaced as the text
        // has characters, so the rest of the row keeps its place.
        lines[placement.row - 1].replace(static_cast<std::size_t>(placement.column - 1), text.size(), text);
    }
    std::string text;
    for (std::u32string& line : lines) {
        // A placement running past column 80 has lengthened the row; the excess is cut, not
        // wrapped.
        line.resize(80, U' ');
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(U' ') + 1);
        text += to_utf8(line) + '\n';
    }
    return text;
}

std::string top_left(const std::string& picture, int rows, int columns) {
    std::istringstream lines(picture);
    std::string part;
    std::string line;
    for (int row = 1; row <= rows && std::getline(lines, line); ++row) {
        std::u32string cut = from_utf8(line).substr(0, static_cast<std::size_t>(columns));
        // The cut can leave blanks at the end that were inside the longer row, so the row is
        // trimmed again.
        cut.erase(cut.find_last_not_of(U' ') + 1);
        part += to_utf8(cut) + '\n';
    }
    return part;
}

CursorState cursor_after(const Question& question, std::size_t typed) {
    // Counted from 0 along the row. For the modem question (row 18, column 40), 40 typed
    // characters give 79, which is column 80 of row 18; 41 give 80, which is column 1 of row 19.
    const int offset = question.answer_column - 1 + static_cast<int>(typed);
    return {question.row + offset / 80, offset % 80 + 1, true};
}

std::string question_screen(const Question& question, std::string_view echo) {
    const std::string line = std::string(question.prompt) + std::string(echo);
    std::vector<Placement> placements;
    // Among the questions defined in the header only the modem one stands on row 18; its warning
    // takes the row above.
    if (question.row == 18) placements.push_back({17, 6, kModemWarning});
    // From column 6, then whole rows from column 1.
    std::string_view rest = line;
    for (int row = question.row, column = 6; !rest.empty() && row <= 25; ++row, column = 1) {
        // 75 cells on the first row, 80 on those after it. Bytes are counted as cells here, so
        // prompt and echo must be ASCII.
        const std::size_t fits = static_cast<std::size_t>(80 - column + 1);
        placements.push_back({row, column, rest.substr(0, fits)});
        // remove_prefix must not go past the end, while substr above shortens itself on the last
        // row.
        rest.remove_prefix(std::min(fits, rest.size()));
    }
    return picture(kTitlePanel, placements);
}

bool wait_for_screen(TerminalSession& session, const std::string& expected,
                     std::optional<CursorState> cursor) {
    // Picture and cursor must match in the same check; a matching picture with the cursor still
    // elsewhere does not count.
    return session.wait_until([&] {
        return session.screen().dump() == expected && (!cursor || session.screen().cursor() == *cursor);
    });
}

// Bits 1 (green) and 3 (bright) stay, bits 0 and 2 change places. So 1 becomes 4, 6 becomes 3 and
// 12 becomes 9.
Colour pc_colour(int pc) { return Colour::indexed((pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2)); }

bool at_colour_question(TerminalSession& session) { return session.wait_for_text_at(17, 6, kColourPrompt); }

bool answer_questions(TerminalSession& session, std::string_view colour_answer) {
    if (!at_colour_question(session)) return false;
    std::string keys(colour_answer);
    // The first Enter ends the colour answer, and the other eight accept the remaining questions
    // empty. All are sent at once, without waiting for each prompt.
    for (int question = 0; question < 9; ++question) keys += keys::kEnter;
    session.send(keys);
    return true;
}

std::string file_contents(const fs::path& path) {
    // Binary mode leaves CR LF pairs as they are. A file that cannot be opened reads as empty, so
    // a caller cannot tell the two apart.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> directory_entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so sorting is what makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Joins the parameters into one flat list without marking where a sequence ends: ESC[0;1m followed
// by ESC[m gives 0, 1, 0.
std::vector<int> sgr_parameters(std::string_view output) {
    std::vector<int> parameters;
    for (const ControlSequence& sequence : control_sequences(output))
        if (sequence.marker == 0 && sequence.final == 'm')
            parameters.insert(parameters.end(), sequence.parameters.begin(), sequence.parameters.end());
    return parameters;
}

std::string foreground_faults(const TerminalScreen& screen, int row, int column, int length, Colour colour) {
    std::ostringstream faults;
    for (int at = column; at < column + length; ++at) {
        const TerminalCell cell = screen.cell(row, at);
        if (cell.code_point != U' ' && cell.foreground != colour)
            faults << "row " << row << ", column " << at << ": " << cell.foreground << ", not " << colour
                   << '\n';
    }
    return faults.str();
}

std::string output_restoration_faults(std::string_view output) {
    std::ostringstream faults;
    const std::vector<ControlSequence> sequences = control_sequences(output);
    // Kept apart from the last state, so that a run which only ever switched autowrap on is still
    // reported.
    bool wrap_switched_off = false;
    for (const ControlSequence& sequence : sequences)
        if (sequence.marker == '?' && sequence.final == 'l' &&
            std::find(sequence.parameters.begin(), sequence.parameters.end(), 7) != sequence.parameters.end())
            wrap_switched_off = true;
    if (!wrap_switched_off) faults << "autowrap was never switched off (ESC[?7l)\n";
    // A mode never sent gives an empty optional, which differs from true and so counts as a fault.
    // In the cursor check below empty also differs from false, so never touching the cursor is
    // fine.
    if (last_private_mode(sequences, 7) != true)
        faults << "autowrap not switched back on (ESC[?7h) at the end\n";
    if (last_private_mode(sequences, 25) == false) faults << "cursor left hidden (ESC[?25l last)\n";
    // The reverse search finds the last SGR. All its parameters must be 0: ESC[m passes, ESC[0;1m
    // does not.
    auto last_sgr = std::find_if(sequences.rbegin(), sequences.rend(), [](const ControlSequence& sequence) {
        return sequence.marker == 0 && sequence.final == 'm';
    });
    if (last_sgr == sequences.rend()) {
        faults << "no SGR at all, so no reset\n";
    } else if (std::any_of(last_sgr->parameters.begin(), last_sgr->parameters.end(),
                           [](int parameter) { return parameter != 0; })) {
        faults << "the last SGR is not a reset (ESC[0m)\n";
    }
    return faults.str();
}

std::string restoration_faults(const TerminalSession& session) {
    std::ostringstream faults;
    if (session.settings_now() != session.settings_before())
        faults << "terminal settings " << session.settings_now() << ", found as " << session.settings_before()
               << '\n';
    const TerminalScreen& screen = session.screen();
    if (!screen.cursor().visible) faults << "cursor hidden\n";
    // The pen is what the next text would be drawn with, so this tests the resulting state, while
    // output_restoration_faults tests the bytes that led to it.
    const TerminalCell pen = screen.pen();
    if (pen.foreground != Colour::default_colour() || pen.background != Colour::default_colour() ||
        pen.bold || pen.blink || pen.reverse || pen.underline)
        faults << "pen not normal: " << pen.foreground << " on " << pen.background << '\n';
    if (screen.alternate_screen_used()) faults << "the alternate screen was used\n";
    if (screen.scrolled_rows() != 0) faults << screen.scrolled_rows() << " rows scrolled off the top\n";
    faults << output_restoration_faults(session.output());
    return faults.str();
}

}  // namespace quarre::e2e
