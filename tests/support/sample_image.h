// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// A model with text in its middle rows and a frame glyph, for the tests of
// what a display shows of it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace quarre::test_images {

inline ScreenImage sample_image() {
    ScreenImage image;
    image.cells.fill(Cell{' ', 0x07});
    const char* text = "Configuration program underway!";
    for (int i = 0; text[i] != '\0'; ++i)
        image.at(10, 25 + i) = Cell{static_cast<std::uint8_t>(text[i]), 0x0F};
    image.at(5, 7) = Cell{201, 0x06};
    return image;
}

}  // namespace quarre::test_images
