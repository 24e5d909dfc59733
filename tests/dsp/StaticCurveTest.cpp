/*
 * Tests the static gain-reduction curve against the test-side ReferenceCurve: the reduction for an
 * input level, its hard-knee ratios, the 36 dB cap, the amount gate, the knee width set by the
 * D.C. threshold trim, and the inversion from an output level back to its input. The helpers build
 * the curve arguments from a reference's amount, knee and trim, the same way each test passes
 * them.
 */
#include "CurveReference.h"

#include "dsp/StaticCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace orlo;
using orlo::test::ReferenceCurve;

double codeReduction (const ReferenceCurve& r, double levelDb)
{
    // The knee width and the shape both come from the trim, so this is the full curve the
    // reference also models.
    return curve::staticGainReduction (levelDb, r.amount, curve::kneeWidthDb (r.dcThreshold, r.kneeDb), curve::shapeFor (r.dcThreshold));
}

// Hard knee whatever the trim, to see the shape alone.
double hardKneeReduction (double amount, double dc, double levelDb)
{
    return curve::staticGainReduction (levelDb, amount, 0.0, curve::shapeFor (dc));
}

// The ratio of input to output level change, 1 / (1 - dGR/dx), by a central difference.
double ratioAt (double amount, double dc, double levelDb)
{
    constexpr double h = 1e-5;
    const double slope = (hardKneeReduction (amount, dc, levelDb + h) - hardKneeReduction (amount, dc, levelDb - h)) / (2.0 * h);
    // Output is level minus reduction, so dOut/dx = 1 - slope; a slope of 0.5 gives a ratio of 2.
    return 1.0 / (1.0 - slope);
}

TEST (StaticCurve, DcThresholdSetsRatiosAndMovesTheThreshold)
{
    struct Case
    {
        double dcThreshold;
        double ratioAtThreshold;
        double ratioFarAbove;
        double thresholdShiftDb;
    };
    const Case cases[] {
        { 0.0, 2.0, 10.0, 0.0 },
        { 1.0, 1.5, 4.0, -4.0 },
        { -1.0, 4.0, 20.0, 4.0 },
    };

    for (const auto& c : cases)
    {
        for (double amount : { 0.5, 5.0, 10.0 })
        {
            // The hard-knee threshold falls 5.4 dB per unit of amount: amount 5 with no trim puts
            // it at 6 - 27 = -21 dB, and the trim's shift moves it from there.
            const double t = 6.0 - 5.4 * amount + c.thresholdShiftDb;
            EXPECT_EQ (hardKneeReduction (amount, c.dcThreshold, t - 1e-9), 0.0) << c.dcThreshold << " " << amount;
            EXPECT_GT (hardKneeReduction (amount, c.dcThreshold, t + 1e-3), 0.0) << c.dcThreshold << " " << amount;
            EXPECT_NEAR (ratioAt (amount, c.dcThreshold, t + 1e-3), c.ratioAtThreshold, 1e-3) << c.dcThreshold;
        }
        // Far above the threshold the slope approaches its limit from below, just short of the 36 dB cap.
        const double limitSlope = 1.0 - 1.0 / c.ratioFarAbove;
        // Amount 0.5 puts the threshold at 3.3 dB plus the shift.
        const double t = 6.0 - 2.7 + c.thresholdShiftDb;
        double over = 0.0;
        // Steps up 1 dB at a time while the reduction 1 dB further on stays under 35 dB, so the
        // slope is read where the 36 dB cap has not yet flattened it.
        while (hardKneeReduction (0.5, c.dcThreshold, t + over + 1.0) < 35.0)
            over += 1.0;
        const double farSlope = 1.0 - 1.0 / ratioAt (0.5, c.dcThreshold, t + over);
        EXPECT_LT (farSlope, limitSlope) << c.dcThreshold;
        EXPECT_NEAR (farSlope, limitSlope, 0.015) << c.dcThreshold;
    }
}

TEST (StaticCurve, FollowsTheFormulaThroughKneeAndShapes)
{
    for (double amount : { 0.1, 0.25, 0.4, 3.0, 10.0 })
        for (double knee : { 0.0, 6.0, 24.0 })
            for (double dc : { -1.0, -0.3, 0.0, 0.5, 1.0 })
            {
                const ReferenceCurve r { amount, knee, dc };
                for (double over = -30.0; over <= 90.0; over += 0.75)
                {
                    const double level = r.threshold() + over;
                    // 1e-12 leaves room for rounding alone, so the shipped curve and the reference
                    // must agree through the knee and in every shape.
                    ASSERT_NEAR (codeReduction (r, level), r.reduction (level), 1e-12)
                        << amount << " " << knee << " " << dc << " " << over;
                }
            }
}

TEST (StaticCurve, ReductionIsLimitedTo36Db)
{
    const ReferenceCurve r { 10.0, 0.0, -1.0 };
    // 200 dB is far past any threshold, so the reduction sits exactly at the cap.
    EXPECT_EQ (codeReduction (r, 200.0), 36.0);
    EXPECT_LT (codeReduction (r, -10.0), 36.0);
}

TEST (StaticCurve, GateFadesTheCurveInUpToHalfAnAmount)
{
    EXPECT_EQ (curve::gate (0.0), 0.0);
    EXPECT_EQ (curve::gate (-3.0), 0.0);
    EXPECT_EQ (curve::gate (std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ (curve::gate (0.25), 0.5);
    EXPECT_EQ (curve::gate (0.5), 1.0);
    EXPECT_EQ (curve::gate (7.0), 1.0);
    // The cases fit u² (3 - 2u) with u = 2 × amount: 0.25 gives 0.25 × 2 = 0.5, and 0.1 gives the
    // product below. NaN and non-positive amounts read as closed.
    EXPECT_NEAR (curve::gate (0.1), 0.2 * 0.2 * (3.0 - 0.4), 1e-15);
}

TEST (StaticCurve, DcThresholdWidensOrNarrowsTheKnee)
{
    struct Case
    {
        double dc;
        double knee;
        double width;
    };
    // Widths as the curve is expected to give them; a NaN trim acts like no trim, and a trim of 3
    // with no knee still gives 12 dB.
    const Case cases[] {
        { 0.0, 12.0, 12.0 },
        { 0.5, 6.0, 12.0 },
        { 1.0, 24.0, 36.0 },
        { -1.0, 6.0, 0.0 },
        { -0.25, 12.0, 9.0 },
        { std::numeric_limits<double>::quiet_NaN(), 12.0, 12.0 },
        { 3.0, 0.0, 12.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (curve::kneeWidthDb (c.dc, c.knee), c.width) << c.dc << " " << c.knee;
}

TEST (InvertStaticCurve, FindsTheInputWhoseOutputIsTheDetectedLevel)
{
    for (double amount : { 0.3, 2.0, 7.5, 10.0 })
        for (double knee : { 0.0, 5.0, 24.0 })
            for (double dc : { -1.0, 0.0, 0.6 })
            {
                const ReferenceCurve r { amount, knee, dc };
                const double width = curve::kneeWidthDb (dc, knee);
                const curve::Shape shape = curve::shapeFor (dc);
                for (double over = -20.0; over <= 120.0; over += 0.37)
                {
                    const double x = r.threshold() + over;
                    // The output level the curve gives for x; inverting it must recover x to
                    // within 1e-9 in every shape and knee.
                    const double y = x - r.reduction (x);
                    const double found = curve::invertStaticCurve (y, amount, width, shape);
                    ASSERT_NEAR (found, x, 1e-9) << amount << " " << knee << " " << dc << " " << over;
                }
            }
}

TEST (InvertStaticCurve, ClosedGateOrQuietLevelIsTheLevelItself)
{
    // With amount 0 the gate is closed, so the level comes back unchanged; the next two levels are
    // below the threshold and also come back unchanged.
    EXPECT_EQ (curve::invertStaticCurve (20.0, 0.0, 12.0, curve::kStandardShape), 20.0);
    EXPECT_EQ (curve::invertStaticCurve (-60.0, 10.0, 12.0, curve::kStandardShape), -60.0);
    EXPECT_EQ (curve::invertStaticCurve (-200.0, 10.0, 0.0, curve::kStandardShape), -200.0);
    // Deep in the limited region the input is exactly the level plus 36 dB.
    EXPECT_EQ (curve::invertStaticCurve (150.0, 10.0, 0.0, curve::kStandardShape), 186.0);
}

} // namespace
