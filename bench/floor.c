// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

/* quarre-bench-floor: the least a program can do to show a screen and take
 * answers. It writes the prepared screen it is handed as its first argument in
 * a single write(). Then, with no second argument, it reads one line with the
 * terminal as it found it and ends. With a count of lines as second argument
 * it takes the keys itself, as a program that draws its own screen must: the
 * terminal's echo and line editing off, each read's keys echoed with one
 * write(), until that many Enters. C, linked static and not
 * position-independent: no loader, no relocation, no library beyond the C
 * library's start. */
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

/* The terminal taken over before the screen is shown, as a program that draws
 * its own screen does: a key typed as soon as the screen shows then meets the
 * raw terminal, never the line discipline's echo and line buffer. */
static int take_lines(const char* screen, size_t length, int lines) {
    struct termios found;
    const int terminal = tcgetattr(STDIN_FILENO, &found) == 0;
    if (terminal) {
        struct termios raw = found;
        raw.c_iflag &= ~(tcflag_t)(ICRNL | IXON);
        raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return 1;
    }
    int result = write(STDOUT_FILENO, screen, length) != (ssize_t)length;
    char keys[256];
    while (result == 0 && lines > 0) {
        const ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
        if (got <= 0) {
            result = got < 0;
            break;
        }
        for (ssize_t i = 0; i < got; ++i)
            if (keys[i] == '\r' || keys[i] == '\n') --lines;
        if (write(STDOUT_FILENO, keys, (size_t)got) != got) {
            result = 1;
            break;
        }
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &found);
    return result;
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    const size_t length = strlen(argv[1]);
    if (argc == 3) return take_lines(argv[1], length, atoi(argv[2]));
    if (write(STDOUT_FILENO, argv[1], length) != (ssize_t)length) return 1;
    char line[64];
    return read(STDIN_FILENO, line, sizeof line) < 0 ? 1 : 0;
}
