#include "platform/vt/terminfo.h"

#include <cstddef>
#include <cstdint>

namespace quarre::vt {
namespace {

constexpr int kLegacyMagic = 0432;            // numbers of 16 bits
constexpr int kExtendedMagic = 01036;         // numbers of 32 bits: the flags are laid out alike
constexpr std::size_t kHeaderSize = 12;       // six 16-bit little-endian fields
constexpr std::size_t kBackColourErase = 28;  // the flag's place among the standard booleans

int field(std::string_view bytes, std::size_t index) {
    auto low = static_cast<std::uint8_t>(bytes[2 * index]);
    auto high = static_cast<std::uint8_t>(bytes[2 * index + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

}  // namespace

std::optional<bool> terminfo_back_colour_erase(std::string_view entry) {
    if (entry.size() < kHeaderSize) return std::nullopt;
    int magic = field(entry, 0);
    if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
    int names_size = field(entry, 1);
    int booleans = field(entry, 2);
    if (names_size < 0 || booleans < 0) return std::nullopt;
    std::size_t flags_at = kHeaderSize + static_cast<std::size_t>(names_size);
    if (entry.size() < flags_at + static_cast<std::size_t>(booleans)) return std::nullopt;
    if (static_cast<std::size_t>(booleans) <= kBackColourErase) return false;
    // 1 is set; 0 absent, and a cancelled flag (-2) is absent too.
    return entry[flags_at + kBackColourErase] == 1;
}

}  // namespace quarre::vt
