// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "utf8.h"

#include <algorithm>

namespace quarre::e2e {
namespace {

// The length of the sequence that `lead` begins, as the terminal's decoder
// reads it: it still takes the old five- and six-byte forms.
std::size_t sequence_length(unsigned char lead) {
    // ASCII and continuation bytes: neither begins anything longer than itself.
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    if (lead < 0xFE) return 6;
    return 1;
}

constexpr std::size_t kLongestSequence = 6;

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // For example U+20AC: the top four bits give 0xE2, the next six 0x82 and the last six
        // 0xAC.
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::string to_utf8(std::u32string_view code_points) {
    std::string out;
    for (char32_t code_point : code_points) append_utf8(out, code_point);
    return out;
}

std::u32string from_utf8(std::string_view utf8) {
    std::u32string code_points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves the lead's payload bits: mask 0x1F for length 2, 0x0F for 3, 0x07 for
        // 4. So 0xE2 gives 2, and each following byte adds six bits.
        char32_t code_point = length == 1 ? lead : lead & (0x7Fu >> length);
        // The second bound stops at the end of a text cut inside a character, which then yields a
        // code point from the bytes there are.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        code_points += code_point;
        i += length;
    }
    return code_points;
}

std::size_t unfinished_character_length(std::string_view bytes) {
    // A lead further back than the longest sequence could not still be waiting for bytes, so the
    // search ends there.
    const std::size_t reach = std::min(bytes.size(), kLongestSequence);
    for (std::size_t back = 1; back <= reach; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
        // With E2 82 at the end, the lead is found at 2 of its 3 bytes, so 2 is returned; once AC
        // follows, it is found at 3 and the result is 0.
        return back < sequence_length(byte) ? back : 0;
    }
    // Reached when `bytes` is empty or the bytes searched are all continuation bytes.
    return 0;
}

}  // namespace quarre::e2e
