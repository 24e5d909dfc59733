#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"
#include "dsp/reference/ReferenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kRate = 48000.0;
constexpr double kTolerance = 1.0e-9;

struct Change
{
    double atSeconds;
    P param;
    double value;
};

struct Comparison
{
    double largestDifference = 0.0;
    long worstSample = -1;
    // How far the reference moved the signal from the delayed input: proof that it did work.
    double largestEffect = 0.0;
};

KeyInput keyFor (const reference::ProgrammeFrame& f, bool present)
{
    return { f.key, 0.8 * f.key + 0.2 * f.in.ch2, present, false };
}

// Runs both engines over the same programme in blocks of varying length, applying the changes
// at block starts as a host would, and compares every output sample.
Comparison compare (ParameterSet set, bool externalKey, const std::vector<Change>& changes, double seconds)
{
    const auto input = reference::programme (seconds, kRate);
    auto fast = std::make_unique<BlockEngine>();
    auto slow = std::make_unique<reference::Engine>();
    fast->prepare (kRate, false);
    slow->prepare (kRate, false);
    // A path that slept wakes from a primed state rather than the reference's, so the switches are
    // held to the reference with every path running; the wakes themselves are measured against
    // that engine by the idling tests. Steady settings run with idling, as they ship.
    fast->setIdling (changes.empty());

    Comparison c;
    std::size_t next = 0;
    std::size_t n = 0;
    std::uint32_t blockSeed = 12345u;
    while (n < input.size())
    {
        while (next < changes.size() && changes[next].atSeconds * kRate <= static_cast<double> (n))
        {
            set[changes[next].param] = changes[next].value;
            ++next;
        }
        fast->setParameters (set, false);
        slow->setParameters (set, false);

        blockSeed = blockSeed * 1664525u + 1013904223u;
        const std::size_t block = 1 + (blockSeed >> 8) % 700;
        const std::size_t end = std::min (input.size(), n + block);
        // The engine takes the block in one call, as the plug-in hands it over.
        std::vector<StereoFrame> in, out (end - n);
        std::vector<KeyInput> keys;
        for (std::size_t i = n; i < end; ++i)
        {
            in.push_back (input[i].in);
            keys.push_back (keyFor (input[i], externalKey));
        }
        fast->process (in.data(), keys.data(), out.data(), static_cast<int> (in.size()));
        for (std::size_t first = n; n < end; ++n)
        {
            const StereoFrame a = out[n - first];
            const StereoFrame b = slow->process (input[n].in, keys[n - first]);
            const double d = std::max (std::abs (a.ch1 - b.ch1), std::abs (a.ch2 - b.ch2));
            if (! (d <= c.largestDifference))
            {
                c.largestDifference = d;
                c.worstSample = static_cast<long> (n);
            }
            if (n >= 64)
            {
                const StereoFrame dry = input[n - 64].in;
                c.largestEffect = std::max ({ c.largestEffect, std::abs (b.ch1 - dry.ch1), std::abs (b.ch2 - dry.ch2) });
            }
        }
    }
    return c;
}

class ReferenceEquivalence : public ::testing::TestWithParam<int>
{
};

TEST_P (ReferenceEquivalence, TenSecondsOfProgrammeMatchTheScalarReference)
{
    const auto config = reference::configurations()[static_cast<std::size_t> (GetParam())];
    const Comparison c = compare (config.set, config.externalKey, {}, 10.0);
    EXPECT_LE (c.largestDifference, kTolerance) << config.name << " at sample " << c.worstSample;

    const bool anySection = config.set[P::compressorOn] + config.set[P::saturatorOn] + config.set[P::spatializerOn] > 0.0;
    if (anySection)
    {
        EXPECT_GT (c.largestEffect, 0.05) << config.name << ": the programme should make the engine work";
    }
}

INSTANTIATE_TEST_SUITE_P (Configurations, ReferenceEquivalence, ::testing::Range (0, 5),
                          [] (const ::testing::TestParamInfo<int>& param) {
                              return std::string (reference::configurations()[static_cast<std::size_t> (param.param)].name);
                          });

// Mode, mid/side and engagement switches, reversed fades and glides of every compressor
// setting while the programme plays: the transitions must match as well as the steady states.
TEST (ReferenceEquivalenceSwitching, ModeMidSideEngageAndGlidesMatchTheScalarReference)
{
    ParameterSet set = reference::configurations()[0].set;
    set[P::timeConst_L] = 5.0;
    set[P::timeConst_R] = 4.0;
    set[P::linkControls] = 0.0;
    const std::vector<Change> changes {
        { 0.4, P::compMode, 1.0 },       { 0.404, P::compMode, 0.0 },  { 0.9, P::msMode, 1.0 },
        { 0.903, P::msMode, 0.0 },       { 1.3, P::msMode, 1.0 },      { 1.5, P::compAmount_L, 1.0 },
        { 1.6, P::compAmount_R, 0.2 },   { 1.8, P::dcThresh_L, 0.0 },  { 1.9, P::dcThresh_R, 1.0 },
        { 2.0, P::knee, 0.0 },           { 2.2, P::balance_L, 1.0 },   { 2.3, P::balance_R, 0.0 },
        { 2.5, P::scLowCut, 0.6 },       { 2.6, P::scToneShift, 0.9 }, { 2.8, P::scStereoLink, 0.3 },
        { 3.0, P::saturatorOn, 1.0 },    { 3.2, P::transformer, 1.0 }, { 3.3, P::tubeStages, 1.0 },
        { 3.4, P::tone, 0.0 },           { 3.6, P::scExternal, 1.0 },  { 4.0, P::compMode, 1.0 },
        { 4.5, P::headroom, 0.9 },       { 4.8, P::calibration, 1.0 }, { 5.0, P::compMode, 0.0 },
        { 5.2, P::compressorOn, 0.0 },   { 5.6, P::compressorOn, 1.0 }, { 5.8, P::spatializerOn, 1.0 },
        { 5.9, P::monoBass, 0.5 },       { 6.0, P::air, 1.0 },         { 6.2, P::msMode, 0.0 },
        { 6.5, P::compWetDry, 0.5 },     { 6.8, P::satWetDry, 0.4 },   { 7.0, P::scExternal, 0.0 },
        { 7.2, P::compAmount_L, 0.0 },   { 7.5, P::compAmount_L, 0.9 }, { 7.8, P::inGain_L, 1.0 },
        { 8.0, P::outGain_R, 0.2 },      { 8.2, P::saturatorOn, 0.0 }, { 8.5, P::compMode, 1.0 },
        { 8.9, P::knee, 1.0 },           { 9.2, P::timeConst_L, 0.0 }, { 9.4, P::compMode, 0.0 },
    };
    const Comparison c = compare (set, true, changes, 10.0);
    EXPECT_LE (c.largestDifference, kTolerance) << "at sample " << c.worstSample;
    EXPECT_GT (c.largestEffect, 0.05);
}

} // namespace
