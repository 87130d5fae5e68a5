// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

/* quarre-bench-floor-windows.exe: the least a Windows console program can do to show
 * the title panel and wait for a key. The panel, prepared at build time, is
 * written with one WriteConsoleOutputW and the cursor put after the prompt;
 * then it waits for the first key pressed, as quarre-setup.exe waits at its
 * first question, and ends. C, linked static: nothing but KERNEL32. */
#include <windows.h>

#include "floor_windows_panel.h"

#define ROWS 25
#define COLUMNS 80

int main(void) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const COORD size = {COLUMNS, ROWS};
    const COORD from = {0, 0};
    SMALL_RECT area = {0, 0, COLUMNS - 1, ROWS - 1};
    if (!WriteConsoleOutputW(output, panel_cells, size, from, &area)) return 1;
    const COORD cursor = {PANEL_CURSOR_COLUMN, PANEL_CURSOR_ROW};
    if (!SetConsoleCursorPosition(output, cursor)) return 1;

    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got)) return 1;
        if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return 0;
    }
}
