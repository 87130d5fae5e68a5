/* quarre-bench-floor: the least a program can do to show a screen. It writes
 * the prepared screen it is handed as its one argument in a single write(),
 * then waits for a line of input and ends. C, linked static and not
 * position-independent: no loader, no relocation, no library beyond the C
 * library's start, no set-up of the terminal. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const size_t length = strlen(argv[1]);
    if (write(STDOUT_FILENO, argv[1], length) != (ssize_t)length) return 1;
    char line[64];
    return read(STDIN_FILENO, line, sizeof line) < 0 ? 1 : 0;
}
