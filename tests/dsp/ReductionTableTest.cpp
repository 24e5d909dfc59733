#include "dsp/ReductionTable.h"

#include "dsp/CompressorLanes.h"
#include "dsp/StaticCurve.h"
#include "CurveReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace orlo
{
namespace
{
    // The reduction whose input level x gives output level x - GR(x) = y, by bisection to the
    // last bit on the curve written out from its formula.
    double invertedByBisection (const test::ReferenceCurve& c, double y)
    {
        if (c.reduction (y) <= 0.0)
            return 0.0;
        double lo = y, hi = y + 36.0;
        if (c.reduction (hi) >= 36.0)
            return 36.0;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            if (mid == lo || mid == hi)
                break;
            (mid - c.reduction (mid) < y ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi) - y;
    }

    struct CurveCase
    {
        double amount, kneeDb, dcThreshold;
        bool classic = true; // Modern otherwise: the detector hears the input
    };

    // What the table should hold: on a Classic lane the reduction whose output level is the
    // detector's, on a Modern lane the curve's own at the detector's level.
    double expectedReduction (const CurveCase& k, const test::ReferenceCurve& c, double levelDb)
    {
        return k.classic ? invertedByBisection (c, levelDb) : std::clamp (c.reduction (levelDb), 0.0, 36.0);
    }

    CompressorLanes lanesFor (const CurveCase (&cases)[ReductionTable::kLanes])
    {
        CompressorLanes lanes;
        for (std::size_t i = 0; i < ReductionTable::kLanes; ++i)
        {
            const CurveCase& k = cases[i];
            const curve::StaticCurve c (k.amount, curve::kneeWidthDb (k.dcThreshold, k.kneeDb), curve::shapeFor (k.dcThreshold));
            lanes.putCurve (i, c, c.curvatureBound(), 0.0);
            lanes.classic[i] = k.classic ? 1.0 : 0.0;
        }
        return lanes;
    }

    void growUntilComplete (ReductionTable& table, const CompressorLanes& lanes)
    {
        for (int i = 0; i < 2000; ++i)
            table.grow (lanes, 8);
        for (int lane = 0; lane < ReductionTable::kLanes; ++lane)
            ASSERT_TRUE (table.complete (lanes, lane)) << "lane " << lane;
    }
} // namespace

// Every tabulated answer against the curve written out independently (and inverted, for
// Classic lanes), over the whole working range and around its corners, where the pieces meet; and
// the table must answer nearly everywhere, or the lanes would be working it out after all.
TEST (ReductionTable, MatchesTheCurveAcrossItsRangeAndAtItsCorners)
{
    constexpr bool kModern = false;
    const CurveCase groups[][ReductionTable::kLanes] {
        { { 5.0, 12.0, 0.0 }, { 5.0, 0.0, 0.0 }, { 5.0, 36.0, 0.0 }, { 10.0, 6.0, 1.0 } },
        { { 2.0, 24.0, -1.0 }, { 0.3, 12.0, 0.0 }, { 0.1, 0.0, 0.5 }, { 7.5, 18.0, -0.4 } },
        { { 9.5, 0.0, 0.8 }, { 2.0, 0.0, -1.0 }, { 7.5, 12.0, 0.0 }, { 0.45, 24.0, 1.0 } },
        // The same curves in both modes share no table.
        { { 5.0, 12.0, 0.0 }, { 5.0, 12.0, 0.0, kModern }, { 10.0, 6.0, 1.0, kModern }, { 10.0, 0.0, 0.0, kModern } },
        { { 2.0, 24.0, -1.0, kModern }, { 0.3, 12.0, 0.0, kModern }, { 9.5, 0.0, 0.8, kModern }, { 7.5, 36.0, -0.4, kModern } },
    };
    for (const auto& group : groups)
    {
        const CompressorLanes lanes = lanesFor (group);
        ReductionTable table;
        growUntilComplete (table, lanes);
        const ReductionTable::View view = table.view (lanes);

        for (int lane = 0; lane < ReductionTable::kLanes; ++lane)
        {
            const CurveCase& k = group[lane];
            const test::ReferenceCurve curve { k.amount, k.kneeDb, k.dcThreshold };
            const double edge = curve.threshold() - 0.5 * curve.kneeWidth();
            const double upperInput = curve.threshold() + 0.5 * curve.kneeWidth();
            const double corners[] { edge, k.classic ? upperInput - curve.reduction (upperInput) : upperInput };

            std::vector<double> levels;
            constexpr double kStep = 0.0137;
            for (double y = edge - 6.0; y < 24.0; y += kStep)
                levels.push_back (y);
            for (const double corner : corners)
                for (const double offset : { -1e-9, -1e-12, 0.0, 1e-12, 1e-9 })
                    levels.push_back (corner + offset);

            int unknown = 0;
            double worst = 0.0;
            for (const double y : levels)
            {
                const double magnitude = test::dbToAmplitude (y);
                const double tabled = ReductionTable::reductionAt (view, lane, magnitude);
                if (std::isnan (tabled))
                {
                    ++unknown;
                    continue;
                }
                const double expected = expectedReduction (k, curve, test::amplitudeToDb (magnitude));
                worst = std::max (worst, std::abs (tabled - expected));
                if (y < edge - 1e-9)
                {
                    EXPECT_EQ (tabled, 0.0) << "lane " << lane << " at " << y << " dB";
                }
            }
            SCOPED_TRACE (testing::Message() << (k.classic ? "Classic" : "Modern") << ", amount " << k.amount << ", knee " << k.kneeDb
                                             << ", D.C. " << k.dcThreshold);
            EXPECT_LT (worst, 1e-12);
            // Just below the upper edge of a knee on a steep curve, the inverse bends too sharply
            // for a segment's polynomial; there, and only there, Classic lanes search. The curve
            // itself is smooth enough everywhere.
            EXPECT_LT (unknown * kStep, k.classic ? 2.0 : kStep);
        }
    }
}

// Above the tabulated range the answer is the limit where the curve has reached it, and
// unknown where it has not, so the lane searches.
TEST (ReductionTable, AboveItsRangeAnswersOnlyWhereTheLimitIsSure)
{
    const CurveCase group[ReductionTable::kLanes] { { 5.0, 12.0, 0.0 }, { 0.2, 12.0, 0.0 }, { 5.0, 12.0, 0.0 }, { 0.2, 12.0, 0.0 } };
    const CompressorLanes lanes = lanesFor (group);
    ReductionTable table;
    growUntilComplete (table, lanes);
    const ReductionTable::View view = table.view (lanes);
    for (const double magnitude : { 20.0, 1.0e3, 1.0e10, std::numeric_limits<double>::max() })
    {
        EXPECT_EQ (ReductionTable::reductionAt (view, 0, magnitude), 36.0);
        EXPECT_TRUE (std::isnan (ReductionTable::reductionAt (view, 1, magnitude)));
    }
}

// A lane whose curve has moved on reads nothing from the table of its old curve.
TEST (ReductionTable, ALaneWhoseCurveChangedReadsUnknownUntilItsTableGrows)
{
    const CurveCase group[ReductionTable::kLanes] { { 5.0, 12.0, 0.0 }, { 5.0, 12.0, 0.0 }, { 5.0, 12.0, 0.0 }, { 5.0, 12.0, 0.0 } };
    CompressorLanes lanes = lanesFor (group);
    ReductionTable table;
    growUntilComplete (table, lanes);
    const double magnitude = test::dbToAmplitude (-15.0);
    ASSERT_FALSE (std::isnan (ReductionTable::reductionAt (table.view (lanes), 2, magnitude)));

    const curve::StaticCurve moved (6.0, 12.0, curve::kStandardShape);
    lanes.putCurve (2, moved, moved.curvatureBound(), 0.0);
    EXPECT_TRUE (std::isnan (ReductionTable::reductionAt (table.view (lanes), 2, magnitude)));
    EXPECT_FALSE (std::isnan (ReductionTable::reductionAt (table.view (lanes), 1, magnitude)));
    growUntilComplete (table, lanes);
    const test::ReferenceCurve curve { 6.0, 12.0, 0.0 };
    EXPECT_NEAR (ReductionTable::reductionAt (table.view (lanes), 2, magnitude), invertedByBisection (curve, test::amplitudeToDb (magnitude)), 1e-12);
}

} // namespace orlo
