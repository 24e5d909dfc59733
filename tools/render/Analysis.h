#pragma once

#include "tools/render/LoudnessWorker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orlo::render
{

// Peak and mean square over every sample of every channel, and the samples beyond full
// scale. Non-finite samples count as silence here; the engine replaces them the same way.
struct LevelMeter
{
    double peak = 0.0;
    double sumSquares = 0.0;
    std::int64_t samples = 0;
    std::int64_t beyondFullScale = 0;

    void add (double x) noexcept
    {
        const double a = std::isfinite (x) ? std::abs (x) : 0.0;
        if (a > peak)
            peak = a;
        if (a > 1.0)
            ++beyondFullScale;
        sumSquares += a * a;
        ++samples;
    }

    double rms() const noexcept { return samples > 0 ? std::sqrt (sumSquares / static_cast<double> (samples)) : 0.0; }
};

struct ReductionMeter
{
    double largest = 0.0;
    double sum = 0.0;
    std::int64_t count = 0;

    void add (double db) noexcept
    {
        if (db > largest)
            largest = db;
        sum += db;
        ++count;
    }

    double average() const noexcept { return count > 0 ? sum / static_cast<double> (count) : 0.0; }
};

// Levels and gain reduction in windows of a fixed number of frames, for the plot.
// Levels are linear, reductions in dB (the largest in each window).
struct Trace
{
    int window = 480;
    std::vector<float> inPeak, inRms, outPeak, outRms;
    std::vector<float> reduction1, reduction2;
};

// Everything the report and the plot say about one render.
class Analysis
{
public:
    static constexpr double kTraceSeconds = 0.01;
    static constexpr double kLampLit = 0.5;
    static constexpr double kSampleLimit = 1.0e6;

    void prepare (double sampleRate, int channels, LoudnessMeasuring loudnessWhere, LoudnessMeter* measuredInput);

    // One frame of input (channels samples), as handed to the engine.
    void addInput (double ch1, double ch2) noexcept
    {
        countUnusual (ch1);
        if (numChannels > 1)
            countUnusual (ch2);
        addFrame (input, inWindow, trace.inPeak, trace.inRms, ch1, ch2);
        loudness.addInput (ch1, ch2);
    }

    // The published meters after the engine took that frame.
    void addMeters (double readout1, double readout2, double transformerLamp, double tubeLamp) noexcept
    {
        reduction[0].add (readout1);
        reduction[1].add (readout2);
        if (transformerLamp >= kLampLit)
            ++lampFrames[0];
        if (tubeLamp >= kLampLit)
            ++lampFrames[1];

        grWindow[0] = std::max (grWindow[0], readout1);
        grWindow[1] = std::max (grWindow[1], readout2);
        if (++grFrames == trace.window)
            flushReduction();
        ++frames;
    }

    // One frame of the output as written.
    void addOutput (double ch1, double ch2) noexcept
    {
        addFrame (output, outWindow, trace.outPeak, trace.outRms, ch1, ch2);
        loudness.addOutput (ch1, ch2);
    }

    // Closes the last, partly filled windows.
    void finish();

    double rate = 48000.0;
    int numChannels = 2;
    std::int64_t frames = 0; // input frames seen
    LevelMeter input, output;
    LoudnessWorker loudness;
    // Input samples the engine cannot take as they are: it renders the first as silence
    // and limits the second to kSampleLimit.
    std::int64_t nonFiniteSamples = 0;
    std::int64_t beyondLimitSamples = 0;
    ReductionMeter reduction[2];
    std::int64_t lampFrames[2] {}; // transformer, tube
    Trace trace;

private:
    struct Window
    {
        double peak = 0.0;
        double sumSquares = 0.0;
        int frames = 0;
        int samples = 0;

        void add (double pk, double sq, int channels) noexcept
        {
            if (std::isfinite (pk) && pk > peak)
                peak = pk;
            if (std::isfinite (sq))
                sumSquares += sq;
            ++frames;
            samples += channels;
        }

        void flushInto (std::vector<float>& peaks, std::vector<float>& rmsValues)
        {
            peaks.push_back (static_cast<float> (peak));
            rmsValues.push_back (static_cast<float> (samples > 0 ? std::sqrt (sumSquares / samples) : 0.0));
            *this = {};
        }
    };

    void flushReduction();

    void countUnusual (double x) noexcept
    {
        if (! std::isfinite (x))
            ++nonFiniteSamples;
        else if (std::abs (x) > kSampleLimit)
            ++beyondLimitSamples;
    }

    // One frame into a whole-file meter and into the plot's current window, which is
    // written out once it holds a window's worth of frames.
    void addFrame (LevelMeter& meter, Window& window, std::vector<float>& peaks, std::vector<float>& rmsValues,
                   double ch1, double ch2) noexcept
    {
        meter.add (ch1);
        double sq = ch1 * ch1;
        double pk = std::abs (ch1);
        if (numChannels > 1)
        {
            meter.add (ch2);
            sq += ch2 * ch2;
            pk = std::max (pk, std::abs (ch2));
        }
        window.add (pk, sq, numChannels);
        if (window.frames == trace.window)
            window.flushInto (peaks, rmsValues);
    }

    Window inWindow, outWindow;
    double grWindow[2] {};
    int grFrames = 0;
};

} // namespace orlo::render
