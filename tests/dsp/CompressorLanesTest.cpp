#include "CurveReference.h"

#include "dsp/CompressorLanes.h"
#include "dsp/DynamicsCore.h"
#include "dsp/StaticCurve.h"
#include "dsp/reference/ReferenceDynamicsCore.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kRate = 192000.0;

// Noise bursts under a slow envelope with silent gaps: levels from nothing to well over every
// threshold, rising and falling fast enough to keep attack and release busy.
std::vector<StereoFrame> bursts (int length, unsigned seed, double loudness)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    std::vector<StereoFrame> v (static_cast<std::size_t> (length));
    for (int n = 0; n < length; ++n)
    {
        const double t = n / kRate;
        const double cycle = std::fmod (t, 0.125);
        const double envelope = cycle < 0.02 ? 0.0 : loudness * std::exp (-12.0 * (cycle - 0.02)) * (1.0 + 0.5 * std::sin (40.0 * t));
        v[static_cast<std::size_t> (n)] = { envelope * noise (rng), 0.7 * envelope * noise (rng) };
    }
    return v;
}

struct Lane
{
    CoreParams settings;
    CoreParams later; // from a third of the run on, gliding there
    bool keyed;
};

// Every instruction set this machine runs, each for one test, then back to the best.
class EachTarget : public ::testing::TestWithParam<std::int64_t>
{
protected:
    void SetUp() override { CompressorLanes::useTarget (GetParam()); }
    void TearDown() override { CompressorLanes::useTarget (0); }
};

// Two cores share one set of lanes, as the bus graph runs its clean and coloured compressors;
// each must match a frozen scalar core fed the same samples, whatever state the other's lanes are in.
TEST_P (EachTarget, SharedLanesMatchScalarCoresInDifferentStates)
{
    CoreParams classic;
    classic.modern = false;
    classic.amountL = 0.0; // closed curve on lane 0, opening later
    classic.amountR = 7.0;
    classic.kneeDb = 0.0; // hard knee, narrowed further by the trim on lane 1
    classic.dcThresholdR = -0.6;
    classic.timeConstantL = 0;
    classic.timeConstantR = 4; // release glides with the reduction
    classic.stereoLink = 0.5;
    classic.calibration = 1.0;
    classic.lowCutHz = 80.0;
    classic.tiltDb = 3.0;
    classic.balanceL = 0.5;
    CoreParams classicLater = classic;
    classicLater.amountL = 5.0;
    classicLater.kneeDb = 18.0;
    classicLater.calibration = 0.3;

    CoreParams modern;
    modern.modern = true;
    modern.amountL = 8.0;
    modern.amountR = 3.0;
    modern.kneeDb = 24.0;
    modern.dcThresholdL = 1.0;
    modern.dcThresholdR = -1.0;
    modern.timeConstantL = 5; // the sustained programme-dependent release
    modern.timeConstantR = 3;
    modern.stereoLink = 1.0;
    CoreParams modernLater = modern;
    modernLater.amountR = 0.0; // its gate closes while the other lanes work
    modernLater.tiltDb = -4.0;

    const Lane lanes[2] { { classic, classicLater, false }, { modern, modernLater, true } };

    const int length = static_cast<int> (0.6 * kRate);
    const std::vector<StereoFrame> input[2] { bursts (length, 1u, 0.8), bursts (length, 2u, 0.5) };
    const std::vector<StereoFrame> key = bursts (length, 3u, 1.5);

    std::unique_ptr<DynamicsCore> cores[2] { std::make_unique<DynamicsCore>(), std::make_unique<DynamicsCore>() };
    std::unique_ptr<reference::DynamicsCore> scalar[2] { std::make_unique<reference::DynamicsCore>(),
                                                         std::make_unique<reference::DynamicsCore>() };
    for (int c = 0; c < 2; ++c)
    {
        cores[c]->prepare (kRate);
        cores[c]->snapParams (lanes[c].settings);
        scalar[c]->prepare (kRate);
        scalar[c]->snapParams (lanes[c].settings);
    }

    CompressorLanes shared;
    double largestDifference = 0.0;
    double largestReduction[2] {};
    for (int n = 0; n < length; ++n)
    {
        if (n == length / 3)
        {
            for (int c = 0; c < 2; ++c)
            {
                cores[c]->setParams (lanes[c].later);
                scalar[c]->setParams (lanes[c].later);
            }
        }

        const auto i = static_cast<std::size_t> (n);
        const StereoFrame* keys[2] { lanes[0].keyed ? &key[i] : nullptr, lanes[1].keyed ? &key[i] : nullptr };
        StereoFrame out[2];
        cores[0]->loadLanes (shared, 0, input[0][i], keys[0]);
        cores[1]->loadLanes (shared, 2, input[1][i], keys[1]);
        shared.run (4);
        out[0] = cores[0]->storeLanes (shared, 0);
        out[1] = cores[1]->storeLanes (shared, 2);

        for (int c = 0; c < 2; ++c)
        {
            const StereoFrame expected = scalar[c]->run (input[c][i], keys[c]);
            largestDifference = std::max ({ largestDifference, std::abs (out[c].ch1 - expected.ch1), std::abs (out[c].ch2 - expected.ch2) });
            const reference::CoreCommon& half = lanes[c].settings.modern
                                                    ? static_cast<const reference::CoreCommon&> (scalar[c]->modernCore())
                                                    : static_cast<const reference::CoreCommon&> (scalar[c]->classicCore());
            largestReduction[c] = std::max ({ largestReduction[c], half.appliedGr[0], half.appliedGr[1] });
        }
    }

    EXPECT_LE (largestDifference, 1.0e-9);
    // The programme made every core work hard.
    EXPECT_GT (largestReduction[0], 6.0);
    EXPECT_GT (largestReduction[1], 6.0);
}

// The input level whose output level x - GR(x) is y, by bisection on the curve's formula: GR'
// stays below 1, so x - GR(x) - y rises through zero between y and y + 36.
double bisectedRoot (const test::ReferenceCurve& r, double y)
{
    double lo = y;
    double hi = y + 36.0;
    for (int i = 0; i < 200 && hi - lo > 1e-14; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi)
            break;
        (mid - r.reduction (mid) - y < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The input level where the reduction reaches its 36 dB limit, by bisection.
double inputAtLimit (const test::ReferenceCurve& r)
{
    double lo = r.threshold();
    double hi = lo + 400.0;
    for (int i = 0; i < 200; ++i)
        (r.reduction (0.5 * (lo + hi)) < 36.0 ? lo : hi) = 0.5 * (lo + hi);
    return hi;
}

// 1 - GR' at x, the smaller of the two one-sided values where the slope jumps.
double outputSlopeAt (const test::ReferenceCurve& r, double x)
{
    constexpr double h = 1e-6;
    const double left = (r.reduction (x) - r.reduction (x - h)) / h;
    const double right = (r.reduction (x + h) - r.reduction (x)) / h;
    return 1.0 - std::max (left, right);
}

// One Classic lane's curve, put straight into the lanes; with no quiet threshold and no link,
// each lane inverts its own level every run.
void putCurve (CompressorLanes& l, std::size_t i, const test::ReferenceCurve& r)
{
    const curve::Shape shape = curve::shapeFor (r.dcThreshold);
    const curve::StaticCurve c (r.amount, r.kneeWidth(), shape);
    l.classic[i] = 1.0;
    l.link[i] = 0.0;
    l.putCurve (i, c, c.curvatureBound(), 0.0);
}

// Where the curve's second derivative jumps or its reduction stops: the searches from the last
// answer must not carry their error bounds across these, however the level walks about them.
TEST_P (EachTarget, InversionFindsTheRootAcrossTheCurvesEdges)
{
    enum class Edge
    {
        kneeBottom,
        kneeTop,
        threshold,
        limit,
        closed,
    };
    struct Case
    {
        test::ReferenceCurve curve; // amount, knee, D.C. threshold
        Edge edge;
    };
    const Case cases[] {
        { { 5.0, 12.0, 0.0 }, Edge::kneeBottom },
        { { 5.0, 12.0, 0.0 }, Edge::kneeTop },
        { { 8.0, 2.0, -0.1 }, Edge::kneeTop }, // a narrow knee: 0.8 dB
        { { 0.3, 24.0, 1.0 }, Edge::kneeTop }, // the widest knee, gate part-open
        { { 7.0, 0.0, 0.0 }, Edge::threshold },
        { { 3.0, 6.0, -1.0 }, Edge::threshold }, // the trim closes the knee
        { { 10.0, 0.0, -1.0 }, Edge::limit },
        { { 9.0, 24.0, 0.4 }, Edge::limit },
        { { 0.0, 12.0, 0.0 }, Edge::closed },
        { { -2.0, 0.0, 0.5 }, Edge::closed },
    };

    // Output-level offsets from the edge: closing in from below by halves, across in the
    // smallest steps, away again, then leaps from silence and from far above.
    std::vector<double> walk;
    for (double s = 4.0; s > 1e-7; s *= 0.5)
        walk.push_back (-s);
    for (double s = 1e-7; s < 4.0; s *= 2.0)
        walk.push_back (s);
    for (int n = 0; n < 400; ++n)
        walk.push_back (0.02 * std::sin (0.05 * n) + 1e-4 * std::sin (1.3 * n));
    // Steps of up to a tenth of a dB: a start predicted from one side of the edge then misses
    // a root on the other by about 1e-4 dB, within reach of a single step's bound.
    for (int n = 0; n < 600; ++n)
        walk.push_back (0.7 * std::sin (0.13 * n) + 0.05 * std::sin (2.9 * n));
    for (double leap : { -250.0, 0.0, 90.0, -1e-3, -40.0, 1e-9, 3.0, -3.0, 0.0 })
        walk.push_back (leap);

    constexpr std::size_t kLanes = CompressorLanes::kCapacity;
    for (std::size_t first = 0; first < std::size (cases); first += kLanes)
    {
        CompressorLanes l;
        double edgeOutput[kLanes] {};
        for (std::size_t j = 0; j < kLanes; ++j)
        {
            // Lanes past the table's end repeat its first case.
            const Case& c = cases[first + j < std::size (cases) ? first + j : 0];
            putCurve (l, j, c.curve);
            const double t = c.curve.threshold();
            const double h = 0.5 * c.curve.kneeWidth();
            double x = t;
            if (c.edge == Edge::kneeBottom)
                x = t - h;
            else if (c.edge == Edge::kneeTop)
                x = t + h;
            else if (c.edge == Edge::limit)
                x = inputAtLimit (c.curve);
            edgeOutput[j] = x - c.curve.reduction (x);
        }

        for (std::size_t n = 0; n < walk.size(); ++n)
        {
            double level[kLanes] {};
            for (std::size_t j = 0; j < kLanes; ++j)
            {
                // Each lane on its own phase of the walk, so lanes finish their searches at
                // different iterations.
                const double magnitude = std::pow (10.0, (edgeOutput[j] + walk[(n + 7 * j) % walk.size()]) / 20.0);
                l.detected[j] = j % 2 == 0 ? magnitude : -magnitude;
                // Silence reads as -200 dB.
                level[j] = magnitude <= 1e-10 ? -200.0 : 20.0 * std::log10 (magnitude);
            }
            l.run (static_cast<int> (kLanes));

            for (std::size_t j = 0; j < kLanes; ++j)
            {
                const Case& c = cases[first + j < std::size (cases) ? first + j : 0];
                if (c.edge == Edge::closed)
                {
                    ASSERT_EQ (l.appliedGr[j], 0.0) << "case " << first + j << " step " << n;
                    continue;
                }
                // Searches stop within 1e-11 dB of output level, or closer, so the input level
                // is within 1e-11 dB over the output's slope.
                const double root = bisectedRoot (c.curve, level[j]);
                ASSERT_NEAR (l.memoryInputDb[j], root, 1.1e-11 / outputSlopeAt (c.curve, root))
                    << "case " << first + j << " step " << n << " level " << level[j];
            }
        }
    }
}

// A search started just on one side of an edge whose root lies just on the other: its first
// step must not trust the curve's bends from the wrong side.
TEST_P (EachTarget, InversionStartedBesideAnEdgeFindsTheRootBeyondIt)
{
    struct Case
    {
        test::ReferenceCurve curve; // amount, knee, D.C. threshold
        bool limit;                 // the 36 dB limit, else the knee's top
    };
    const Case cases[] {
        { { 8.0, 2.0, -0.1 }, false }, // a 0.8 dB knee, where the bend falls by 0.6 at the top
        { { 5.0, 12.0, 0.0 }, false },
        { { 10.0, 0.0, -1.0 }, true },
        { { 9.0, 24.0, 0.4 }, true },
    };
    const double gaps[] { 1e-6, 1e-5, 2e-5, 5e-5, 2e-4, 1e-3 };

    for (const Case& c : cases)
    {
        const double edge = c.limit ? inputAtLimit (c.curve) : c.curve.threshold() + 0.5 * c.curve.kneeWidth();
        for (double side : { 1.0, -1.0 })
            for (std::size_t g = 0; g < std::size (gaps); g += CompressorLanes::kCapacity)
            {
                CompressorLanes l;
                double level[CompressorLanes::kCapacity] {};
                for (std::size_t j = 0; j < CompressorLanes::kCapacity; ++j)
                {
                    const double gap = gaps[std::min (g + j, std::size (gaps) - 1)];
                    putCurve (l, j, c.curve);
                    const double root = edge + side * gap;
                    const double magnitude = std::pow (10.0, (root - c.curve.reduction (root)) / 20.0);
                    l.detected[j] = magnitude;
                    level[j] = 20.0 * std::log10 (magnitude);
                    // The last answer at the same level, so the search starts exactly there.
                    l.memoryOutputDb[j] = level[j];
                    l.memoryInputDb[j] = edge - side * gap;
                }
                l.run (CompressorLanes::kCapacity);

                for (std::size_t j = 0; j < CompressorLanes::kCapacity; ++j)
                {
                    const double root = bisectedRoot (c.curve, level[j]);
                    ASSERT_NEAR (l.memoryInputDb[j], root, 1.1e-11 / outputSlopeAt (c.curve, root))
                        << "limit " << c.limit << " side " << side << " gap " << gaps[std::min (g + j, std::size (gaps) - 1)];
                }
            }
    }
}

// A search whose first point misses the root by a sizeable step in output level, as after a
// loud transient, must still end within the search's 1e-12 dB: its first-evaluation steps take
// the root only where their bounds prove it, above the knee, inside it, and beside its edges
// and the 36 dB limit, where those bounds stop holding.
TEST_P (EachTarget, InversionFromAFarFirstPointLandsWithinTheTolerance)
{
    enum class Place
    {
        aboveKnee,     // 6 dB above the knee's top
        kneeTopAbove,  // 0.01 dB above it
        kneeTopInside, // 0.01 dB below it
        kneeMiddle,    // the threshold, in the middle of a soft knee
        nearLimit,     // 0.05 dB below the input where the reduction reaches 36 dB
        belowLimit,    // 0.5 dB below it
    };
    struct Case
    {
        test::ReferenceCurve curve; // amount, knee, D.C. threshold
        Place place;
    };
    const Case cases[] {
        { { 5.0, 12.0, 0.0 }, Place::aboveKnee },   { { 7.0, 0.0, 0.0 }, Place::aboveKnee },  // hard knee
        { { 3.0, 6.0, -1.0 }, Place::aboveKnee },   // the steepest shape
        { { 0.3, 12.0, 0.0 }, Place::aboveKnee },   // gate part-open
        { { 5.0, 12.0, 0.0 }, Place::kneeTopAbove }, { { 8.0, 2.0, -0.1 }, Place::kneeTopAbove },
        { { 5.0, 12.0, 0.0 }, Place::kneeTopInside }, { { 8.0, 2.0, -0.1 }, Place::kneeTopInside },
        { { 5.0, 12.0, 0.0 }, Place::kneeMiddle },  { { 9.0, 24.0, 1.0 }, Place::kneeMiddle }, // the widest knee
        { { 10.0, 0.0, -1.0 }, Place::nearLimit },  { { 9.0, 24.0, 0.4 }, Place::nearLimit },
        { { 10.0, 0.0, -1.0 }, Place::belowLimit }, { { 10.0, 12.0, 0.0 }, Place::belowLimit },
    };
    // Misses in output level, F = h(first point) - level, on both sides of the root.
    const double misses[] { 1e-4, 3e-4, 1e-3, 2e-3, 4e-3, 1e-2, 3e-2, 1e-1, -1e-4, -3e-4, -1e-3, -2e-3, -4e-3, -1e-2, -3e-2, -1e-1 };
    constexpr std::size_t kLanes = CompressorLanes::kCapacity;
    static_assert (std::size (misses) % kLanes == 0);

    for (const Case& c : cases)
    {
        const double t = c.curve.threshold();
        const double top = t + 0.5 * c.curve.kneeWidth();
        double root = t;
        switch (c.place)
        {
            case Place::aboveKnee: root = top + 6.0; break;
            case Place::kneeTopAbove: root = top + 0.01; break;
            case Place::kneeTopInside: root = top - 0.01; break;
            case Place::kneeMiddle: root = t; break;
            case Place::nearLimit: root = inputAtLimit (c.curve) - 0.05; break;
            case Place::belowLimit: root = inputAtLimit (c.curve) - 0.5; break;
        }
        const double level = root - c.curve.reduction (root);
        const double expected = bisectedRoot (c.curve, level);
        // The search stops within 1e-12 dB of the root; the bisection's own rounding is far less.
        const double tolerance = 1.2e-12;

        for (std::size_t first = 0; first < std::size (misses); first += kLanes)
        {
            CompressorLanes l;
            for (std::size_t j = 0; j < kLanes; ++j)
            {
                putCurve (l, j, c.curve);
                l.detected[j] = std::pow (10.0, level / 20.0);
                // The last answer at this very level but off the root, with no slope known: the
                // search's first point is that answer itself.
                l.memoryOutputDb[j] = 20.0 * std::log10 (l.detected[j]);
                l.memoryInputDb[j] = expected + misses[first + j] / outputSlopeAt (c.curve, expected);
            }
            l.run (static_cast<int> (kLanes));

            for (std::size_t j = 0; j < kLanes; ++j)
                EXPECT_NEAR (l.memoryInputDb[j], bisectedRoot (c.curve, l.memoryOutputDb[j]), tolerance)
                    << "curve " << c.curve.amount << "/" << c.curve.kneeDb << "/" << c.curve.dcThreshold << " place "
                    << static_cast<int> (c.place) << " miss " << misses[first + j];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (CompressorLanes, EachTarget, ::testing::ValuesIn (CompressorLanes::availableTargets()),
                          [] (const ::testing::TestParamInfo<std::int64_t>& target) { return std::string (hwy::TargetName (target.param)); });

// Lanes keep their settings between samples, so cores that take turns on the same lanes, each
// with its own curve and time constants per channel, must each find their own settings there.
TEST (CompressorLanes, CoresSwappingLanePairsMatchTheScalarCores)
{
    CoreParams a;
    a.amountL = 7.0;
    a.amountR = 3.0;
    a.timeConstantL = 0;
    a.timeConstantR = 4;
    a.stereoLink = 0.0;
    CoreParams b;
    b.modern = true;
    b.amountL = 5.0;
    b.amountR = 9.0;
    b.kneeDb = 0.0;
    b.dcThresholdR = 0.7;
    b.timeConstantL = 5;
    b.timeConstantR = 2;
    b.stereoLink = 0.3;
    const CoreParams settings[2] { a, b };

    std::unique_ptr<DynamicsCore> cores[2] { std::make_unique<DynamicsCore>(), std::make_unique<DynamicsCore>() };
    std::unique_ptr<reference::DynamicsCore> scalar[2] { std::make_unique<reference::DynamicsCore>(),
                                                         std::make_unique<reference::DynamicsCore>() };
    for (int c = 0; c < 2; ++c)
    {
        cores[c]->prepare (kRate);
        cores[c]->snapParams (settings[c]);
        scalar[c]->prepare (kRate);
        scalar[c]->snapParams (settings[c]);
    }

    const int length = static_cast<int> (0.2 * kRate);
    const std::vector<StereoFrame> input[2] { bursts (length, 5u, 0.9), bursts (length, 6u, 0.6) };
    CompressorLanes shared;
    double largestDifference = 0.0;
    for (int n = 0; n < length; ++n)
    {
        // Swapped every 997 samples, with one core now and then running the lanes alone.
        const int turn = (n / 997) % 3;
        const int first[2] { turn == 1 ? 2 : 0, turn == 1 ? 0 : 2 };
        const auto i = static_cast<std::size_t> (n);
        StereoFrame out[2];
        if (turn == 2 && n % 2 == 0)
        {
            cores[1]->loadLanes (shared, 0, input[1][i], nullptr);
            shared.run (2);
            out[1] = cores[1]->storeLanes (shared, 0);
            cores[0]->loadLanes (shared, 0, input[0][i], nullptr);
            shared.run (2);
            out[0] = cores[0]->storeLanes (shared, 0);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
                cores[c]->loadLanes (shared, first[c], input[c][i], nullptr);
            shared.run (4);
            for (int c = 0; c < 2; ++c)
                out[c] = cores[c]->storeLanes (shared, first[c]);
        }

        for (int c = 0; c < 2; ++c)
        {
            const StereoFrame expected = scalar[c]->run (input[c][i], nullptr);
            largestDifference = std::max ({ largestDifference, std::abs (out[c].ch1 - expected.ch1), std::abs (out[c].ch2 - expected.ch2) });
        }
    }
    EXPECT_LE (largestDifference, 1.0e-9);
}

// A core in a mode crossfade cannot share lanes; on its own it runs both halves and still
// matches the scalar core through the fade and after it.
TEST (CompressorLanes, ModeCrossfadeRunsAloneAndMatchesTheScalarCore)
{
    CoreParams p;
    p.amountL = 6.0;
    p.amountR = 9.0;
    p.timeConstantL = 5;
    p.stereoLink = 0.2;
    p.calibration = 0.8;
    p.balanceR = -1.0;

    auto core = std::make_unique<DynamicsCore>();
    auto scalar = std::make_unique<reference::DynamicsCore>();
    core->prepare (kRate);
    core->snapParams (p);
    scalar->prepare (kRate);
    scalar->snapParams (p);

    const int length = static_cast<int> (0.3 * kRate);
    const std::vector<StereoFrame> input = bursts (length, 4u, 1.0);
    CompressorLanes lanes;
    double largestDifference = 0.0;
    int alone = 0;
    for (int n = 0; n < length; ++n)
    {
        // Modern and back again mid-fade, then Modern for good.
        if (n == length / 4 || n == length / 4 + 700 || n == length / 2)
        {
            p.modern = ! p.modern;
            core->setParams (p);
            scalar->setParams (p);
        }

        const StereoFrame in = input[static_cast<std::size_t> (n)];
        StereoFrame out;
        if (core->canShareLanes())
        {
            core->loadLanes (lanes, 0, in, nullptr);
            lanes.run (2);
            out = core->storeLanes (lanes, 0);
        }
        else
        {
            out = core->run (in, nullptr);
            ++alone;
        }
        const StereoFrame expected = scalar->run (in, nullptr);
        largestDifference = std::max ({ largestDifference, std::abs (out.ch1 - expected.ch1), std::abs (out.ch2 - expected.ch2) });
    }

    EXPECT_LE (largestDifference, 1.0e-9);
    // The first fade was reversed 700 samples in and took as long to come back; the second ran 10 ms.
    EXPECT_EQ (alone, 700 + 700 + static_cast<int> (std::lround (0.01 * kRate)));
}

} // namespace
