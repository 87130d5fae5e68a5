/* quarre-bench-floor: the least a program can do to show a screen and take
 * answers. It writes the prepared screen it is handed as its first argument in
 * a single write(), then reads as many lines as its second argument says (one
 * when there is none) and ends. The terminal stays as found, so the kernel
 * echoes the keys and hands over whole lines. C, linked static and not
 * position-independent: no loader, no relocation, no library beyond the C
 * library's start. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    const size_t length = strlen(argv[1]);
    if (write(STDOUT_FILENO, argv[1], length) != (ssize_t)length) return 1;
    int lines = argc == 3 ? atoi(argv[2]) : 1;
    char line[256];
    while (lines > 0) {
        const ssize_t got = read(STDIN_FILENO, line, sizeof line);
        if (got <= 0) return got < 0 ? 1 : 0;
        if (memchr(line, '\n', (size_t)got) != NULL) --lines;
    }
    return 0;
}
