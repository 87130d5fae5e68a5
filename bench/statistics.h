// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

// Median, least and greatest of a figure's samples.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace quarre::bench {

struct Summary {
    double median = 0;
    double min = 0;
    double max = 0;
    std::size_t count = 0;
};

// Nothing for no samples; the median of an even count is the mean of the two
// middle ones.
std::optional<Summary> summarise(std::vector<double> samples);

}  // namespace quarre::bench
