/*
 * Tests synthesiseDemoLoop: two calls give identical samples, each channel holds 480000 frames,
 * the peak over both channels sits at -1 dBFS, the channels differ, and a loud beat comes every
 * half second with no silent gap.
 */
#include "tools/render/DemoLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using orlo::render::DemoLoop;
using orlo::render::synthesiseDemoLoop;

TEST (DemoLoop, IsTheSameEveryTime)
{
    const auto a = synthesiseDemoLoop();
    const auto b = synthesiseDemoLoop();
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (DemoLoop, TenSecondsOfStereoPeakingAtMinusOneDb)
{
    const auto d = synthesiseDemoLoop();
    // 480000 frames is ten seconds at 48 kHz, the rate rmsDb below also assumes.
    ASSERT_EQ (d.left.size(), 480000u);
    ASSERT_EQ (d.right.size(), 480000u);

    double peak = 0.0, difference = 0.0;
    for (std::size_t i = 0; i < d.left.size(); ++i)
    {
        peak = std::max ({ peak, std::abs (d.left[i]), std::abs (d.right[i]) });
        difference = std::max (difference, std::abs (d.left[i] - d.right[i]));
    }
    // -1 dB means a peak of about 0.891 of full scale, checked to within 1e-9 dB.
    EXPECT_NEAR (20.0 * std::log10 (peak), -1.0, 1e-9);
    EXPECT_GT (difference, 0.05); // a stereo mix, not one channel twice
}

// A loop a compressor has work on: loud beats every half second, quieter between.
TEST (DemoLoop, HasABeat)
{
    const auto d = synthesiseDemoLoop();
    auto rmsDb = [&d] (double from, double to)
    {
        const auto a = static_cast<std::size_t> (from * 48000.0), b = static_cast<std::size_t> (to * 48000.0);
        double sum = 0.0;
        for (std::size_t i = a; i < b; ++i)
            sum += d.left[i] * d.left[i] + d.right[i] * d.right[i];
        // The sum covers both channels, so the mean divides by twice the frame count before taking
        // 10·log10 of the power.
        return 10.0 * std::log10 (sum / (2.0 * static_cast<double> (b - a)));
    };

    for (int beat = 0; beat < 20; ++beat)
    {
        const double t = beat * 0.5;
        // For beat 3, t = 1.5: the 50 ms from 1.5 s must be more than 3 dB louder than 1.8–1.95 s.
        EXPECT_GT (rmsDb (t, t + 0.05), rmsDb (t + 0.3, t + 0.45) + 3.0) << "beat " << beat;
        EXPECT_GT (rmsDb (t + 0.3, t + 0.45), -40.0) << "beat " << beat; // never a gap
    }
}

} // namespace
