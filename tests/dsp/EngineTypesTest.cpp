/*
 * Exercises LinearRamp, blendExact and sanitiseSample, pinning exact values at the ends and on
 * NaN, infinite and huge input rather than close ones.
 */
#include "dsp/EngineTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using orlo::LinearRamp;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST (LinearRamp, GlidesLinearlyAndLandsExactlyOnTarget)
{
    LinearRamp r;
    r.snap (0.1);
    // Step is (0.7 - 0.1) / 3 = 0.2, so the steps give 0.3 and 0.5, and the last step lands on the
    // target itself.
    r.glide (0.7, 3);
    EXPECT_EQ (r.remaining(), 3);
    EXPECT_EQ (r.current(), 0.1);

    EXPECT_NEAR (r.next(), 0.3, 1e-15);
    EXPECT_NEAR (r.next(), 0.5, 1e-15);
    EXPECT_EQ (r.next(), 0.7); // exactly, not 0.1 + 3 * 0.2
    EXPECT_EQ (r.remaining(), 0);
    EXPECT_EQ (r.next(), 0.7);
}

TEST (LinearRamp, SameTargetDoesNotRestartButNewTargetGlidesFromWhereItIs)
{
    LinearRamp r;
    r.snap (0.0);
    r.glide (1.0, 4);
    r.next();
    r.glide (1.0, 4);
    EXPECT_EQ (r.remaining(), 3);

    // After one of four steps from 0 to 1 the ramp stands at 0.25, so the step to -0.5 over three
    // is -0.25.
    r.glide (-0.5, 3); // from 0.25
    EXPECT_NEAR (r.next(), 0.0, 1e-15);
    EXPECT_NEAR (r.next(), -0.25, 1e-15);
    EXPECT_EQ (r.next(), -0.5);
}

TEST (LinearRamp, ShortLengthSnaps)
{
    // A length of zero or less jumps straight to the target with nothing left to glide.
    for (int n : { 0, -5 })
    {
        LinearRamp r;
        r.snap (2.0);
        r.glide (3.0, n);
        EXPECT_EQ (r.current(), 3.0);
        EXPECT_EQ (r.target(), 3.0);
        EXPECT_EQ (r.remaining(), 0);
    }
}

TEST (LinearRamp, NaNTargetAlwaysCountsAsChanged)
{
    LinearRamp r;
    r.snap (0.0);
    r.glide (kNaN, 4);
    r.next();
    // NaN never compares equal to itself, so the second glide restarts and the count goes back to
    // 4.
    r.glide (kNaN, 4);
    EXPECT_EQ (r.remaining(), 4);
}

TEST (BlendExact, EndsAreExactEvenWhereTheFormulaWouldFail)
{
    struct Case
    {
        double a, b, g, expected;
    };
    // A gain at or below 0 gives a, and at or above 1 gives b, so an infinite or NaN value at the
    // unused end never reaches the result.
    const Case cases[] = {
        { 0.1, 0.7, 0.0, 0.1 },
        { 0.1, 0.7, -2.0, 0.1 },
        { kInf, 0.7, 1.0, 0.7 },  // (1 - g) * inf would be NaN
        { 0.1, kNaN, 0.0, 0.1 },
        { 0.1, 0.7, 1.5, 0.7 },  // no extrapolation
        { 1.0, 3.0, 0.25, 1.5 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (orlo::blendExact (c.a, c.b, c.g), c.expected) << "g " << c.g;
        // The frame overload blends each channel on its own; the negated second channel shows
        // this.
        const auto f = orlo::blendExact (orlo::StereoFrame { c.a, -c.a }, orlo::StereoFrame { c.b, -c.b }, c.g);
        EXPECT_EQ (f.ch1, c.expected);
        EXPECT_EQ (f.ch2, -c.expected);
    }
}

TEST (SanitiseSample, ReplacesNonFiniteAndClampsHugeValues)
{
    // Non-finite samples become 0, magnitudes beyond 1e6 clamp to ±1e6, and small values pass
    // unchanged.
    const std::pair<double, double> cases[] = {
        { kNaN, 0.0 }, { kInf, 0.0 }, { -kInf, 0.0 },
        { 2.0e6, 1.0e6 }, { -3.0e300, -1.0e6 },
        { 1.0e6, 1.0e6 }, { -0.25, -0.25 }, { 1.0e-300, 1.0e-300 },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (orlo::sanitiseSample (in), out) << in;
}

} // namespace
