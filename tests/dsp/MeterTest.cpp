/*
 * Checks the meter engine on its own, then through an oversampled bus built from fake stages. The
 * engine tests drive prepare, countTick and update directly and check the tick interval, the
 * smoothed needles and readouts, the 36 dB clamp and the lamp mapping. The bus fixture writes
 * fixed gain reductions into both compressors' live cores, so the meters can be checked against
 * blends worked out by hand while the bus processes only silence.
 */
#include "FakeStages.h"

#include "dsp/MeterEngine.h"
#include "dsp/OversampledBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{

using namespace orlo;

// Reduction in positive decibels, so a gain of 0.5 reads about 6.02.
double db (double gain) { return -20.0 * std::log10 (gain); }

TEST (MeterEngine, TickIntervalIsHalfAMillisecondAndAtLeastOneSample)
{
    // Half a millisecond: 48000 gives 24 and 44100 gives 22.05, kept as 22; at 1000 and 100 it is
    // under one sample and is held at 1.
    const std::pair<double, int> cases[] = { { 48000.0, 24 }, { 44100.0, 22 }, { 192000.0, 96 }, { 1000.0, 1 }, { 100.0, 1 } };
    for (const auto& [rate, interval] : cases)
    {
        MeterEngine m;
        m.prepare (rate);
        EXPECT_EQ (m.interval(), interval) << rate;
        int ticks = 0;
        // Ten intervals of samples must give exactly ten ticks, one each time the counter
        // completes an interval.
        for (int i = 0; i < 10 * interval; ++i)
            ticks += m.countTick() ? 1 : 0;
        EXPECT_EQ (ticks, 10);
    }
}

TEST (MeterEngine, NeedleAndReadoutClose90PercentInTheirTimes)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        MeterEngine m;
        m.prepare (rate);
        // Seconds per tick, 24 / 48000 = 0.5 ms at 48 kHz, so the readout's 0.05 s is 100 ticks
        // and the needle's 0.2 s is 400.
        const double dt = m.interval() / rate;
        const double target = 12.0;
        const MeterInputs in { std::pow (10.0, -target / 20.0), 1.0, 0.0, 0.0 };

        const int readoutTicks = static_cast<int> (std::lround (0.05 / dt));
        const int needleTicks = static_cast<int> (std::lround (0.2 / dt));
        for (int i = 0; i < readoutTicks; ++i)
            m.update (in);
        EXPECT_NEAR (m.readout1, 0.9 * target, 1e-9);
        for (int i = readoutTicks; i < needleTicks; ++i)
            m.update (in);
        // The needle carries the reduction with a negative sign; channel two, at unity gain, stays
        // at zero.
        EXPECT_NEAR (m.needle1, -0.9 * target, 1e-9);
        EXPECT_EQ (m.needle2, 0.0);
        EXPECT_EQ (m.readout2, 0.0);

        // And back again at the same pace.
        for (int i = 0; i < 4000; ++i)
            m.update (in);
        // Exact equality: the smoothing must land on the target itself, not only come close to it.
        ASSERT_EQ (m.needle1, -target);
        for (int i = 0; i < needleTicks; ++i)
            m.update (MeterInputs {});
        // Default inputs must read as no reduction, since the needle returns to 0 at the same 0.2
        // s pace.
        EXPECT_NEAR (m.needle1, -0.1 * target, 1e-9);
    }
}

TEST (MeterEngine, ReductionIsLimitedTo36AndBadGainsReadAsNone)
{
    // 0.01 is 40 dB and 0 is unbounded, both clamped to 36; gains above 1, NaN and infinity read
    // as 0.
    const std::pair<double, double> cases[] = {
        { 0.01, 36.0 },        // 40 dB
        { 0.0, 36.0 },
        { 2.0, 0.0 },          // gain above 1 is no reduction
        { std::nan (""), 0.0 },
        { std::numeric_limits<double>::infinity(), 0.0 },
    };
    for (const auto& [gain, expected] : cases)
    {
        MeterEngine m;
        m.prepare (48000.0);
        for (int i = 0; i < 10000; ++i)
            m.update ({ gain, gain, 0.0, 0.0 });
        EXPECT_EQ (m.readout1, expected) << gain;
        EXPECT_EQ (m.needle1, -expected) << gain;
    }
}

TEST (MeterEngine, LampsMapMinus60To0AndMinus20To1WithoutSmoothing)
{
    const std::pair<double, double> cases[] = {
        { 0.0, 0.0 }, { -0.5, 0.0 }, { std::nan (""), 0.0 }, { 1e-4, 0.0 }, { 1e-3, 0.0 },
        { 1e-2, 0.5 }, { 0.1, 1.0 }, { 3.0, 1.0 },
    };
    for (const auto& [level, lamp] : cases)
    {
        MeterEngine m;
        m.prepare (48000.0);
        // One update is enough, so the lamps follow the level without smoothing.
        m.update ({ 1.0, 1.0, level, level });
        EXPECT_NEAR (m.transformerGlow, lamp, 1e-12) << level;
        EXPECT_NEAR (m.tubeGlow, lamp, 1e-12) << level;
    }
}

//==============================================================================
using FakeBus = OversampledBus<test::FakeCore, test::FakeTransformer, test::FakeTube, test::FakeSpatial>;

struct BusMeters : ::testing::Test
{
    static constexpr double kRate = 48000.0;

    void SetUp() override
    {
        bus = std::make_unique<FakeBus>();
        bus->prepare (kRate);
        settings.compressorOn = true;
        settings.saturatorOn = true;
        settings.satWet = 0.25;
        settings.headroomGain = 2.0;
        bus->snapTo (settings, false);

        auto& graph = bus->busGraph();
        auto& clean = graph.cleanCompressor().liveCore();
        // Channel one of the clean compressor holds 6 and 12 dB, mixed half and half; the coloured
        // one holds 20 dB only on channel two.
        clean.classic.appliedGr = { 6.0, 0.0 };
        clean.modern.appliedGr = { 12.0, 0.0 };
        clean.mix = 0.5;
        auto& coloured = graph.colouredCompressor().liveCore();
        coloured.classic.appliedGr = { 0.0, 20.0 };
        coloured.modern.appliedGr = { 0.0, 20.0 };
        coloured.mix = 0.0;
    }

    void run (double seconds)
    {
        for (long i = 0; i < std::lround (seconds * kRate); ++i)
            bus->process ({ 0.0, 0.0 }, KeyInput {});
    }

    std::unique_ptr<FakeBus> bus;
    GraphSettings settings;
};

TEST_F (BusMeters, ReadoutsBlendBothCompressorsByTheSaturatorMix)
{
    run (2.0);
    // g = 0.5·0.501 + 0.5·0.251 ≈ 0.376; at satWet 0.25 the heard gain is 0.75·g + 0.25 ≈ 0.532,
    // about 5.5 dB, while channel two is 0.75 + 0.25·0.1 = 0.775, about 2.2 dB.
    const double g = 0.5 * std::pow (10.0, -6.0 / 20.0) + 0.5 * std::pow (10.0, -12.0 / 20.0);
    const double r1 = db (0.75 * g + 0.25 * 1.0);
    const double r2 = db (0.75 * 1.0 + 0.25 * std::pow (10.0, -1.0));
    EXPECT_NEAR (bus->meter (Meter::readout1), r1, 1e-9);
    EXPECT_NEAR (bus->meter (Meter::readout2), r2, 1e-9);
    EXPECT_NEAR (bus->meter (Meter::needle1), -r1, 1e-9);
    EXPECT_NEAR (bus->meter (Meter::needle2), -r2, 1e-9);

    const MeterSnapshot snap = bus->meters();
    // The numeric indices 2 and 1 address the same values as readout1 and needle2.
    EXPECT_EQ (snap.readout1, bus->meter (2));
    EXPECT_EQ (snap.needle2, bus->meter (1));
}

TEST_F (BusMeters, CompressorOffReadsNoReduction)
{
    settings.compressorOn = false;
    bus->snapTo (settings, false);
    run (2.0);
    EXPECT_EQ (bus->meter (Meter::readout1), 0.0);
    EXPECT_EQ (bus->meter (Meter::needle2), 0.0);
}

TEST_F (BusMeters, LampsShowTheAddedSignalReferredToTheOutput)
{
    auto& graph = bus->busGraph();
    // Work is a mean square; the lamp reads the louder channel, scaled by mix and undriven by headroom.
    graph.transformerStage().workLevel = { 1e-4, 4e-4 };
    graph.tubeStage().workLevel = { 0.01, 0.0 };
    // A single meter tick, with no samples processed, is enough to read the stages' work levels.
    bus->tickMeters();

    const auto lamp = [] (double v) { return std::clamp ((20.0 * std::log10 (v) + 60.0) / 40.0, 0.0, 1.0); };
    // The louder transformer channel, 4e-4, has an RMS of 0.02; scaled by 0.25 and halved this
    // gives 0.0025, about -52 dB, so the lamp reads about 0.2.
    EXPECT_NEAR (bus->meter (Meter::transformerLamp), lamp (0.25 * 0.02 / 2.0), 1e-12);
    EXPECT_NEAR (bus->meter (Meter::tubeLamp), lamp (0.25 * 0.1 / 2.0), 1e-12);

    // Full DRY: the coloured path is not heard, the lamps stay dark.
    settings.satWet = 0.0;
    bus->snapTo (settings, false);
    bus->tickMeters();
    EXPECT_EQ (bus->meter (Meter::transformerLamp), 0.0);
    EXPECT_EQ (bus->meter (Meter::tubeLamp), 0.0);
}

TEST_F (BusMeters, BypassReturnsNeedlesAndDarkensLampsAtTheNextTick)
{
    auto& graph = bus->busGraph();
    graph.transformerStage().workLevel = { 1.0, 1.0 };
    run (2.0);
    const double needle = bus->meter (Meter::needle1);
    ASSERT_LT (needle, -1.0);
    ASSERT_GT (bus->meter (Meter::transformerLamp), 0.0);

    bus->setSettings (settings, true);
    const int interval = bus->meterEngine().interval();
    for (int i = 0; i < interval; ++i)
        bus->process ({ 0.0, 0.0 }, KeyInput {});
    // One interval of samples reaches the next tick, and the lamp is already dark there.
    EXPECT_EQ (bus->meter (Meter::transformerLamp), 0.0);

    // 0.2 s after the first bypassed tick the needle has closed 90 % of the way to 0.
    for (int i = interval; i < 400 * interval; ++i)
        bus->process ({ 0.0, 0.0 }, KeyInput {});
    // 400 intervals at 48 kHz is 0.2 s, by which the needle keeps a tenth of its former reading.
    EXPECT_NEAR (bus->meter (Meter::needle1), 0.1 * needle, 1e-9);
}

} // namespace
