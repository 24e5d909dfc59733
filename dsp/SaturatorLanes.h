#pragma once

#include "dsp/Biquad.h"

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

    // The tube at settings that hold for all four phases; drive 0 adds nothing.
    struct TubeBlock
    {
        double drive = 0.0;
        double bias = 0.0;
        double biasTanh = 0.0;
        double biasSlope = 1.0;
        double workCoef = 0.0;
        double dcCoef = 0.0;
        Biquad* shelf = nullptr;       // the two residual shelves
        DcBlocker* dcBlocker = nullptr; // two
        double* work = nullptr;        // two
    };

    // In place on the four phases of each channel, ch1[0] and ch2[0] first in time: the same as
    // four calls of the stage's own process.
    static void transformerBlock (const TransformerBlock& block, double* ch1, double* ch2) noexcept;
    static void tubeBlock (const TubeBlock& block, double* ch1, double* ch2) noexcept;

    // For tests: the instruction sets compiled in that this machine runs, and switching every
    // later call to one of them, or with 0 back to the best; not while audio runs.
    static std::vector<std::int64_t> availableTargets();
    static void useTarget (std::int64_t target);
};

} // namespace orlo
