// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-setup as the end-to-end tests see it: its texts, the title panel as
// a terminal shows it, how a test starts it, and what every ending must leave.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal_session.h"

namespace quarre::e2e {

inline constexpr std::string_view kColourPrompt = "Do you want colour? [Y]es (N)o ? ";
inline constexpr std::string_view kPortPrompt = "What Com Port  i.e. [COM1], COM2 ? ";
inline constexpr std::string_view kHandOff = "Returning to Main Quarrendel Program!";
inline constexpr std::string_view kBanner = "Modem Quarrendel Ver 2.0 by Tobin Vaskeray,  03/88";
// Written where the error screen left the cursor when QUARRE.CFG cannot be written.
inline constexpr std::string_view kQuitting = "ERROR WRITING TO DISK. QUITTING.";
// The file that nine empty answers give.
inline constexpr std::string_view kDefaultFile =
    "Y\r\nCOM1\r\n1200\r\nN\r\n8\r\n1\r\n**\r\nT\r\nTHE OTHER GUY\r\n";

// The title panel with an empty question line, as the terminal shows it.
inline constexpr std::string_view kTitlePanel[25] = {
    "",
    "",
    "",
    "",
    "      ╔════════════════════════════════════════════════════════════════╗",
    "      ║                                                                ║",
    "      ║                     Modem Quarrendel Ver 2.1                   ║",
    "      ║                        By Tobin Vaskeray                       ║",
    "      ║                                                                ║",
    "      ║                 Configuration program underway!                ║",
    "      ║           Defaults are indicated by [bracketed] items          ║",
    "      ║An ATZ is sent to the modem first then the Initialization String║",
    "      ╚════════════════════════════════════════════════════════════════╝",
    "",
    "",
    "    ╔════════════════════════════════════════════════════════════════════╗",
    "    ║                                                                    ║",
    "    ║                                                                    ║",
    "    ╚════════════════════════════════════════════════════════════════════╝",
    "",
    "",
    "",
    "",
    "",
    "",
};

inline constexpr std::string_view kEmptyScreen[25] = {};

inline constexpr std::string_view kModemWarning = "Do NOT need 'AT' at the beginning or 'ATZ'";

// Where a question stands: its prompt from column 6 of `row`, typing from
// `answer_column`.
struct Question {
    int row;
    std::string_view prompt;  // with the "? " after it
    int answer_column;
};

inline constexpr Question kColourQuestion{17, kColourPrompt, 39};
inline constexpr Question kSetupQuestions[8] = {
    {17, kPortPrompt, 41},
    {17, "What Baud Rate i.e. [1200], 2400 ? ", 41},
    {17, "Use what Parity  i.e. [N], E ? ", 37},
    {17, "How may Databits  i.e. [8], 7 ? ", 38},
    {17, "How may Stopbits  i.e. [1], 0 ? ", 38},
    {18, "Modem Init. String (Enter)=None ? ", 40},
    {17, "Use [T]one, (P)ulse ? ", 28},
    {17, "What is your first name ? ", 32},
};
inline constexpr int kModemQuestion = 5;  // in kSetupQuestions

struct Placement {
    int row;
    int column;
    std::string_view text;  // UTF-8
};

// A screen picture in the form TerminalScreen::dump() gives: `rows` with
// `placements` written over them.
std::string picture(const std::string_view (&rows)[25], std::initializer_list<Placement> placements);
std::string picture(const std::string_view (&rows)[25], const std::vector<Placement>& placements);

// What a smaller terminal shows of a picture: its top-left `rows` x `columns`.
std::string top_left(const std::string& picture, int rows, int columns = 80);

// The cursor after `typed` characters of an answer: past column 80 it goes
// on in column 1 of the next row.
CursorState cursor_after(const Question& question, std::size_t typed);

// The screen while `question` waits with `echo` typed: the title panel, the
// question (and the modem question's warning above it) and the echo, wrapped
// after column 80. The questions before it have been blanked.
std::string question_screen(const Question& question, std::string_view echo);

// Reads output until the screen is `expected` (a picture) with the cursor
// at `cursor`, when given; false when it is not by the timeout.
bool wait_for_screen(TerminalSession& session, const std::string& expected,
                     std::optional<CursorState> cursor = std::nullopt);

// A PC colour number as the terminal's indexed colour: the PC counts blue,
// green, red in its low bits, ANSI red, green, blue (brown 6 is SGR 33).
Colour pc_colour(int pc);

// The standard PC text palette, as sent to a terminal that shows 24-bit colour.
inline constexpr std::uint32_t kPcPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

#ifdef QUARRE_BINARY  // the program under test: the build defines it for the test executables
// The program in a terminal of `size`, in a fresh directory of its own.
inline SessionOptions quarre_setup(std::vector<std::string> arguments = {}, TerminalSize size = {}) {
    SessionOptions options;
    options.program = QUARRE_BINARY;
    options.arguments = std::move(arguments);
    options.size = size;
    return options;
}

// The program started by sh in the terminal with `redirections` (sh syntax,
// such as "</dev/null" or ">screen.out") and, when `piped_input` is given,
// that text piped into its standard input. The shell exits with the
// program's status (128 + N for death by signal N).
inline SessionOptions quarre_setup_in_shell(std::string_view redirections,
                                            std::optional<std::string> piped_input = std::nullopt) {
    SessionOptions options;
    options.program = "/bin/sh";
    const std::string run = "\"$0\" " + std::string(redirections);
    options.arguments = {"-c", piped_input ? "printf %s \"$1\" | " + run : "exec " + run, QUARRE_BINARY,
                         piped_input.value_or("")};
    return options;
}
#endif

// Waits for the colour question, the first one.
bool at_colour_question(TerminalSession& session);
// Waits for the colour question, then answers it with `colour_answer` and the
// eight others with Enter; false when the question never came.
bool answer_questions(TerminalSession& session, std::string_view colour_answer = "");

std::string file_contents(const std::filesystem::path& path);
// The names in `directory`, sorted.
std::vector<std::string> directory_entries(const std::filesystem::path& directory);

// The parameters of every SGR sequence in `output`, in order.
std::vector<int> sgr_parameters(std::string_view output);

// Every visible character of `length` cells from (row, column) whose
// foreground is not `colour`, one line each; empty when there is none. A
// blank's foreground cannot be seen, so the program need not set it.
std::string foreground_faults(const TerminalScreen& screen, int row, int column, int length, Colour colour);

// What the bytes a run wrote leave wrong on a terminal, one line each; empty
// when they end with the terminal handed back: autowrap switched off for the
// run and back on at the end (the last mode sequence for it is ESC[?7h), the
// cursor shown, and the last SGR a reset (ESC[0m) so the shell's next output
// has normal colours.
std::string output_restoration_faults(std::string_view output);

// What the program's ending left wrong, one line each; empty when it handed
// the terminal back as every ending must: the bytes as above, the terminal's
// settings exactly as found (`stty -g` the same), the cursor shown, the pen
// normal, the primary screen, nothing scrolled.
std::string restoration_faults(const TerminalSession& session);

}  // namespace quarre::e2e
