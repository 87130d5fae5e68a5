// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// quarre-bench-windows-panel: prints, as a C header, the title panel with the
// colour question as the Windows console shows it: its CHAR_INFO cells, each
// a UTF-16 character and a console attribute (the PC attribute without blink, which no
// cell of this panel has), and the cursor. The Windows floor program is
// built with it, so that it draws exactly what quarre-setup.exe draws.
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "null_platform.h"
#include "platform/shared/cp437.h"
#include "utf8.h"

int main() {
    quarre::bench::NullMachine machine;
    quarre::Platform platform = machine.platform();
    quarre::Run run(platform, {});
    // No key comes: the run ends at the colour question, its title panel drawn.
    if (run.execute() != quarre::EndOfRun::break_key()) std::abort();
    const quarre::ScreenImage& panel = machine.display.last;

    std::printf("/* Made by quarre-bench-windows-panel. */\n");
    std::printf("#define PANEL_CURSOR_ROW %d\n#define PANEL_CURSOR_COLUMN %d\n", panel.cursor_row - 1,
                panel.cursor_column - 1);
    std::printf("static const CHAR_INFO panel_cells[%zu] = {\n", panel.cells.size());
    for (std::size_t i = 0; i < panel.cells.size(); ++i) {
        const quarre::Cell cell = panel.cells[i];
        const unsigned attribute = static_cast<unsigned>(quarre::make_attribute(
            quarre::foreground_of(cell.attribute), quarre::background_of(cell.attribute)));
        // Every glyph of code page 437 is one UTF-16 unit.
        const auto glyph =
            static_cast<unsigned>(quarre::e2e::from_utf8(quarre::shared::cp437_utf8(cell.character)).front());
        std::printf("{{0x%04x},0x%02x},%s", glyph, attribute, i % 8 == 7 ? "\n" : "");
    }
    std::printf("};\n");
    return 0;
}
