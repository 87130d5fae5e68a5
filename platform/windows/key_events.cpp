#include "platform/windows/key_events.h"

namespace quarre::windows {
namespace {

constexpr wchar_t kBreakCharacter = 0x1C;  // Ctrl+\ (backslash)
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

KeyEventMeaning character(std::uint8_t code) { return {KeyMeaning::Key, Key{Key::Kind::Character, code}}; }

}  // namespace

KeyEventMeaning meaning_of(const KEY_EVENT_RECORD& event) {
    if (!event.bKeyDown) return {};
    switch (event.wVirtualKeyCode) {
        case VK_RETURN:
            return character(kCodeEnter);
        case VK_BACK:
            return character(kCodeBackspace);
        case VK_ESCAPE:
            return character(kCodeEscape);
        case VK_LEFT:
            return {KeyMeaning::Key, Key{Key::Kind::Left, 0}};
        default:
            break;
    }
    const wchar_t typed = event.uChar.UnicodeChar;
    if (typed == kBreakCharacter) return {KeyMeaning::Break, {}};
    // AltGr is Ctrl and Alt together and types characters; Alt alone does not.
    const DWORD state = event.dwControlKeyState;
    if ((state & kAlt) != 0 && (state & kCtrl) == 0) return {};
    if (typed >= 32 && typed <= 126) return character(static_cast<std::uint8_t>(typed));
    return {};
}

}  // namespace quarre::windows
