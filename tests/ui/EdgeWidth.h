#pragma once

// How many pixels the first edge from dark to light along a profile takes: the distance
// between the 10 % and 90 % points of its rise, samples `spacing` apart. The rise is the
// run of steep steps around the first sample past a tenth of the profile's range; it ends
// at the edge's shoulder (steps shrunk below a fifth of the steepest), so neither a
// shaded surface nor a highlight beyond the edge counts.

#include <algorithm>
#include <vector>

namespace orlo::test
{

inline double edgeWidth (const std::vector<double>& level, double spacing)
{
    if (level.size() < 3)
        return 0.0;
    const double top = *std::max_element (level.begin(), level.end());
    size_t first = 1;
    while (first + 1 < level.size() && level[first] <= level[0] + 0.1 * (top - level[0]))
        ++first;

    double steepest = level[first] - level[first - 1];
    size_t start = first, end = first;
    while (end + 1 < level.size() && level[end + 1] - level[end] > steepest / 5)
    {
        ++end;
        steepest = std::max (steepest, level[end] - level[end - 1]);
    }
    while (start > 1 && level[start - 1] - level[start - 2] > steepest / 5)
        --start;
    const double low = level[start - 1], high = level[end];

    const auto crossing = [&] (double fraction) {
        const double target = low + fraction * (high - low);
        for (size_t i = start; i <= end; ++i)
            if (level[i] >= target)
                return spacing * (static_cast<double> (i) - (level[i] - target) / (level[i] - level[i - 1]));
        return spacing * static_cast<double> (end);
    };
    return crossing (0.9) - crossing (0.1);
}

} // namespace orlo::test
