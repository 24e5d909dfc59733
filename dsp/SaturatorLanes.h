#pragma once

#include "dsp/Biquad.h"
#include "dsp/EngineTypes.h"

#include <cstdint>
#include <vector>

namespace orlo
{

// The transformer and tube stages for the four oversampled phases of one host sample, both
// channels at once, in one call per stage: the pure curves of all eight values side by side in
// vector registers, and the filters and level followers around them with both channels as the
// two lanes of one vector. Inside a kernel the eight values sit phase by phase, the two channels
// of phase p in slots 2 p and 2 p + 1.
struct SaturatorLanes
{
    static constexpr int kCount = 8;
    using Row = double[kCount];

    // The transformer's drive k of each slot and the gains that follow from it: m = 1 + k / 6,
    // the bass ceiling h / k with h = 1 + 0.14 k (0 where k is 0) and the full-band gain, the
    // weight k / 12 over m. The stage fills them while the drive glides and leaves them as they
    // are while it holds still.
    struct TransformerGains
    {
        alignas (64) Row k;
        alignas (64) Row m;
        alignas (64) Row bassCeiling;
        alignas (64) Row fullBandGain;
        // False when every k is 0: the stage then adds exactly nothing.
        bool driven = false;
    };

    // What the transformer keeps from one host sample to the next, per channel.
    struct TransformerBlock
    {
        const TransformerGains* gains = nullptr;
        Biquad* split = nullptr; // the two low-pass split filters
        double* work = nullptr;  // the two level followers
        double workCoef = 0.0;
    };

    struct DcBlocker
    {
        double previousInput = 0.0;
        double previousOutput = 0.0;
    };

    // The tube's curve in each slot, from its drive e and bias beta: T = tanh(beta), the slope
    // 1 / ((1 - T^2) e) that scales the curve to 1 at rest, the shares 1 + e / 10 and e / 10 of
    // the curve and of the input, and T^2 - 1/3 for the series near rest. The stage fills them
    // while drive or bias glide and leaves them as they are while both hold still.
    struct TubeCurves
    {
        alignas (64) Row drive;
        alignas (64) Row bias;
        alignas (64) Row biasTanh;
        alignas (64) Row inverseSlope;
        alignas (64) Row linearShare;
        alignas (64) Row driveShare;
        alignas (64) Row seriesSlope;
        // False when every drive is 0: the stage then adds exactly nothing.
        bool driven = false;
        // True when every slot holds the same curve.
        bool uniform = false;
    };

    // The tube over four phases.
    struct TubeBlock
    {
        const TubeCurves* curves = nullptr;
        double workCoef = 0.0;
        double dcCoef = 0.0;
        Biquad* shelf = nullptr;       // the two residual shelves
        DcBlocker* dcBlocker = nullptr; // two
        double* work = nullptr;        // two
        // While Tone glides, the shelf's design at each of the four phases, the same for both
        // channels; otherwise null, and the shelves' own coefficients hold throughout.
        const Biquad* shelfDesigns = nullptr;
    };

    // In place on the four phases of each channel, ch1[0] and ch2[0] first in time: the same as
    // four calls of the stage's own process.
    static void transformerBlock (const TransformerBlock& block, double* ch1, double* ch2) noexcept;
    static void tubeBlock (const TubeBlock& block, double* ch1, double* ch2) noexcept;
    // The block kernels on each of a run of host samples in turn, four frames each, from `in` to
    // `out` (which may be the same), with the filters and followers kept in registers between
    // them. Gains, curves and shelf designs hold throughout.
    static void transformerRun (const TransformerBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept;
    static void tubeRun (const TubeBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept;

    // perHostSample (ch1, ch2) on each of a run of host samples in turn, through the channels'
    // own arrays of four phases, from `in` to `out`.
    template <class PerHostSample>
    static void eachHostSample (const StereoFrame* in, StereoFrame* out, int hostSamples, PerHostSample&& perHostSample)
    {
        for (int i = 0; i < hostSamples; ++i)
        {
            double ch1[4], ch2[4];
            for (int p = 0; p < 4; ++p)
            {
                ch1[p] = in[4 * i + p].ch1;
                ch2[p] = in[4 * i + p].ch2;
            }
            perHostSample (ch1, ch2);
            for (int p = 0; p < 4; ++p)
                out[4 * i + p] = { ch1[p], ch2[p] };
        }
    }

    // For tests: the instruction sets compiled in that this machine runs, and switching every
    // later call to one of them, or with 0 back to the best; not while audio runs.
    static std::vector<std::int64_t> availableTargets();
    static void useTarget (std::int64_t target);
};

} // namespace orlo
