/*
 * Tests the ValueCurves mappings between stored positions, nominally 0…1, and engine or display
 * quantities, along with their inverses. The input gain curve runs straight between fixed decibel
 * anchors at each tenth and falls off logarithmically below 0.1, reaching silence at zero. Other
 * curves are linear, squared, logarithmic or stepped, several with a snap or dead zone at the
 * centre. NaN and infinities map to fixed fallbacks, and the final test feeds extreme inputs to
 * every forward curve to check the output stays finite and within its bounds.
 */
#include "model/ValueCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace orlo::map
{
namespace
{

// Non-finite probes used throughout to pin each curve's fallback.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Input Gain anchors, positions 0.1 .. 1.0.
const double kAnchors[] = { -32, -20, -16, -12, -8, -4, 0, 4, 8, 12 };

TEST (ValueCurves, Clamp01)
{
    struct Case { double x, expected; };
    // NaN clamps to 0, and the infinities clamp to the nearer end.
    for (const auto& c : std::vector<Case> { { 0.3, 0.3 }, { 0, 0 }, { 1, 1 }, { -0.1, 0 }, { 1.5, 1 },
                                             { kNaN, 0 }, { kInf, 1 }, { -kInf, 0 } })
        EXPECT_EQ (clamp01 (c.x), c.expected) << c.x;
}

TEST (ValueCurves, InputGainNormToDb)
{
    struct Case { double x, db; };
    // Below 0.1 the curve is -32 + 40·log10(x / 0.1), so 0.01 gives -72. Between anchors it is
    // linear: 0.775 lies three quarters of the way from 0 dB at 0.7 to 4 dB at 0.8, giving 3.
    // Positions above 1 stay at 12, and NaN gives 0 dB, the 0.7 position.
    const Case cases[] = {
        { 0.05, 40 * std::log10 (0.5) - 32 }, // -44.04, on the logarithmic tail
        { 0.01, -72 },
        { 0.1, -32 },
        { 0.15, -26 },
        { 0.65, -2 },
        { 0.7, 0 },
        { 0.775, 3 },
        { 0.95, 10 },
        { 1, 12 },
        { 7, 12 },
        { kInf, 12 },
        { kNaN, 0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (inputGainNormToDb (c.x), c.db, 1e-9) << c.x;

    // Zero, negative zero, negative positions and -inf all mean silence, shown as -inf dB. NaN
    // does not, as it maps to 0 dB above.
    for (double silent : { 0.0, -0.0, -0.3, -kInf })
        EXPECT_EQ (inputGainNormToDb (silent), -kInf) << silent;
}

TEST (ValueCurves, InputGainAnchorsAreExactBothWays)
{
    for (int i = 1; i <= 10; ++i)
    {
        // i / 10.0 gives the same double as the literal, so 7 / 10.0 is exactly the 0.7 used
        // below.
        const double x = i / 10.0;
        EXPECT_EQ (inputGainNormToDb (x), kAnchors[i - 1]) << x;
        EXPECT_EQ (inputGainDbToNorm (kAnchors[i - 1]), x) << kAnchors[i - 1];
        // A position a hair off the anchor still lands on it exactly.
        EXPECT_EQ (inputGainNormToDb (x + 1e-14), kAnchors[i - 1]) << x;
    }
    EXPECT_EQ (inputGainNormToDb (0.7), 0.0);
    EXPECT_EQ (inputGainNormToLinear (0.7), 1.0);
}

TEST (ValueCurves, InputGainLinearMatchesDbCurve)
{
    for (int i = 1; i <= 200; ++i)
    {
        const double x = i / 200.0;
        // The reference gain is rebuilt from the dB curve as 10^(dB/20). The tolerance is
        // relative, plus a tiny absolute term for the smallest gains.
        const double expected = std::pow (10.0, inputGainNormToDb (x) / 20.0);
        EXPECT_NEAR (inputGainNormToLinear (x), expected, 1e-12 * expected + 1e-300) << x;
    }
    // The tail is a square law in the position: half the position is a quarter of the gain.
    EXPECT_NEAR (inputGainNormToLinear (0.05), std::pow (10.0, -1.6) / 4, 1e-15);
    EXPECT_NEAR (inputGainNormToLinear (1.0), std::pow (10.0, 0.6), 1e-12);
    EXPECT_NEAR (inputGainNormToLinear (3.0), std::pow (10.0, 0.6), 1e-12);
    EXPECT_EQ (inputGainNormToLinear (0.0), 0.0);
    EXPECT_EQ (inputGainNormToLinear (-1.0), 0.0);
    // NaN plays unity gain, the 0 dB position, not silence.
    EXPECT_EQ (inputGainNormToLinear (kNaN), 1.0);
    EXPECT_GT (inputGainNormToLinear (1e-100), 0.0); // any position above zero is not silence
}

TEST (ValueCurves, InputGainDbToNorm)
{
    struct Case { double db, x; };
    // For example, -6 dB lies halfway between -8 at 0.5 and -4 at 0.6, giving 0.55. Below -32 the
    // tail is inverted as 0.1·10^((dB + 32)/40). Above 12 dB the result clamps to 1, -inf gives 0,
    // and NaN gives 0.7.
    const Case cases[] = {
        { -6, 0.55 },
        { 3, 0.775 },
        { -100, 0.1 * std::pow (10.0, -68.0 / 40.0) }, // about 0.002
        { -32, 0.1 },
        { -26, 0.15 },
        { 20, 1 },
        { kInf, 1 },
        { -kInf, 0 },
        { kNaN, 0.7 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (inputGainDbToNorm (c.db), c.x, 1e-12) << c.db;
}

TEST (ValueCurves, InputGainRoundTrip)
{
    // The sweep includes tail positions below 0.1, so both the linear and logarithmic pieces must
    // invert to within 1e-12.
    for (int i = 1; i <= 1000; ++i)
    {
        const double x = i / 1000.0;
        EXPECT_NEAR (inputGainDbToNorm (inputGainNormToDb (x)), x, 1e-12) << x;
    }
}

TEST (ValueCurves, OutputGain)
{
    // The mapping is linear from -20 dB to +20 dB, 40 dB per unit, so -1 dB is 0.5 - 1/40 = 0.475.
    // NaN goes to -20 dB forward, but the inverse maps NaN to the centre.
    EXPECT_EQ (outputGainNormToDb (0.5), 0.0);
    EXPECT_EQ (outputGainNormToDb (0.0), -20.0);
    EXPECT_EQ (outputGainNormToDb (1.0), 20.0);
    EXPECT_EQ (outputGainNormToDb (kNaN), -20.0);
    EXPECT_DOUBLE_EQ (outputGainDbToNorm (-1), 0.475);
    EXPECT_EQ (outputGainDbToNorm (-50), 0.0);
    EXPECT_EQ (outputGainDbToNorm (kInf), 1.0);
    EXPECT_EQ (outputGainDbToNorm (kNaN), 0.5);
}

TEST (ValueCurves, DialScalesAndWetFractions)
{
    // The amount dial shows ten times the position, clamped to 0…10. Knee is 24 dB per unit, so
    // 0.25 gives 6.
    EXPECT_EQ (amountNormToDisplayed (0.62), 6.2);
    EXPECT_EQ (amountNormToDisplayed (2), 10.0);
    EXPECT_EQ (wetDryNormToDisplayed (-1), 0.0);
    EXPECT_DOUBLE_EQ (kneeNormToDb (0.25), 6.0);

    // 0 on the dial is fully wet, 10 fully dry.
    EXPECT_EQ (wetFractionFromNorm (0), 1.0);
    // The wet fraction is 1 minus the position, and 1 minus a tenth of the dial from the displayed
    // side: 2.5 gives 0.75.
    EXPECT_DOUBLE_EQ (wetFractionFromNorm (0.3), 0.7);
    EXPECT_EQ (wetFractionFromNorm (1), 0.0);
    EXPECT_EQ (wetFractionFromNorm (kNaN), 1.0);

    EXPECT_DOUBLE_EQ (wetFractionFromDisplayed (2.5), 0.75);
    EXPECT_EQ (wetFractionFromDisplayed (15), 0.0);
    EXPECT_EQ (wetFractionFromDisplayed (-3), 1.0);
    EXPECT_EQ (wetFractionFromDisplayed (kNaN), 1.0);
}

TEST (ValueCurves, Headroom)
{
    // The curve is 28 - 24x with a snap to 16 near the centre, so 0.51 gives 28 - 12.24 = 15.76.
    // Non-finite input gives the centre value, 16, not an end.
    EXPECT_EQ (headroomNormToDb (0.5), 16.0);
    EXPECT_EQ (headroomNormToDb (0.499), 16.0); // inside the snap
    EXPECT_DOUBLE_EQ (headroomNormToDb (0.51), 15.76);
    EXPECT_EQ (headroomNormToDb (0.0), 28.0);
    EXPECT_EQ (headroomNormToDb (1.0), 4.0);
    EXPECT_EQ (headroomNormToDb (kNaN), 16.0);
    EXPECT_EQ (headroomNormToDb (kInf), 16.0);

    // The gain is 10^((16 - dB)/20): 0 dB at the centre, -12 dB at position 0 (28 dB of headroom)
    // and +12 dB at 1.
    EXPECT_EQ (headroomNormToGain (0.5), 1.0);
    EXPECT_NEAR (headroomNormToGain (0.0), std::pow (10.0, -12.0 / 20.0), 1e-12);
    EXPECT_NEAR (headroomNormToGain (1.0), std::pow (10.0, 12.0 / 20.0), 1e-12);

    // The inverse clamps 40 dB and 0 dB to the ends and sends non-finite input to the centre.
    EXPECT_DOUBLE_EQ (headroomDbToNorm (16), 0.5);
    EXPECT_EQ (headroomDbToNorm (40), 0.0);
    EXPECT_EQ (headroomDbToNorm (0), 1.0);
    EXPECT_EQ (headroomDbToNorm (kNaN), 0.5);
    EXPECT_EQ (headroomDbToNorm (-kInf), 0.5);
}

TEST (ValueCurves, Trim)
{
    // Trim is 2x - 1, with a dead zone around 0.5 at least as wide as ±0.002, so 0.51 gives 0.02.
    // 1.5 clamps to 1, but +inf gives 0, like NaN.
    EXPECT_EQ (trimFromNorm (0.5), 0.0);
    EXPECT_EQ (trimFromNorm (0.502), 0.0); // dead zone
    EXPECT_EQ (trimFromNorm (0.498), 0.0);
    EXPECT_NEAR (trimFromNorm (0.51), 0.02, 1e-12);
    EXPECT_EQ (trimFromNorm (0.0), -1.0);
    EXPECT_EQ (trimFromNorm (1.5), 1.0);
    EXPECT_EQ (trimFromNorm (kNaN), 0.0);
    EXPECT_EQ (trimFromNorm (kInf), 0.0);

    EXPECT_EQ (normFromTrim (-0.5), 0.25);
    EXPECT_EQ (normFromTrim (3), 1.0);
    EXPECT_EQ (normFromTrim (kNaN), 0.5);
}

TEST (ValueCurves, TimeConstantIndexDisplayAndPointer)
{
    struct Case { double stored; int index; };
    // The stored index is rounded to the nearest whole number, so 2.5 gives 3, then clamped to
    // 0…5. NaN and -inf give 0, and +inf or 1e300 give 5.
    for (const auto& c : std::vector<Case> { { 0, 0 }, { 2.4, 2 }, { 2.5, 3 }, { 5, 5 }, { 9, 5 }, { -3, 0 },
                                             { kNaN, 0 }, { kInf, 5 }, { -kInf, 0 }, { 1e300, 5 } })
        EXPECT_EQ (clampTimeConstantIndex (c.stored), c.index) << c.stored;

    // The displayed number is the index plus one, clamped to 1…6.
    EXPECT_EQ (timeConstantDisplayed (clampTimeConstantIndex (2.5)), 4);
    EXPECT_EQ (timeConstantDisplayed (-1), 1);
    EXPECT_EQ (timeConstantDisplayed (0), 1);
    EXPECT_EQ (timeConstantDisplayed (4), 5);
    EXPECT_EQ (timeConstantDisplayed (7), 6);

    // The pointer angle is -60 + 24·index degrees, clamped at the end angles.
    const double angles[] = { -60, -36, -12, 12, 36, 60 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (timeConstantPointerAngleDeg (i), angles[i]);
    EXPECT_EQ (timeConstantPointerAngleDeg (-2), -60.0);
    EXPECT_EQ (timeConstantPointerAngleDeg (9), 60.0);
}

TEST (ValueCurves, FrequencyControls)
{
    // A position at or below 0.02 means off, and NaN and -inf count as off too. All of them map to
    // 0 Hz.
    for (double off : { 0.0, 0.01, 0.02, -0.5, kNaN, -kInf })
    {
        EXPECT_TRUE (freqControlIsOff (off)) << off;
        EXPECT_EQ (freqControlNormToHz (off), 0.0) << off;
    }
    EXPECT_FALSE (freqControlIsOff (0.0201));
    EXPECT_FALSE (freqControlIsOff (kInf));

    // Above off the curve is logarithmic, 20·5^((x - 0.02)/0.49) Hz: 0.51 gives 100 Hz, and 1
    // gives 500 Hz, where the result clamps.
    EXPECT_NEAR (freqControlNormToHz (0.51), 100.0, 1e-9);
    EXPECT_NEAR (freqControlNormToHz (1.0), 500.0, 1e-9);
    EXPECT_NEAR (freqControlNormToHz (5.0), 500.0, 1e-9);

    // 20 Hz must land just above the off threshold, so the lowest frequency never reads as off.
    const double at20 = freqControlHzToNorm (20);
    EXPECT_GT (at20, 0.02);
    EXPECT_LT (at20, 0.02 + 1e-15);
    EXPECT_FALSE (freqControlIsOff (at20));
    EXPECT_NEAR (freqControlNormToHz (at20), 20.0, 1e-9);

    EXPECT_NEAR (freqControlHzToNorm (100), 0.51, 1e-12);
    EXPECT_NEAR (freqControlHzToNorm (1000), 1.0, 1e-12);
    // Frequencies from 0 up to 20 map to the 20 Hz position, while 0, negative values and NaN map
    // to 0, off. 1000 Hz clamps to 1.
    EXPECT_EQ (freqControlHzToNorm (5), at20);
    EXPECT_EQ (freqControlHzToNorm (0), 0.0);
    EXPECT_EQ (freqControlHzToNorm (-20), 0.0);
    EXPECT_EQ (freqControlHzToNorm (kNaN), 0.0);

    for (double hz : { 31.5, 63.0, 250.0, 440.0 })
        EXPECT_NEAR (freqControlNormToHz (freqControlHzToNorm (hz)), hz, 1e-9) << hz;
}

TEST (ValueCurves, SidechainToneAndSpatializer)
{
    // The tilt is 12x - 6 dB, clamped, with NaN treated as the low end.
    EXPECT_EQ (toneShiftNormToTiltDb (0.5), 0.0);
    EXPECT_EQ (toneShiftNormToTiltDb (0.0), -6.0);
    EXPECT_EQ (toneShiftNormToTiltDb (1.0), 6.0);
    EXPECT_EQ (toneShiftNormToTiltDb (2.0), 6.0);
    EXPECT_EQ (toneShiftNormToTiltDb (-1.0), -6.0);
    EXPECT_EQ (toneShiftNormToTiltDb (kNaN), -6.0);

    // Below the centre the side gain rises linearly to 1, so 0.25 gives 0.5. Above it the gain
    // rises in dB from 0 to +6, so 0.75 gives 10^(3/20).
    EXPECT_EQ (widthNormToSideGain (0), 0.0);
    EXPECT_EQ (widthNormToSideGain (0.25), 0.5);
    EXPECT_EQ (widthNormToSideGain (0.5), 1.0);
    EXPECT_NEAR (widthNormToSideGain (0.75), std::pow (10.0, 3.0 / 20.0), 1e-12);
    EXPECT_NEAR (widthNormToSideGain (1), 1.9952623149688795, 1e-15);
    EXPECT_EQ (widthNormToSideGain (kNaN), 0.0);

    // The mid shelf gets 1.5 dB per unit and the side shelf 3 dB per unit.
    EXPECT_EQ (airNormToMidShelfDb (1), 1.5);
    EXPECT_EQ (airNormToSideShelfDb (1), 3.0);
    EXPECT_EQ (airNormToSideShelfDb (0.5), 1.5);
}

TEST (ValueCurves, Saturator)
{
    // The drives are square laws: transformer 12x² and tube 6x², so 0.5 gives 3 and 1.5. Tube bias
    // is 0.8x.
    EXPECT_EQ (transformerNormToDrive (0.5), 3.0);
    EXPECT_EQ (transformerNormToDrive (1.0), 12.0);
    EXPECT_EQ (tubeNormToDrive (0.5), 1.5);
    EXPECT_DOUBLE_EQ (toneNormToTubeBias (0.5), 0.4);
    EXPECT_EQ (toneNormToResidualShelfDb (1.0), -6.0);
    // The residual shelf runs from 0 down to -6 dB. A negative input clamps to a result of -0, and
    // the test pins that sign.
    const double negZero = toneNormToResidualShelfDb (-1.0);
    EXPECT_EQ (negZero, 0.0);
    EXPECT_TRUE (std::signbit (negZero));
}

// Whatever a stored value holds, the engine must receive a finite setting in range.
TEST (ValueCurves, ForwardCurvesStayFiniteAndInRangeForAnyInput)
{
    struct Curve { const char* name; std::function<double (double)> f; double lo, hi; };
    // Some upper bounds sit slightly above the exact peak to allow rounding. For example, 3.99
    // covers 10^0.6 ≈ 3.981 for +12 dB of gain.
    const std::vector<Curve> curves = {
        { "clamp01", clamp01, 0, 1 },
        { "inputGainNormToLinear", inputGainNormToLinear, 0, 3.99 },
        { "outputGainNormToDb", outputGainNormToDb, -20, 20 },
        { "amountNormToDisplayed", amountNormToDisplayed, 0, 10 },
        { "wetDryNormToDisplayed", wetDryNormToDisplayed, 0, 10 },
        { "wetFractionFromNorm", wetFractionFromNorm, 0, 1 },
        { "kneeNormToDb", kneeNormToDb, 0, 24 },
        { "headroomNormToDb", headroomNormToDb, 4, 28 },
        { "headroomNormToGain", headroomNormToGain, 0.25, 3.99 },
        { "trimFromNorm", trimFromNorm, -1, 1 },
        { "freqControlNormToHz", freqControlNormToHz, 0, 500 + 1e-9 },
        { "toneShiftNormToTiltDb", toneShiftNormToTiltDb, -6, 6 },
        { "widthNormToSideGain", widthNormToSideGain, 0, 1.9952623149688796 },
        { "airNormToMidShelfDb", airNormToMidShelfDb, 0, 1.5 },
        { "airNormToSideShelfDb", airNormToSideShelfDb, 0, 3 },
        { "transformerNormToDrive", transformerNormToDrive, 0, 12 },
        { "tubeNormToDrive", tubeNormToDrive, 0, 6 },
        { "toneNormToTubeBias", toneNormToTubeBias, 0, 0.8 },
        { "toneNormToResidualShelfDb", toneNormToResidualShelfDb, -6, 0 },
    };
    // The inputs include both infinities, NaN, huge magnitudes, negative zero, a subnormal and a
    // value just above 1.
    const double inputs[] = { kNaN, kInf, -kInf, -1e300, -1, -0.0, 0, 1e-320, 0.5, 1, 1.0000001, 1e300 };
    for (const auto& c : curves)
        for (double x : inputs)
        {
            const double y = c.f (x);
            EXPECT_TRUE (std::isfinite (y)) << c.name << "(" << x << ")";
            EXPECT_GE (y, c.lo) << c.name << "(" << x << ")";
            EXPECT_LE (y, c.hi) << c.name << "(" << x << ")";
        }
}

} // namespace
} // namespace orlo::map
