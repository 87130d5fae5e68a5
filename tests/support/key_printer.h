// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Keys in failure messages: "Character 13", "Left", "Other". Every test that
// prints a Key includes this, so that each program has one printer of keys.
#pragma once

#include <ostream>

#include "platform/platform.h"

namespace quarre {

inline void PrintTo(const Key& key, std::ostream* out) {
    switch (key.kind) {
        case Key::Kind::Character:
            *out << "Character " << static_cast<int>(key.code);
            return;
        case Key::Kind::Left:
            *out << "Left";
            return;
        case Key::Kind::Other:
            *out << "Other";
            return;
    }
}

}  // namespace quarre
