#include "dsp/DetectorFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kRate = 176400.0; // a 20 ms glide is not a multiple of 16 samples here
constexpr double kPi = 3.14159265358979323846;
const int kOnLength = static_cast<int> (std::lround (0.01 * kRate));
const int kGlideLength = static_cast<int> (std::lround (0.02 * kRate));

DetectorFilter makeFilter (double lowCutHz, double tiltDb)
{
    DetectorFilter f;
    f.prepare (kRate);
    f.snap (lowCutHz, tiltDb);
    return f;
}

// Steady-state gain in dB of a settled filter, by a direct DFT over a tenth of a second:
// a whole number of periods for every multiple of 10 Hz.
double gainDb (DetectorFilter f, double freq)
{
    const int settle = static_cast<int> (0.2 * kRate);
    const int length = static_cast<int> (0.1 * kRate);
    std::complex<double> acc;
    for (int n = 0; n < settle + length; ++n)
    {
        const double phase = 2.0 * kPi * freq * n / kRate;
        const double y = f.process (std::sin (phase));
        if (n >= settle)
            acc += y * std::polar (1.0, -phase);
    }
    return 20.0 * std::log10 (2.0 * std::abs (acc) / length);
}

// The magnitude of a bilinear-transformed second-order Butterworth high-pass.
double butterworthHighPassDb (double corner, double freq)
{
    const double ratio = std::tan (kPi * corner / kRate) / std::tan (kPi * freq / kRate);
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
}

TEST (DetectorFilter, OffAndFlatIsTheIdentity)
{
    auto f = makeFilter (0.0, 0.0);
    EXPECT_TRUE (f.isFlat());
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> d (-2.0, 2.0);
    for (int i = 0; i < 5000; ++i)
    {
        const double x = d (rng);
        ASSERT_EQ (f.process (x), x) << i;
    }

    // A tilt that glides back to 0 ends flat again, and the identity is exact once more.
    f.setTargets (0.0, 4.0);
    for (int i = 0; i < kGlideLength; ++i)
        f.process (d (rng));
    EXPECT_FALSE (f.isFlat());
    f.setTargets (0.0, 0.0);
    for (int i = 0; i < kGlideLength; ++i)
        f.process (d (rng));
    EXPECT_TRUE (f.isFlat());
    for (int i = 0; i < 100; ++i)
    {
        const double x = d (rng);
        ASSERT_EQ (f.process (x), x) << i;
    }
}

TEST (DetectorFilter, LowCutIsASecondOrderButterworthHighPass)
{
    for (double corner : { 20.0, 100.0, 500.0 })
        for (double freq : { 10.0, 50.0, 100.0, 300.0, 1000.0, 5000.0 })
            EXPECT_NEAR (gainDb (makeFilter (corner, 0.0), freq), butterworthHighPassDb (corner, freq), 1e-6)
                << corner << " " << freq;
}

TEST (DetectorFilter, TiltLowersTheBassAndRaisesTheTrebleAroundOneKilohertz)
{
    for (double tilt : { -6.0, -2.5, 3.0, 6.0 })
    {
        // DC goes through the low shelf alone, Nyquist through the high shelf alone.
        auto dc = makeFilter (0.0, tilt);
        auto nyquist = makeFilter (0.0, tilt);
        double yDc = 0.0, yNyquist = 0.0;
        for (int n = 0; n < 200000; ++n)
        {
            yDc = dc.process (1.0);
            yNyquist = nyquist.process (n % 2 == 0 ? 1.0 : -1.0);
        }
        EXPECT_NEAR (20.0 * std::log10 (yDc), -tilt, 1e-9) << tilt;
        EXPECT_NEAR (20.0 * std::log10 (std::abs (yNyquist)), tilt, 1e-9) << tilt;
        // Each shelf gives half its gain at its corner, and the two halves cancel.
        EXPECT_NEAR (gainDb (makeFilter (0.0, tilt), 1000.0), 0.0, 1e-6) << tilt;
    }
}

TEST (DetectorFilter, LowCutFadesInAtTheNewCornerFromRest)
{
    auto f = makeFilter (0.0, 0.0);
    f.setTargets (100.0, 0.0);
    EXPECT_EQ (f.logCutoffRamp().current(), std::log (100.0));
    EXPECT_FALSE (f.logCutoffRamp().isGliding());

    // The fade runs over 10 ms; a step input then shows the blend of dry and high-passed signal.
    DetectorFilter reference = makeFilter (100.0, 0.0);
    for (int i = 1; i <= kOnLength; ++i)
    {
        const double y = f.process (1.0);
        const double h = reference.process (1.0);
        const double q = static_cast<double> (i) / kOnLength;
        ASSERT_NEAR (y, 1.0 + q * (h - 1.0), 1e-12) << i;
    }
    EXPECT_EQ (f.cutAmountRamp().current(), 1.0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (f.process (0.3), reference.process (0.3));
}

TEST (DetectorFilter, LowCutOffFadesOutKeepingItsCornerAndGlidesInLogFrequency)
{
    auto f = makeFilter (400.0, 0.0);
    f.setTargets (0.0, 0.0);
    EXPECT_EQ (f.cutAmountRamp().remaining(), kOnLength);
    for (int i = 0; i < kOnLength; ++i)
        f.process (0.0);
    EXPECT_EQ (f.cutAmountRamp().current(), 0.0);
    EXPECT_EQ (f.logCutoffRamp().current(), std::log (400.0));

    // Off and at rest: back on jumps to the new corner.
    f.setTargets (50.0, 0.0);
    EXPECT_EQ (f.logCutoffRamp().current(), std::log (50.0));

    // Fading in: a new corner glides over 20 ms, halfway in log frequency at half time.
    f.setTargets (200.0, 0.0);
    EXPECT_EQ (f.logCutoffRamp().remaining(), kGlideLength);
    for (int i = 0; i < kGlideLength / 2; ++i)
        f.process (0.0);
    EXPECT_NEAR (f.logCutoffRamp().current(), std::log (100.0), 1e-3);

    for (int i = kGlideLength / 2; i < kGlideLength; ++i)
        f.process (0.0);
    EXPECT_EQ (f.logCutoffRamp().current(), std::log (200.0));
    EXPECT_NEAR (gainDb (f, 200.0), butterworthHighPassDb (200.0, 200.0), 1e-6);
}

TEST (DetectorFilter, GlidesRecomputeEvery16SamplesAndWhenTheyLand)
{
    auto f = makeFilter (100.0, 0.0);
    f.setTargets (300.0, 5.0);
    std::vector<int> changes;
    double lastShelf = f.lowShelfFilter().b0;
    double lastHighPass = f.highPassFilter().b0;
    for (int i = 1; i <= kGlideLength + 50; ++i)
    {
        f.process (0.1);
        const bool shelf = f.lowShelfFilter().b0 != lastShelf;
        const bool highPass = f.highPassFilter().b0 != lastHighPass;
        EXPECT_EQ (shelf, highPass) << i;
        if (shelf)
            changes.push_back (i);
        lastShelf = f.lowShelfFilter().b0;
        lastHighPass = f.highPassFilter().b0;
    }

    std::vector<int> expected;
    for (int i = 16; i < kGlideLength; i += 16)
        expected.push_back (i);
    expected.push_back (kGlideLength);
    EXPECT_EQ (changes, expected);
}

TEST (DetectorFilter, NonFiniteAndOutOfRangeSettingsAreCleaned)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double lowCut;
        double tilt;
        bool cutOn;
        double corner;
        double expectedTilt;
    };
    const Case cases[] {
        { nan, nan, false, 20.0, 0.0 },
        { inf, -inf, false, 20.0, 0.0 },
        { -100.0, 40.0, false, 20.0, 6.0 },
        { 5.0, -40.0, true, 20.0, -6.0 },
        { 1e9, 2.0, true, 500.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        for (bool glide : { false, true })
        {
            auto f = makeFilter (0.0, 0.0);
            if (glide)
                f.setTargets (c.lowCut, c.tilt);
            else
                f.snap (c.lowCut, c.tilt);
            EXPECT_EQ (f.cutAmountRamp().target(), c.cutOn ? 1.0 : 0.0) << c.lowCut;
            EXPECT_NEAR (f.logCutoffRamp().target(), std::log (c.corner), 1e-12) << c.lowCut;
            EXPECT_EQ (f.tiltRamp().target(), c.expectedTilt) << c.tilt;
            for (int i = 0; i < kGlideLength; ++i)
                ASSERT_TRUE (std::isfinite (f.process (std::sin (0.01 * i)))) << c.lowCut << " " << c.tilt;
        }
    }
}

// A tail that rings down must reach exact silence without passing through subnormal states,
// which would make every sample of it cost a slow assist.
TEST (DetectorFilter, DecayingTailEndsInExactSilenceWithoutSubnormalStates)
{
    struct Case
    {
        double lowCut;
        double tilt;
    };
    const Case cases[] { { 500.0, 0.0 }, { 0.0, -6.0 }, { 500.0, 6.0 } };
    const auto subnormal = [] (double v) { return std::fpclassify (v) == FP_SUBNORMAL; };
    for (const auto& c : cases)
    {
        auto f = makeFilter (c.lowCut, c.tilt);
        double y = f.process (1.0);
        // A vanishing input is silence to the filters too.
        y = f.process (1.0e-310);
        for (int i = 0; i < 400000; ++i)
        {
            y = f.process (0.0);
            for (const Biquad* b : { &f.highPassFilter(), &f.lowShelfFilter(), &f.highShelfFilter() })
                ASSERT_FALSE (subnormal (b->s1) || subnormal (b->s2)) << c.lowCut << " " << c.tilt << " at " << i;
        }
        EXPECT_EQ (y, 0.0) << c.lowCut << " " << c.tilt;
    }
}

} // namespace
