/*
 * Tests DynamicsCore by building a core with makeCore (prepare, then snapParams) and feeding
 * stereo frames through run, with an optional key frame. The outputs are compared with
 * ReferenceCurve's independent formula, with exact identity, or with closed-form expressions for
 * stereo link, classic colouring, release timing, the balance thump, the mode-switch handover and
 * survival of non-finite keys. coreParams zeroes calibration and stereo link, so the measured
 * reduction is the bare static curve unless a test sets them.
 */
#include "CurveReference.h"

#include "dsp/DynamicsCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace orlo;
using orlo::test::amplitudeToDb;
using orlo::test::dbToAmplitude;
using orlo::test::ReferenceCurve;

constexpr double kRate = 192000.0;
constexpr double kPi = 3.14159265358979323846;

enum class Detection { modern, classic, classicKeyed };

// Both channels get the same amount and dc threshold, so either channel can be checked against one
// ReferenceCurve; fields not set here keep whatever CoreParams defaults to.
CoreParams coreParams (double amount, double knee, double dc, bool modern)
{
    CoreParams p;
    p.amountL = p.amountR = amount;
    p.kneeDb = knee;
    p.dcThresholdL = p.dcThresholdR = dc;
    p.modern = modern;
    p.calibration = 0.0;
    p.stereoLink = 0.0;
    return p;
}

// snapParams, unlike the setParams used later, starts the core at these settings.
// ModeSwitchBackMidFadeReversesFromWhereItIs relies on the mode mix starting at 0 for a snapped
// classic core.
std::unique_ptr<DynamicsCore> makeCore (const CoreParams& p, double rate = kRate)
{
    auto c = std::make_unique<DynamicsCore>();
    c->prepare (rate);
    c->snapParams (p);
    return c;
}

// Rounds to whole samples: 0.1 s at 192 kHz is 19200 samples, and 0.01 s is 1920.
int samples (double seconds, double rate = kRate) { return static_cast<int> (std::lround (seconds * rate)); }

//==============================================================================
// A constant level settles on the static curve in both detection schemes: feed-forward directly,
// feedback through the inversion of the curve, with or without a key.
TEST (DynamicsCore, ConstantLevelSettlesOnTheStaticCurve)
{
    struct Case
    {
        double amount;
        double knee;
        double dc;
        double overDb;
    };
    const Case cases[] {
        { 5.0, 0.0, 0.0, 10.0 },
        { 0.25, 0.0, 0.0, 12.0 },
        { 0.0, 0.0, 0.0, 60.0 },
        { 3.0, 12.0, 0.0, 2.0 },
        { 8.0, 6.0, 0.7, 15.0 },
        { 10.0, 24.0, -0.5, 30.0 },
        { 1.5, 3.0, -1.0, 25.0 },
    };

    // The anchors: 10 dB over a hard knee at amount 5, and the half-open gate at amount 0.25.
    const double expected5 = 0.9 * 10.0 - 4.8 * (1.0 - std::exp (-10.0 / 12.0));
    // Amount 5 puts the threshold at 6 - 27 = -21 dB, and 12 * curveSlope 0.4 gives the 4.8. So 9
    // - 4.8 * (1 - e^-0.833) = 9 - 4.8 * 0.565 ≈ 6.29 dB.
    EXPECT_NEAR (expected5, 6.29, 0.005);
    EXPECT_NEAR ((ReferenceCurve { 5.0, 0.0, 0.0 }.reduction (-21.0 + 10.0)), expected5, 1e-12);
    // At amount 0.25 the threshold is 6 - 1.35 = 4.65 dB, and the gate has u = 0.5, so 0.25 * (3 -
    // 1) = 0.5 halves the curve.
    EXPECT_NEAR ((ReferenceCurve { 0.25, 0.0, 0.0 }.reduction (6.0 - 1.35 + 12.0)), 0.5 * (0.9 * 12.0 - 4.8 * (1.0 - std::exp (-1.0))), 1e-12);

    for (const auto& c : cases)
        for (Detection detection : { Detection::modern, Detection::classic, Detection::classicKeyed })
        {
            const ReferenceCurve r { c.amount, c.knee, c.dc };
            // The input sits overDb above this case's threshold, so the knee and dc terms of
            // ReferenceCurve decide the expected reduction.
            const double level = dbToAmplitude (r.threshold() + c.overDb);
            const double expected = r.reduction (r.threshold() + c.overDb);
            // Keeps every case below the 36 dB cap in reduction, so the test exercises the curve
            // and not the clamp.
            ASSERT_LT (expected, 36.0);

            auto core = makeCore (coreParams (c.amount, c.knee, c.dc, detection == Detection::modern));
            const bool keyed = detection == Detection::classicKeyed;
            // With a key, the audio is a different constant, and the detector follows the key alone.
            const StereoFrame in = keyed ? StereoFrame { 0.01, -0.02 } : StereoFrame { level, -level };
            const StereoFrame key { level, -level };
            StereoFrame out;
            for (int i = 0; i < samples (0.1); ++i)
                out = core->run (in, keyed ? &key : nullptr);

            const auto label = ::testing::Message() << c.amount << " " << c.knee << " " << c.dc << " " << c.overDb << " detection " << static_cast<int> (detection);
            // Dividing by in.ch2 cancels its negative sign; a 1e-9 dB match after 19200 samples
            // needs both detection schemes fully settled.
            EXPECT_NEAR (-amplitudeToDb (out.ch1 / in.ch1), expected, 1e-9) << label;
            EXPECT_NEAR (-amplitudeToDb (out.ch2 / in.ch2), expected, 1e-9) << label;
            // Gate 0 (amount 0) makes the expected reduction exactly 0, and then the output must
            // be bit-identical, not merely within tolerance.
            if (expected == 0.0)
            {
                EXPECT_EQ (out.ch1, in.ch1) << label;
            }
        }
}

TEST (DynamicsCore, WithoutReductionTheOutputIsTheInputExactly)
{
    struct Case
    {
        double amount;
        double noiseAmplitude;
    };
    // Amount 0 whatever the level; amount 10 with everything below its -48 dBFS threshold and knee.
    const Case cases[] { { 0.0, 30.0 }, { 10.0, 1e-3 } };
    for (const auto& c : cases)
        for (bool modern : { false, true })
        {
            auto p = coreParams (c.amount, 12.0, 0.0, modern);
            // Calibration 1 is the strongest colouring, since wear grows with cal squared. Exact
            // identity therefore shows that colouring needs reduction.
            p.calibration = 1.0; // no colouring without reduction
            auto core = makeCore (p);
            std::mt19937 rng (9);
            std::uniform_real_distribution<double> d (-c.noiseAmplitude, c.noiseAmplitude);
            for (int i = 0; i < 20000; ++i)
            {
                const StereoFrame in { d (rng), d (rng) };
                const StereoFrame out = core->run (in, nullptr);
                ASSERT_EQ (out.ch1, in.ch1) << i << " modern " << modern;
                ASSERT_EQ (out.ch2, in.ch2) << i << " modern " << modern;
            }
        }
}

TEST (DynamicsCore, StereoLinkPullsTheQuieterChannelTowardsTheLouder)
{
    for (double link : { 0.0, 0.25, 1.0 })
    {
        auto p = coreParams (5.0, 0.0, 0.0, true);
        p.stereoLink = link;
        auto core = makeCore (p);
        const ReferenceCurve r { 5.0, 0.0, 0.0 };
        const double loud = r.threshold() + 20.0;
        // 1e-4 is -80 dBFS, far below the -21 dB threshold, so channel 2 has no reduction of its
        // own and gets link times channel 1's: a quarter at 0.25.
        const StereoFrame in { dbToAmplitude (loud), 1e-4 };
        StereoFrame out;
        for (int i = 0; i < samples (0.05); ++i)
            out = core->run (in, nullptr);
        EXPECT_NEAR (-amplitudeToDb (out.ch1 / in.ch1), r.reduction (loud), 1e-9) << link;
        EXPECT_NEAR (-amplitudeToDb (out.ch2 / in.ch2), link * r.reduction (loud), 1e-9) << link;
    }
}

// Classic colouring: signals far below 0.00316 lose the fraction (1 - exp(-GR/6)) * 0.45 cal^2,
// larger ones are pulled towards zero by 0.00316 times that fraction.
TEST (DynamicsCore, ClassicColouringGrowsWithCalibrationAndReduction)
{
    const ReferenceCurve r { 6.0, 0.0, 0.0 };
    const double keyDb = r.threshold() + 18.0;
    // Amount 6 gives a threshold of -26.4 dB; 18 dB over yields 16.2 - 4.8 * (1 - e^-1.5) ≈ 12.5
    // dB.
    const double gr = r.reduction (keyDb);
    const double gain = dbToAmplitude (-gr);
    const StereoFrame key { dbToAmplitude (keyDb), dbToAmplitude (keyDb) };

    for (double cal : { 0.0, 0.5, 1.0 })
    {
        auto p = coreParams (6.0, 0.0, 0.0, false);
        p.calibration = cal;
        auto core = makeCore (p);
        // Silent audio with a steady key settles the reduction from the key alone before the
        // probes are run.
        for (int i = 0; i < samples (0.1); ++i)
            core->run ({ 0.0, 0.0 }, &key);

        // With about 12.5 dB of reduction, 1 - e^(-12.5/6) ≈ 0.875, so wear ≈ 0.39 at cal 1 and a
        // quarter of that at cal 0.5.
        const double wear = (1.0 - std::exp (-gr / 6.0)) * 0.45 * cal * cal;
        const StereoFrame tiny { 1e-7, -1e-7 };
        const StereoFrame small = core->run (tiny, &key);
        EXPECT_NEAR (small.ch1 / tiny.ch1, gain * (1.0 - wear), 1e-9) << cal;
        EXPECT_NEAR (small.ch2 / tiny.ch2, gain * (1.0 - wear), 1e-9) << cal;

        const StereoFrame big { 0.5, -0.5 };
        const StereoFrame large = core->run (big, &key);
        // The large sample is scaled by the gain and then moved towards zero by a fixed 0.00316 *
        // wear, hence the opposite sign on the negative channel.
        EXPECT_NEAR (large.ch1, 0.5 * gain - 0.00316 * wear, 1e-12) << cal;
        EXPECT_NEAR (large.ch2, -0.5 * gain + 0.00316 * wear, 1e-12) << cal;
    }
}

//==============================================================================
// Effective release time constant right after a passage of hard compression ends.
double releaseTimeAfter (int timeConstant, double loudSeconds)
{
    constexpr double rate = 48000.0; // the smoother is rate-independent; this keeps the long runs short
    auto p = coreParams (10.0, 0.0, 0.0, true);
    p.timeConstantL = p.timeConstantR = timeConstant;
    auto core = makeCore (p, rate);
    for (int i = 0; i < samples (loudSeconds, rate); ++i)
        core->run ({ 1.0, 1.0 }, nullptr);
    // Full-scale input at amount 10 (threshold -48 dBFS) drives the smoothed reduction to the 36
    // dB cap.
    EXPECT_GT (core->modernCore().smoothedGr[0], 35.99);

    const int window = samples (0.001, rate);
    // One silent sample first, so the measured window lies wholly inside the release.
    core->run ({ 0.0, 0.0 }, nullptr);
    const double start = core->modernCore().smoothedGr[0];
    for (int i = 0; i < window; ++i)
        core->run ({ 0.0, 0.0 }, nullptr);
    const double end = core->modernCore().smoothedGr[0];
    // Assuming an exponential decay, end = start * exp(-T/tau) gives tau = -T / ln(end/start).
    // Over T = 1 ms with tau = 0.8 s the ratio is about 0.99875.
    return -(window / rate) / std::log (end / start);
}

// The release the programme-dependent positions should reach after t seconds at 12 dB or more of
// reduction: the power state rises with 0.6 s towards 1, the long state follows it with 6 s.
double expectedRelease (int timeConstant, double t)
{
    const double power = 1.0 - std::exp (-t / 0.6);
    // Step response of a 0.6 s stage feeding a 6 s stage: it is 0 at t = 0, because (6 - 0.6) /
    // 5.4 = 1, and it tends to 1.
    const double sustained = 1.0 - (6.0 * std::exp (-t / 6.0) - 0.6 * std::exp (-t / 0.6)) / (6.0 - 0.6);
    switch (timeConstant)
    {
        // Geometric blend from 2 s to 10 s by the power state. After 5 ms, power ≈ 0.0083 gives
        // about 2.03 s, near the claimed 2 s.
        case 4: return 2.0 * std::pow (10.0 / 2.0, power);
        case 5:
        {
            // Position 5 first stretches 0.3 s towards 10 s with the power state, then moves that
            // value towards 25 s with the slower sustained state.
            const double r1 = 0.3 * std::pow (10.0 / 0.3, power);
            return r1 * std::pow (25.0 / r1, sustained);
        }
        // The remaining positions take their fixed release from kTimeConstants, whatever the loud
        // duration.
        default: return kTimeConstants[static_cast<std::size_t> (timeConstant)].release;
    }
}

TEST (DynamicsCore, ProgrammeDependentReleasesStretchWithLongHardCompression)
{
    struct Case
    {
        int timeConstant;
        double loudSeconds;
        double roughly; // what the position is known for, 0 where nothing is claimed
        double within;
    };
    const Case cases[] {
        // Fixed releases do not care how long the compression lasted.
        { 1, 40.0, 0.8, 1e-3 },
        { 3, 0.005, 5.0, 1e-3 },
        // Brief peaks keep the positions' own releases; long hard compression takes them to 10 s and 25 s.
        { 4, 0.005, 2.0, 0.05 },
        { 4, 1.0, 0.0, 0.0 },
        { 4, 40.0, 10.0, 0.1 },
        { 5, 0.005, 0.3, 0.01 },
        { 5, 3.0, 0.0, 0.0 },
        { 5, 60.0, 25.0, 0.25 },
    };
    for (const auto& c : cases)
    {
        const double measured = releaseTimeAfter (c.timeConstant, c.loudSeconds);
        const auto label = ::testing::Message() << c.timeConstant << " after " << c.loudSeconds << " s: " << measured;
        // The measured release must match the model within 0.5 %; the rough claims in the table
        // are checked only where roughly is non-zero.
        EXPECT_NEAR (measured / expectedRelease (c.timeConstant, c.loudSeconds), 1.0, 0.005) << label;
        if (c.roughly > 0.0)
        {
            EXPECT_NEAR (measured, c.roughly, c.within) << label;
        }
    }
}

//==============================================================================
TEST (DynamicsCore, BalanceAtZeroLeavesTheFrameUntouched)
{
    auto core = makeCore (coreParams (8.0, 6.0, 0.0, true));
    std::mt19937 rng (4);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (int i = 0; i < samples (0.05); ++i)
    {
        // The reduction keeps moving with the noise envelope.
        const double env = 0.5 + 0.5 * std::sin (2.0 * kPi * 30.0 * i / kRate);
        core->run ({ env * d (rng), env * d (rng) }, nullptr);
        const StereoFrame probe { d (rng), d (rng) };
        // Whatever the reduction is doing, withThump returns an unrelated probe bit-exactly when
        // balance is zero.
        const StereoFrame out = core->withThump (probe);
        ASSERT_EQ (out.ch1, probe.ch1) << i;
        ASSERT_EQ (out.ch2, probe.ch2) << i;
    }
}

TEST (DynamicsCore, BalanceLetsAThumpThroughOnlyWhileTheReductionMoves)
{
    for (bool modern : { false, true })
    {
        std::vector<std::unique_ptr<DynamicsCore>> cores;
        // Four cores differ only in balance, with the right channel given the negated value, so
        // differences from core 0 isolate the thump.
        for (double balance : { 0.0, 1.0, -1.0, 0.5 })
        {
            auto p = coreParams (7.0, 6.0, 0.0, modern);
            p.balanceL = balance;
            p.balanceR = -balance;
            cores.push_back (makeCore (p));
        }

        // A level that jumps up and holds: the reduction rises fast and then stands still.
        double peak = 0.0, tail = 0.0;
        const int onset = samples (0.05), hold = samples (0.3), stop = samples (0.35);
        for (int i = 0; i < stop; ++i)
        {
            // 0.01 is -40 dBFS, below the -31.8 dB threshold and its 6 dB knee at amount 7, so the
            // reduction starts near zero. The jump to 0.5 (-6 dBFS) then makes it rise.
            const double x = i < onset ? 0.01 : 0.5;
            StereoFrame y[4];
            for (std::size_t k = 0; k < cores.size(); ++k)
                y[k] = cores[k]->run ({ x, x }, nullptr);

            // The asserts show the thump is odd in balance, linear (0.5 gives half) and opposite
            // between channels, because balanceR = -balanceL.
            const double plus1 = y[1].ch1 - y[0].ch1, minus1 = y[2].ch1 - y[0].ch1, half1 = y[3].ch1 - y[0].ch1;
            const double plus2 = y[1].ch2 - y[0].ch2, minus2 = y[2].ch2 - y[0].ch2;
            ASSERT_NEAR (plus1, -minus1, 1e-15) << i;
            ASSERT_NEAR (plus2, -minus2, 1e-15) << i;
            ASSERT_NEAR (plus2, -plus1, 1e-15) << i;
            ASSERT_NEAR (half1, 0.5 * plus1, 1e-15) << i;
            peak = std::max (peak, std::abs (plus1));
            if (i >= hold)
                tail = std::max (tail, std::abs (plus1));
        }
        EXPECT_GT (peak, 0.01) << modern;
        // Once the reduction has held still, the thump must be exactly zero, not just small.
        EXPECT_EQ (tail, 0.0) << modern;
    }
}

//==============================================================================
// Both cores settle on the same curve; on a switch the entering core takes over the leaving one's
// reduction (and the Classic one its feedback signal), so a steady level never moves.
TEST (DynamicsCore, ModeSwitchHandsTheReductionOver)
{
    for (bool toModern : { true, false })
    {
        // The core starts in the opposite mode, with different time constants per channel, so both
        // channels' handovers are checked.
        auto p = coreParams (6.0, 6.0, 0.3, ! toModern);
        p.timeConstantL = 0;
        p.timeConstantR = 3;
        auto core = makeCore (p);
        const StereoFrame in { 0.4, -0.3 };
        StereoFrame settled;
        for (int i = 0; i < samples (0.1); ++i)
            settled = core->run (in, nullptr);
        // A gain under 0.5 ensures there is real reduction to hand over.
        ASSERT_LT (settled.ch1 / in.ch1, 0.5);

        p.modern = toModern;
        core->setParams (p);
        for (int i = 0; i < samples (0.03); ++i)
        {
            const StereoFrame out = core->run (in, nullptr);
            // 30 ms spans the whole 10 ms fade, and the output must not move by even 1e-12 at any
            // sample.
            ASSERT_NEAR (out.ch1, settled.ch1, 1e-12) << i << " to modern " << toModern;
            ASSERT_NEAR (out.ch2, settled.ch2, 1e-12) << i << " to modern " << toModern;
        }
        EXPECT_FALSE (core->isModeFading());
        EXPECT_EQ (core->modeMix(), toModern ? 1.0 : 0.0);
    }
}

TEST (DynamicsCore, ModeSwitchBackMidFadeReversesFromWhereItIs)
{
    const int modeLength = samples (0.01);
    auto p = coreParams (5.0, 6.0, 0.0, false);
    auto core = makeCore (p);
    p.modern = true;
    core->setParams (p);
    for (int i = 0; i < 300; ++i)
        core->run ({ 0.3, 0.3 }, nullptr);
    // The fade is linear: 300 of 1920 samples gives mix 0.15625.
    EXPECT_NEAR (core->modeMix(), 300.0 / modeLength, 1e-12);

    p.modern = false;
    core->setParams (p);
    // Reversing mid-fade takes the 300 samples already travelled, not a fresh full-length fade.
    EXPECT_EQ (core->modeRamp().remaining(), 300);
    for (int i = 0; i < 300; ++i)
        core->run ({ 0.3, 0.3 }, nullptr);
    EXPECT_EQ (core->modeMix(), 0.0);
    EXPECT_FALSE (core->isModeFading());
}

TEST (DynamicsCore, NonFiniteAndHugeKeysNeverReachTheOutput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Includes NaN, both infinities, magnitudes near the double limit and a subnormal.
    const double bad[] { nan, inf, -inf, 1e300, -1e300, 1e-320 };
    for (bool modern : { false, true })
    {
        auto p = coreParams (9.0, 6.0, 0.4, modern);
        p.calibration = 1.0;
        p.balanceL = 1.0;
        p.balanceR = -1.0;
        p.lowCutHz = 80.0;
        p.tiltDb = 3.0;
        auto core = makeCore (p);
        for (int i = 0; i < 4000; ++i)
        {
            // The two indices cycle through all 36 pairs of bad values, while every third sample
            // runs without a key and channel 2 alternates at ±1e300.
            const StereoFrame key { bad[i % 6], bad[(i / 6) % 6] };
            const StereoFrame in { 0.5 * std::sin (0.01 * i), 1e300 * ((i % 2) * 2 - 1) };
            const StereoFrame out = core->run (in, i % 3 == 0 ? nullptr : &key);
            ASSERT_TRUE (std::isfinite (out.ch1) && std::isfinite (out.ch2)) << i << " modern " << modern;
        }
        // The state survived: a normal signal is compressed as usual.
        StereoFrame out;
        for (int i = 0; i < samples (0.05); ++i)
            out = core->run ({ 0.5, 0.5 }, nullptr);
        // After the bad input, a 0.5 signal must come out finite, positive and reduced.
        EXPECT_TRUE (std::isfinite (out.ch1) && out.ch1 > 0.0 && out.ch1 < 0.5) << modern;
    }
}

} // namespace
