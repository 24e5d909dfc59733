#pragma once

#include <vector>

namespace orlo::render
{

// The built-in demo: ten seconds of a stereo drum, bass and chord loop at 48 kHz,
// synthesised from fixed numbers, so every run gives the same samples.
struct DemoLoop
{
    static constexpr double kSampleRate = 48000.0;
    static constexpr double kSeconds = 10.0;
    static constexpr double kPeak = 0.891250938133745; // -1 dBFS

    std::vector<double> left, right;
};

DemoLoop synthesiseDemoLoop();

} // namespace orlo::render
