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
    if (finished)
        return;
    const auto stretches = static_cast<std::size_t> ((n + kStretch - 1) / kStretch);
    for (int c = 0; c < numChannels; ++c)
    {
        // The last stretch is read as a whole one: what lies past the samples is never used.
        auto& line = lines[static_cast<std::size_t> (c)];
        line.resize (kTaps - 1 + static_cast<std::size_t> (n + kStretch));
        double* const fresh = line.data() + (kTaps - 1);
        for (int i = 0; i < n; ++i)
            fresh[i] = frames[i * numChannels + c];
        loudest.resize (stretches + 1);
        loudest[0] = loudestOf (line.data(), kTaps - 1);
        for (std::size_t s = 0; s < stretches; ++s)
        {
            const int from = static_cast<int> (s) * kStretch;
            loudest[s + 1] = loudestOf (fresh + from, std::min (kStretch, n - from));
        }

        // The points of a stretch are made from its samples and the kTaps - 1 before them,
        // which the stretch before holds: that is kStretch of them, or those carried over.
        for (std::size_t s = 0; s < stretches; ++s)
            if (std::max (loudest[s], loudest[s + 1]) * bound > highest)
            {
                const int from = static_cast<int> (s) * kStretch;
                interpolate (line.data() + from, std::min (kStretch, n - from));
            }
        std::copy (fresh + n - (kTaps - 1), fresh + n, line.data());
    }
}

void TruePeakMeter::finish()
{
    if (finished)
        return;
    const std::vector<double> silence (static_cast<std::size_t> ((kTaps - 1) / 2 * numChannels), 0.0);
    add (silence.data(), (kTaps - 1) / 2);
    finished = true;
}

double TruePeakMeter::loudestOf (const double* x, int n) noexcept
{
    // Separate running maxima the compiler can keep in vector registers.
    double lanes[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
            lanes[j] = std::max (lanes[j], std::abs (x[i + j]));
    for (; i < n; ++i)
        lanes[0] = std::max (lanes[0], std::abs (x[i]));
    return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
}

void TruePeakMeter::interpolate (const double* oldest, int length)
{
    // Phase 0 is the samples themselves, the one at the middle of each point's taps.
    highest = std::max (highest, loudestOf (oldest + (kTaps - 1) / 2, length));

    // Point i of a phase sees oldest[i .. i + kTaps - 1]; tap k weighs oldest[i + kTaps - 1 - k].
    // Summed tap by tap over the whole stretch, in the same order for every point.
    for (std::size_t p = 1; p < phases.size(); ++p)
    {
        const double* h = phases[p].data();
        double y[kStretch] {};
        for (int k = 0; k < kTaps; ++k)
        {
            const double* x = oldest + (kTaps - 1 - k);
            for (int i = 0; i < kStretch; ++i)
                y[i] += h[k] * x[i];
        }
        highest = std::max (highest, loudestOf (y, length));
    }
}

} // namespace orlo::render
