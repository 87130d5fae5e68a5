// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "platform/vt/terminfo.h"

#include <cstddef>
#include <cstdint>

namespace quarre::vt {
namespace {

constexpr int kLegacyMagic = 0432;            // numbers of 16 bits
constexpr int kExtendedMagic = 01036;         // numbers of 32 bits: the flags are laid out alike
constexpr std::size_t kHeaderSize = 12;       // six 16-bit little-endian fields
constexpr std::size_t kBackColourErase = 28;  // the flag's place among the standard booleans
constexpr std::size_t kColours = 13;          // the number's place among the standard numbers

// The file is little-endian whatever the machine: the bytes are put together
// one by one, never copied into an integer.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

int field(std::string_view bytes, std::size_t index) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(little_endian(bytes, 2 * index, 2)));
}

// The number at `index` of the numbers from `numbers_at`, each `width` bytes;
// -1 when the entry lacks it (absent is -1, cancelled -2), nullopt when the
// bytes end before it or their count is no count.
std::optional<int> number(std::string_view entry, std::size_t numbers_at, int count, std::size_t width,
                          std::size_t index) {
    if (count < 0) return std::nullopt;
    if (index >= static_cast<std::size_t>(count)) return -1;
    std::size_t at = numbers_at + index * width;
    if (entry.size() < at + width) return std::nullopt;
    std::uint32_t raw = little_endian(entry, at, width);
    std::int32_t value = width == 2 ? static_cast<std::int16_t>(static_cast<std::uint16_t>(raw))
                                    : static_cast<std::int32_t>(raw);
    return value < 0 ? -1 : value;
}

}  // namespace

std::optional<TerminfoEntry> read_terminfo_entry(std::string_view entry) {
    if (entry.size() < kHeaderSize) return std::nullopt;
    int magic = field(entry, 0);
    if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
    int names_size = field(entry, 1);
    int booleans = field(entry, 2);
    int numbers = field(entry, 3);
    if (names_size < 0 || booleans < 0) return std::nullopt;
    std::size_t flags_at = kHeaderSize + static_cast<std::size_t>(names_size);
    std::size_t flags_end = flags_at + static_cast<std::size_t>(booleans);
    if (entry.size() < flags_end) return std::nullopt;

    TerminfoEntry read;
    // 1 is set; 0 absent, and a cancelled flag (-2) is absent too.
    read.back_colour_erase =
        static_cast<std::size_t>(booleans) > kBackColourErase && entry[flags_at + kBackColourErase] == 1;
    // The numbers start on an even byte.
    std::size_t numbers_at = flags_end + flags_end % 2;
    read.colours = number(entry, numbers_at, numbers, magic == kExtendedMagic ? 4 : 2, kColours);
    return read;
}

}  // namespace quarre::vt
