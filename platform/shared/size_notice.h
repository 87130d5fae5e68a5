// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// The notice shown in place of the model on a terminal that is too small.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quarre::shared {

// The notice for a terminal of `rows` by `columns`, cut to its width.
std::string size_notice(int rows, int columns);

// Whether a terminal of `rows` x `columns` has room for all there is to see
// of `image`: it is at least as wide as the model, and the rows it lacks hold
// only blanks, whatever their colours.
bool image_fits(const ScreenImage& image, int rows, int columns);

}  // namespace quarre::shared
