#pragma once

#include "dsp/EngineTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orlo
{

// One compressor channel pair around a dynamics core: gains, mid/side, key and wet/dry.
template <typename Core>
class CompressorModule
{
public:
    void prepare (double sampleRate) noexcept
    {
        gainLength = rampSamples (0.02, sampleRate);
        wetLength = rampSamples (0.01, sampleRate);
        live.prepare (sampleRate);
        fork.prepare (sampleRate);
        for (auto& g : inputGain)
            g.snap (1.0);
        for (auto& g : outputGain)
            g.snap (1.0);
        wet.snap (0.0);
        forkMix.snap (1.0);
        forking = false;
        midSide = false;
    }

    // Used by the graph after every prepare: no glide from stale settings.
    void snapTargets (double in1, double in2, double out1, double out2, bool ms, double wetFraction) noexcept
    {
        inputGain[0].snap (cleanGain (in1));
        inputGain[1].snap (cleanGain (in2));
        outputGain[0].snap (cleanGain (out1));
        outputGain[1].snap (cleanGain (out2));
        wet.snap (cleanWet (wetFraction));
        midSide = ms;
        forkMix.snap (1.0);
        forking = false;
    }

    void setTargets (double in1, double in2, double out1, double out2, bool ms, double wetFraction) noexcept
    {
        inputGain[0].glide (cleanGain (in1), gainLength);
        inputGain[1].glide (cleanGain (in2), gainLength);
        outputGain[0].glide (cleanGain (out1), gainLength);
        outputGain[1].glide (cleanGain (out2), gainLength);
        wet.glide (cleanWet (wetFraction), wetLength);

        if (ms != midSide)
        {
            if (! forking)
            {
                // A copy keeps running in the old mode while the live core starts the new one.
                fork = live;
                forkMix.snap (0.0);
                forkMix.glide (1.0, wetLength);
                forking = true;
            }
            else
            {
                // Switched back mid-fade: the fork already runs the mode we return to.
                std::swap (live, fork);
                const double f = forkMix.current();
                forkMix.snap (1.0 - f);
                forkMix.glide (1.0, std::max (1, static_cast<int> (std::lround (f * wetLength))));
            }
            midSide = ms;
        }
    }

    // The fork runs alongside during a mid/side change, so it follows the same settings.
    void snapCoreParams (const CoreParams& p) noexcept
    {
        live.snapParams (p);
        fork.snapParams (p);
    }

    void setCoreParams (const CoreParams& p) noexcept
    {
        live.setParams (p);
        if (forking)
            fork.setParams (p);
    }

    StereoFrame process (StereoFrame in, const KeyInput& key) noexcept
    {
        // Gains, mid/side and the fork are filled in with the cores; the wet path is the bare core.
        const StereoFrame keyFrame { key.key1, key.mono ? key.key1 : key.key2 };
        const StereoFrame wetFrame = live.run (in, key.present ? &keyFrame : nullptr);
        return blendExact (in, wetFrame, wet.next());
    }

    Core& liveCore() noexcept { return live; }
    const Core& liveCore() const noexcept { return live; }
    Core& forkCore() noexcept { return fork; }

    const LinearRamp& inputGainRamp (int ch) const noexcept { return inputGain[static_cast<std::size_t> (ch)]; }
    const LinearRamp& outputGainRamp (int ch) const noexcept { return outputGain[static_cast<std::size_t> (ch)]; }
    const LinearRamp& wetRamp() const noexcept { return wet; }
    bool isMidSide() const noexcept { return midSide; }
    bool isForking() const noexcept { return forking; }

private:
    static double cleanGain (double g) noexcept { return std::isfinite (g) ? std::fmax (0.0, g) : 1.0; }
    static double cleanWet (double w) noexcept { return std::isfinite (w) ? std::fmin (1.0, std::fmax (0.0, w)) : 0.0; }

    Core live;
    Core fork;
    LinearRamp forkMix;
    bool forking = false;
    std::array<LinearRamp, 2> inputGain {};
    std::array<LinearRamp, 2> outputGain {};
    LinearRamp wet;
    int gainLength = 0;
    int wetLength = 0;
    bool midSide = false;
};

} // namespace orlo
