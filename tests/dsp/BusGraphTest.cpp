/*
 * Tests `BusGraph` at 192 kHz, both with the real stages and with fakes whose effects are simple
 * arithmetic. This lets the clean and coloured paths, headroom drive and sidechain routing be
 * checked against closed-form values. `makeGraph` prepares a graph and then snaps it to the given
 * settings, so each test starts with every ramp at its target. One test then calls `setSettings`
 * and follows the headroom and saturator-mix glides sample by sample.
 */
#include "FakeStages.h"

#include "dsp/BusGraph.h"
#include "dsp/DynamicsCore.h"
#include "dsp/TransformerStage.h"
#include "dsp/TubeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{

using namespace orlo;
using orlo::test::FakeCore;
using orlo::test::FakeTransformer;
using orlo::test::FakeTube;

constexpr double kRate = 192000.0;

using RealGraph = BusGraph<DynamicsCore, TransformerStage, TubeStage, detail::PassThroughStage>;
using FakeGraph = BusGraph<FakeCore, FakeTransformer, FakeTube, detail::PassThroughStage>;

// Prepares before snapping; the snap places every ramp at its target, so the first processed
// sample already uses the full settings.
template <typename Graph>
std::unique_ptr<Graph> makeGraph (const GraphSettings& s)
{
    auto g = std::make_unique<Graph>();
    g->prepare (kRate);
    g->snapTo (s);
    return g;
}

TEST (BusGraph, CompressorAndSaturatorOffPassTheInput)
{
    // Nominal headroom must not touch the signal at all; other settings cancel up to rounding.
    for (double headroom : { 1.0, 3.981071705534972, 0.25118864315095796 })
    {
        GraphSettings s;
        s.compressorOn = false;
        s.saturatorOn = false;
        s.headroomGain = headroom;
        // The pass-through must hold even with input gain 2, output gain 0.5 and large saturator
        // drives set.
        s.inputGainL = s.inputGainR = 2.0;
        s.outputGainL = s.outputGainR = 0.5;
        s.saturator.transformerDrive = 12.0;
        s.saturator.tubeDrive = 6.0;
        auto g = makeGraph<RealGraph> (s);

        std::mt19937 rng (3);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        for (int i = 0; i < 2000; ++i)
        {
            const StereoFrame in { noise (rng), noise (rng) };
            const StereoFrame out = g->process (in, KeyInput {});
            if (headroom == 1.0)
            {
                ASSERT_EQ (out.ch1, in.ch1);
                ASSERT_EQ (out.ch2, in.ch2);
            }
            else
            {
                ASSERT_NEAR (out.ch1, in.ch1, 1e-15);
                ASSERT_NEAR (out.ch2, in.ch2, 1e-15);
            }
        }
    }
}

// Fake core halves channel 1 and quarters channel 2; the transformer adds (+0.1, -0.2),
// the tube triples. Headroom g drives everything and is divided out at the end.
TEST (BusGraph, RoutesCleanAndColouredPaths)
{
    struct Case
    {
        bool compressorOn;
        bool saturatorOn;
        double satWet;
        double headroom;
    };
    const Case cases[] = {
        { true, false, 1.0, 1.0 },
        { true, true, 1.0, 1.0 },
        { true, true, 0.0, 2.0 },   // full DRY: the clean path exactly
        { true, true, 0.3, 2.0 },
        { false, true, 0.6, 0.5 },
        { false, false, 0.6, 0.5 },
    };
    const StereoFrame x { 0.4, -0.8 };

    for (const auto& c : cases)
    {
        GraphSettings s;
        s.compressorOn = c.compressorOn;
        s.compWet = 1.0;
        s.saturatorOn = c.saturatorOn;
        s.satWet = c.satWet;
        s.headroomGain = c.headroom;
        auto g = makeGraph<FakeGraph> (s);

        const double h = c.headroom;
        const double k1 = c.compressorOn ? 0.5 : 1.0;
        const double k2 = c.compressorOn ? 0.25 : 1.0;
        const double clean1 = k1 * h * x.ch1, clean2 = k2 * h * x.ch2;
        // Worked case: compressor on, saturator wet 0.3, h = 2. clean1 = 0.5 × 2 × 0.4 = 0.4 and
        // colour1 = 3 × 0.5 × (0.8 + 0.1) = 1.35, so out.ch1 = (0.7 × 0.4 + 0.3 × 1.35) / 2 =
        // 0.3425.
        const double colour1 = 3.0 * k1 * (h * x.ch1 + 0.1), colour2 = 3.0 * k2 * (h * x.ch2 - 0.2);
        // With the saturator off its wet setting is ignored, and the output is the clean path
        // alone.
        const double s1 = c.saturatorOn ? c.satWet : 0.0;

        const StereoFrame out = g->process (x, KeyInput {});
        EXPECT_NEAR (out.ch1, ((1 - s1) * clean1 + s1 * colour1) / h, 1e-15) << c.compressorOn << c.saturatorOn << c.satWet;
        EXPECT_NEAR (out.ch2, ((1 - s1) * clean2 + s1 * colour2) / h, 1e-15) << c.compressorOn << c.saturatorOn << c.satWet;
    }
}

TEST (BusGraph, KeyReachesCompressorsOnlyWithExternalSidechainAndIsDriven)
{
    struct Case
    {
        bool externalKey;
        bool present;
        bool expectKey;
    };
    // The key should arrive only when the external sidechain is on and the key is present; the
    // other three combinations must leave it unseen.
    const Case cases[] = { { true, true, true }, { true, false, false }, { false, true, false }, { false, false, false } };

    for (const auto& c : cases)
    {
        GraphSettings s;
        s.compressorOn = true;
        s.externalKey = c.externalKey;
        s.headroomGain = 2.0;
        auto g = makeGraph<FakeGraph> (s);

        g->process ({ 0.1, 0.1 }, KeyInput { 0.3, -0.2, c.present, false });
        for (const FakeCore* core : { &g->cleanCompressor().liveCore(), &g->colouredCompressor().liveCore() })
        {
            EXPECT_EQ (core->sawKey, c.expectKey);
            if (c.expectKey)
            {
                // The key is driven by the headroom gain: 0.3 × 2 = 0.6 and -0.2 × 2 = -0.4.
                EXPECT_EQ (core->lastKey.ch1, 0.6);
                EXPECT_EQ (core->lastKey.ch2, -0.4);
            }
        }
    }
}

TEST (BusGraph, SnapJumpsAndSettingsGlideOverTheirLengths)
{
    GraphSettings s;
    s.saturatorOn = true;
    s.satWet = 1.0;
    auto g = makeGraph<FakeGraph> (s);
    // The snap in `makeGraph` put the mix at its target without gliding.
    EXPECT_EQ (g->saturatorMixRamp().current(), 1.0);

    // With zero input the coloured path leaves 3 * 0.1 * h, divided back by h: only the
    // transformer's offset, which is not driven, shows the headroom as 0.3 / h.
    s.headroomGain = 2.0;
    s.satWet = 0.5;
    g->setSettings (s);
    // At 192 kHz the headroom glides over 3840 samples and the mix over 1920.
    const int headroomLength = static_cast<int> (std::lround (0.02 * kRate));
    const int mixLength = static_cast<int> (std::lround (0.01 * kRate));
    for (int n = 1; n <= headroomLength + 10; ++n)
    {
        // Both ramps are linear. At n = 1920, h = 1.5 and mix = 0.5, so the expected output is 0.5
        // × 0.3 / 1.5 = 0.1.
        const double h = n < headroomLength ? 1.0 + double (n) / headroomLength : 2.0;
        const double mix = n < mixLength ? 1.0 - 0.5 * double (n) / mixLength : 0.5;
        const StereoFrame out = g->process ({ 0.0, 0.0 }, KeyInput {});
        ASSERT_NEAR (out.ch1, mix * 0.3 / h, 1e-12) << n;
    }
    EXPECT_EQ (g->headroomRamp().current(), 2.0);
    EXPECT_EQ (g->saturatorMixRamp().current(), 0.5);
}

} // namespace
