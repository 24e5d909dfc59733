#pragma once

#include "tools/render/Analysis.h"
#include "tools/render/Loudness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlo::render
{

// What one input came to: its figures, or why it was refused.
struct FileReport
{
    std::string input;  // the path as given, or "demo"
    std::string output; // the path written (or that would have been)
    bool ok = false;
    std::string error;

    std::string format; // e.g. "WAV, 24-bit"
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t frames = 0;

    double peakIn = 0.0, rmsIn = 0.0, peakOut = 0.0, rmsOut = 0.0; // linear
    LoudnessFigures loudnessIn, loudnessOut;
    LoudnessMatch match;                 // the output figures are after its gain
    std::int64_t beyondFullScale = 0;    // output samples, before any format limits them
    bool floatOutput = false;
    double reductionLargest[2] {}, reductionAverage[2] {};        // dB
    double lampSeconds[2] {};                                      // transformer, tube
    std::int64_t clipped = 0; // output samples an integer format limited to full scale
    std::string plot;
};

// Fills the figures of a report from a finished render.
void takeFigures (const Analysis& analysis, FileReport& report);

// dBFS of a linear level; minus infinity for silence.
double toDbfs (double linear) noexcept;

std::string textReport (const std::vector<FileReport>& files, const std::string& presetName);
std::string jsonReport (const std::vector<FileReport>& files, const std::string& presetName);

std::string jsonEscape (const std::string& s);

} // namespace orlo::render
