#include "platform/posix/posix_platform.h"

#include <unistd.h>

#include "platform/posix/terminal_detection.h"
#include "platform/posix/terminfo_file.h"

namespace quarre::posix {
namespace {

vt::TerminalStyle style_of_this_terminal() {
    vt::TerminalStyle style = detect_terminal_style();
    // Monochrome sends no colour, so every erase is in the default colour it
    // wants: the terminfo entry is not needed.
    if (style.colours != vt::ColourMode::Monochrome)
        style.erases_in_current_colour = terminal_erases_in_current_colour();
    return style;
}

}  // namespace

PosixPlatform::PosixPlatform(FileSystem& files)
    : display_(signals_, style_of_this_terminal(), STDIN_FILENO, STDOUT_FILENO),
      keyboard_(
          signals_, [this] { display_.flush(); }, STDIN_FILENO),
      timer_(signals_, [this] { display_.flush(); }),
      platform_{display_, keyboard_, timer_, signals_, files} {}

}  // namespace quarre::posix
