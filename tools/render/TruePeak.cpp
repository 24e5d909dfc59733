#include "tools/render/TruePeak.h"

#include <algorithm>
#include <cmath>

namespace orlo::render
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

} // namespace

void TruePeakMeter::prepare (double sampleRate, int channels)
{
    *this = {};
    numChannels = channels > 1 ? 2 : 1;
    // BS.1770 asks for a rate of at least 192 kHz to look between the samples at.
    factor = sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;

    // One sinc cut at the input's Nyquist frequency, Blackman-windowed over six input
    // samples either side, read in `factor` phases. Phase 0 falls on the samples themselves.
    const int length = factor * (kTaps - 1) + 1;
    const double centre = factor * (kTaps - 1) / 2.0;
    phases.assign (static_cast<std::size_t> (factor), std::vector<double> (kTaps, 0.0));
    for (int n = 0; n < length; ++n)
    {
        const double x = (n - centre) / factor;
        const double sinc = x == 0.0 ? 1.0 : (n - static_cast<int> (centre)) % factor == 0 ? 0.0 : std::sin (kPi * x) / (kPi * x);
        const double w = 0.42 - 0.5 * std::cos (2.0 * kPi * n / (length - 1)) + 0.08 * std::cos (4.0 * kPi * n / (length - 1));
        phases[static_cast<std::size_t> (n % factor)][static_cast<std::size_t> (n / factor)] = sinc * w;
    }
    bound = 0.0;
    for (const auto& phase : phases)
    {
        double sum = 0.0;
        for (const double h : phase)
            sum += std::abs (h);
        bound = std::max (bound, sum);
    }

    lines.assign (static_cast<std::size_t> (numChannels), std::vector<double> (kTaps - 1, 0.0));
}

void TruePeakMeter::add (const double* frames, int n)
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = lines[static_cast<std::size_t> (c)];
        line.resize (kTaps - 1 + static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            line[kTaps - 1 + static_cast<std::size_t> (i)] = frames[i * numChannels + c];
        addChannel (line, n);
    }
}

void TruePeakMeter::addChannel (std::vector<double>& line, int n)
{
    for (int from = 0; from < n; from += kStretch)
    {
        const int length = std::min (kStretch, n - from);
        // The points of this stretch are made from these samples alone.
        const auto first = line.begin() + from;
        const auto last = first + (kTaps - 1) + length;
        double loudest = 0.0;
        for (auto it = first; it != last; ++it)
            loudest = std::max (loudest, std::abs (*it));
        if (loudest * bound > highest)
            interpolate (line, from, length);
    }
    std::copy (line.end() - (kTaps - 1), line.end(), line.begin());
    line.resize (kTaps - 1);
}

void TruePeakMeter::interpolate (const std::vector<double>& line, int from, int length)
{
    for (const auto& phase : phases)
        for (int i = 0; i < length; ++i)
        {
            // The newest sample this point sees is line[from + i + kTaps - 1].
            const double* newest = line.data() + from + i + kTaps - 1;
            double y = 0.0;
            for (int k = 0; k < kTaps; ++k)
                y += phase[static_cast<std::size_t> (k)] * newest[-k];
            highest = std::max (highest, std::abs (y));
        }
}

} // namespace orlo::render
