// quarre-bench-windows-panel: prints, as a C header, the title panel with the
// colour question as the Windows console shows it: its CHAR_INFO cells, each
// a UTF-16 character and a console attribute (the PC attribute without blink, which no
// cell of this panel has), and the cursor. The Windows floor program is
// built with it, so that it draws exactly what quarre-setup.exe draws.
#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "null_platform.h"
#include "platform/shared/cp437.h"

namespace {

// The one UTF-16 unit of a UTF-8 sequence of the basic plane.
unsigned utf16_of(std::string_view utf8) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(utf8[i])); };
    switch (utf8.size()) {
        case 1:
            return byte(0);
        case 2:
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        default:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
}

}  // namespace

int main() {
    quarre::bench::NullMachine machine;
    quarre::Platform platform = machine.platform();
    quarre::Run run(platform, {});
    run.execute();
    const quarre::ScreenImage& panel = machine.display.last;

    std::printf("/* Made by quarre-bench-windows-panel. */\n");
    std::printf("#define PANEL_CURSOR_ROW %d\n#define PANEL_CURSOR_COLUMN %d\n", panel.cursor_row - 1,
                panel.cursor_column - 1);
    std::printf("static const CHAR_INFO panel_cells[%zu] = {\n", panel.cells.size());
    for (std::size_t i = 0; i < panel.cells.size(); ++i) {
        const quarre::Cell cell = panel.cells[i];
        const unsigned attribute = static_cast<unsigned>(quarre::make_attribute(
            quarre::foreground_of(cell.attribute), quarre::background_of(cell.attribute)));
        std::printf("{{0x%04x},0x%02x},%s", utf16_of(quarre::shared::cp437_utf8(cell.character)), attribute,
                    i % 8 == 7 ? "\n" : "");
    }
    std::printf("};\n");
    return 0;
}
