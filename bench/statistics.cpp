// SPDX-FileCopyrightText: 2026 the quarre-setup authors
// SPDX-License-Identifier: MIT

#include "statistics.h"

#include <algorithm>

namespace quarre::bench {

// Sorts its own by-value vector once, so that the median and both extremes can be read by
// position.
std::optional<Summary> summarise(std::vector<double> samples) {
    if (samples.empty()) return std::nullopt;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // Sorted 1, 2, 4, 9: n is 4, so indices 1 and 2 give (2 + 4) / 2 = 3.
    const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return Summary{median, samples.front(), samples.back(), n};
}

}  // namespace quarre::bench
