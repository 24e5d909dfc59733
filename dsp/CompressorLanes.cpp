// The lane kernel, compiled once per instruction set; the best one the machine supports is
// chosen once at start-up.

#include "dsp/CompressorLanes.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/CompressorLanes.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "dsp/LaneMath.h"
#include "dsp/TargetChoice.h"
#include "dsp/Vanishing.h"

HWY_BEFORE_NAMESPACE();
namespace orlo::HWY_NAMESPACE
{
namespace
{
    namespace hn = hwy::HWY_NAMESPACE;
    using D = hn::CappedTag<double, CompressorLanes::kCapacity>;
    using V = hn::Vec<D>;
    using M = hn::Mask<D>;
    using DI = hn::RebindToSigned<D>;
    using VI = hn::Vec<DI>;

    constexpr double kMaxReductionDb = 36.0;
    constexpr double kAnswerTolerance = 1e-12;
    constexpr double kLogTenSeconds = 2.3025850929940456840;
    constexpr double kLogTwentyFiveSeconds = 3.2188758248682007492;
    constexpr double kCrossoverLevel = 0.00316;

    struct Curve
    {
        V gate, threshold, knee, halfKnee, inverseKnee, slope, curve, curveSlope, curvature;
        M hardKnee;
    };

    // Bounds for the search's second-order step (see curvedStepLandsOnRoot): above the knee,
    // |GR''| = bendAbove exp(-k / 12) and |GR'''| = |GR''| / 12; inside a soft knee,
    // |GR'''| <= turnInKnee.
    struct Bounds
    {
        V bendAbove, turnInKnee;
    };

    HWY_INLINE Bounds boundsFor (D d, const Curve& c)
    {
        const V scale = hn::Mul (c.gate, c.curveSlope);
        return { hn::Mul (scale, hn::Set (d, 1.0 / 12.0)), hn::Mul (scale, hn::MulAdd (c.inverseKnee, hn::Set (d, 0.25), hn::Set (d, 1.0 / 144.0))) };
    }

    struct Point
    {
        V reductionDb;
        V slope;
        V bend;  // the second derivative
        V decay; // exp(-k / 12)
    };

    // From the lanes' settings, or from one phase's LanePhases::CurveRows.
    template <typename Rows>
    Curve loadCurve (D d, const Rows& l, std::size_t i)
    {
        Curve c { hn::Load (d, l.gate.data() + i),       hn::Load (d, l.threshold.data() + i),
                  hn::Load (d, l.knee.data() + i),       hn::Load (d, l.halfKnee.data() + i),
                  hn::Load (d, l.inverseKnee.data() + i), hn::Load (d, l.slope.data() + i),
                  hn::Load (d, l.curve.data() + i),      hn::Load (d, l.curveSlope.data() + i),
                  hn::Load (d, l.curvature.data() + i),  {} };
        c.hardKnee = hn::Le (c.knee, hn::Zero (d));
        return c;
    }

    // exp(-k / 12) at the last evaluated point, from which a nearby one follows without a full
    // exponential.
    struct Decay
    {
        V k;
        V e;
    };

    // e exp(t) for |t| < 2^-10, where the series' remainder is under 1e-20. In Estrin form: three
    // multiply-adds deep rather than five, with e, known early, folded into the series' terms
    // rather than multiplied in after them.
    constexpr double kSeriesReach = 1.0 / 1024.0;
    HWY_INLINE V scaledExpSmall (D d, V t, V e)
    {
        const V t2 = hn::Mul (t, t);
        const V a0 = hn::MulAdd (t, e, e);
        const V a1 = hn::MulAdd (t, hn::Mul (e, hn::Set (d, 1.0 / 6.0)), hn::Mul (e, hn::Set (d, 0.5)));
        const V a2 = hn::MulAdd (t, hn::Mul (e, hn::Set (d, 1.0 / 120.0)), hn::Mul (e, hn::Set (d, 1.0 / 24.0)));
        return hn::MulAdd (hn::Mul (t2, t2), a2, hn::MulAdd (t2, a1, a0));
    }

    HWY_INLINE V expSmall (D d, V t)
    {
        return scaledExpSmall (d, t, hn::Set (d, 1.0));
    }

    // exp(-k / 12), by a short series from a nearby known value when every lane has one.
    HWY_INLINE V decayAt (D d, V k, const Decay* near)
    {
        if (near != nullptr)
        {
            // exp(-k / 12) = near.e exp(t).
            const V t = hn::Mul (hn::Sub (near->k, k), hn::Set (d, 1.0 / 12.0));
            if (hn::AllTrue (d, hn::Lt (hn::Abs (t), hn::Set (d, kSeriesReach))))
                return scaledExpSmall (d, t, near->e);
        }
        return ExpOfProductLanes (d, k, hn::Set (d, -1.0 / 12.0));
    }

    // curve::StaticCurve::evaluate on every lane. With `near`, the exponential starts from the
    // value it holds, and is left there for the next point.
    HWY_INLINE Point evaluate (D d, const Curve& c, V level, Decay* near = nullptr, bool nearKnown = false)
    {
        const V zero = hn::Zero (d);
        const V one = hn::Set (d, 1.0);
        const V over = hn::Sub (level, c.threshold);
        const V intoKnee = hn::Add (over, c.halfKnee);
        const V softSlope = hn::Mul (intoKnee, c.inverseKnee);
        const M hardOn = hn::Gt (over, zero);
        const M above = hn::Ge (over, c.halfKnee);
        const M inside = hn::Gt (over, hn::Neg (c.halfKnee));

        const V kBend = hn::IfThenZeroElse (hn::Or (c.hardKnee, above), hn::IfThenElseZero (inside, c.inverseKnee));
        const V kSlope = hn::IfThenElse (c.hardKnee, hn::IfThenElseZero (hardOn, one),
                                         hn::IfThenElse (above, one, hn::IfThenElseZero (inside, softSlope)));
        const V k = hn::IfThenElse (c.hardKnee, hn::IfThenElseZero (hardOn, over),
                                    hn::IfThenElse (above, over,
                                                    hn::IfThenElseZero (inside, hn::Mul (hn::Mul (hn::Set (d, 0.5), intoKnee), softSlope))));

        const V e = decayAt (d, k, nearKnown ? near : nullptr);
        if (near != nullptr)
            *near = { k, e };
        const V em1 = hn::Sub (e, one);
        V gr = hn::Mul (c.gate, hn::Add (hn::Mul (c.slope, k), hn::Mul (c.curve, em1)));
        const V falling = hn::Sub (c.slope, hn::Mul (c.curveSlope, hn::Add (one, em1)));
        V slope = hn::Mul (hn::Mul (c.gate, falling), kSlope);
        const V bend = hn::Mul (c.gate, hn::MulAdd (kBend, falling, hn::Mul (hn::Mul (c.curveSlope, hn::Set (d, 1.0 / 12.0)),
                                                                              hn::Mul (e, hn::Mul (kSlope, kSlope)))));

        const V limit = hn::Set (d, kMaxReductionDb);
        const M limited = hn::Ge (gr, limit);
        gr = hn::IfThenElse (limited, limit, gr);
        slope = hn::IfThenZeroElse (limited, slope);

        const M none = hn::Or (hn::Eq (kSlope, zero), hn::Le (c.gate, zero));
        return { hn::IfThenZeroElse (none, gr), hn::IfThenZeroElse (none, slope), hn::IfThenZeroElse (hn::Or (none, limited), bend), e };
    }

    // Whether a Newton step certainly lands within kAnswerTolerance of the root, lane by lane
    // (the scalar search's test, with its reasoning beside it in StaticCurve.cpp).
    HWY_INLINE M stepLandsOnRoot (D d, V x, V xn, V f, const Point& p, V curvature)
    {
        const V slopeHere = hn::Sub (hn::Set (d, 1.0), p.slope);
        const V span = hn::Mul (hn::Set (d, 2.0), hn::Abs (hn::Sub (xn, x)));
        const V m = hn::Sub (slopeHere, hn::Mul (curvature, span));
        const M steep = hn::Ge (slopeHere, hn::Set (d, 0.05));
        const M clear = hn::Lt (hn::Add (p.reductionDb, span), hn::Set (d, kMaxReductionDb));
        const M held = hn::Ge (m, hn::Mul (hn::Set (d, 0.5), slopeHere));
        const M close = hn::Lt (hn::Mul (hn::Mul (curvature, f), f),
                                hn::Mul (hn::Mul (hn::Mul (hn::Set (d, 2.0 * kAnswerTolerance), m), m), m));
        return hn::And (hn::And (steep, clear), hn::And (held, close));
    }

    // GR''' near x, enough for a starting guess: exact above the knee, where it is -GR'' / 12;
    // inside a soft knee gate curveSlope e k' (1 / (4K) - k'^2 / 144), with e = exp(-k / 12)
    // from its series to k^4 (within 0.05 % on a 12 dB knee, a quarter on the widest, which
    // only makes the start less good). 0 where the last slope was 0: below the curve or at its
    // limit.
    HWY_INLINE V turnNear (D d, const Curve& c, V x, V slope, V bend)
    {
        const V intoKnee = hn::Add (hn::Sub (x, c.threshold), c.halfKnee);
        const V kSlope = hn::Mul (intoKnee, c.inverseKnee);
        const V u = hn::Mul (hn::Mul (intoKnee, kSlope), hn::Set (d, 1.0 / 24.0));
        V e = hn::MulAdd (u, hn::Set (d, 1.0 / 24.0), hn::Set (d, -1.0 / 6.0));
        e = hn::MulAdd (u, e, hn::Set (d, 0.5));
        e = hn::MulAdd (u, e, hn::Set (d, -1.0));
        e = hn::MulAdd (u, e, hn::Set (d, 1.0));
        const V inKnee = hn::Mul (hn::Mul (hn::Mul (c.gate, c.curveSlope), hn::Mul (e, kSlope)),
                                  hn::MulAdd (c.inverseKnee, hn::Set (d, 0.25), hn::Mul (hn::Mul (kSlope, kSlope), hn::Set (d, -1.0 / 144.0))));
        const M knee = hn::AndNot (c.hardKnee, hn::Lt (kSlope, hn::Set (d, 1.0)));
        const V turn = hn::IfThenElse (knee, inKnee, hn::Mul (bend, hn::Set (d, -1.0 / 12.0)));
        return hn::IfThenZeroElse (hn::Eq (slope, hn::Zero (d)), turn);
    }

    // Whether the second-order step x2 = x - F/m + GR'' F^2 / (2 m^3) (m = 1 - GR' at x)
    // certainly lands within kAnswerTolerance of the root, lane by lane. It is the Taylor
    // polynomial of the inverse g(y) = x where y = h(x) = x - GR(x), taken at h(x) and evaluated
    // at the level, h(x) - F; its error is |g'''| |F|^3 / 6 somewhere between, where
    //   g''' = -h''' / h'^4 + 3 h''^2 / h'^5,  h' = 1 - GR', h'' = -GR'', h''' = -GR'''.
    // So with B2 >= |GR''|, B3 >= |GR'''| and mLow <= h' between x and the root, the step lands
    // when |F|^3 (B3 mLow + 3 B2^2) < 6 tolerance mLow^5.
    //
    // Where the root is: if h' >= m / 2 on [x - s, x + s] with s = 2 |F| / m, the root lies in
    // there (h moves by at least |F| towards the level), so bounds over that span will do. They
    // hold only where the curve is smooth, so the span must lie wholly above the knee or wholly
    // inside a soft knee (GR'' jumps at the knee's edges and at a hard knee's threshold), and
    // stay clear of the 36 dB limit (GR' < 1, so the reduction grows by less than s across it).
    // Only spans up to 1 dB are taken, more than a third-order error can ever close.
    //   Above the knee k = d - threshold: GR'' = gate curveSlope / 12 exp(-k / 12) and
    //   GR''' = -GR'' / 12; exp(-k / 12) is largest at the span's low end, at most
    //   exp(-k0 / 12) exp(1 / 12) < 1.09 exp(-k0 / 12).
    //   Inside the knee k = (d + h)^2 / (2K), k' = (d + h) / K in [0, 1], k'' = 1 / K, and with
    //   e = exp(-k / 12) in (0, 1]: GR''' = gate curveSlope e (k' / (4K) - k'^3 / 144), at most
    //   B3 = gate curveSlope (1 / (4K) + 1 / 144) in size, so |GR''| <= |GR''(x)| + B3 s; and
    //   GR'' = gate (curveSlope / 12 e k'^2 + (slope - curveSlope e) / K) stays within the
    //   curvature bound.
    // Then mLow = m - B2 s, which must stay at least m / 2 for the span to hold the root.
    //
    // The test waits on the curve point through multiplications only, not through the division
    // the step itself needs, so the search knows sooner whether it is done: with q = m mLow =
    // m^2 - 2 |F| B2, every condition is multiplied out by powers of m (with a hair of slack on
    // 2 |F| for rounding), the last one into |F|^3 m^4 (B3 q + 3 B2^2 m) < 6 tolerance q^5.
    HWY_INLINE M curvedStepLandsOnRoot (D d, const Curve& c, const Bounds& b, V x, V f, const Point& p)
    {
        const V m = hn::Sub (hn::Set (d, 1.0), p.slope);
        const V magnitude = hn::Abs (f);
        const V reach = hn::Mul (magnitude, hn::Set (d, 2.0 + 1e-12)); // s m
        const V over = hn::Sub (x, c.threshold);
        const M withinDb = hn::Le (reach, m);
        const M above = hn::Or (hn::And (c.hardKnee, hn::Gt (hn::Mul (over, m), reach)),
                                hn::AndNot (c.hardKnee, hn::Gt (hn::Mul (hn::Sub (over, c.halfKnee), m), reach)));
        const M inKnee = hn::AndNot (c.hardKnee, hn::And (hn::Gt (hn::Mul (hn::Add (over, c.halfKnee), m), reach),
                                                          hn::Gt (hn::Mul (hn::Sub (c.halfKnee, over), m), reach)));
        const V bendInKnee = hn::Min (c.curvature, hn::Add (hn::Abs (p.bend), b.turnInKnee));
        const V bendBound = hn::IfThenElse (above, hn::Mul (b.bendAbove, hn::Mul (p.decay, hn::Set (d, 1.09))), bendInKnee);
        const V turnBound = hn::IfThenElse (above, hn::Mul (bendBound, hn::Set (d, 1.0 / 12.0)), b.turnInKnee);

        const V m2 = hn::Mul (m, m);
        const V q = hn::NegMulAdd (reach, bendBound, m2);
        const V q2 = hn::Mul (q, q);
        const M steep = hn::Ge (m, hn::Set (d, 0.05));
        const M clear = hn::Gt (hn::Mul (hn::Sub (hn::Set (d, kMaxReductionDb), p.reductionDb), m), reach);
        const M held = hn::Ge (q, hn::Mul (hn::Set (d, 0.5), m2));
        const V cubed = hn::Mul (hn::Mul (magnitude, magnitude), magnitude);
        const V growth = hn::MulAdd (turnBound, q, hn::Mul (hn::Mul (hn::Set (d, 3.0), m), hn::Mul (bendBound, bendBound)));
        const M close = hn::Lt (hn::Mul (hn::Mul (cubed, hn::Mul (m2, m2)), growth),
                                hn::Mul (hn::Mul (hn::Set (d, 6.0 * kAnswerTolerance), q), hn::Mul (q2, q2)));
        return hn::And (hn::And (hn::And (steep, withinDb), hn::And (clear, hn::Or (above, inKnee))), hn::And (held, close));
    }

    // curve::invertStaticCurveFrom on the lanes in `searching`, all iterating together until the
    // last of them has its answer. Returns the input levels; memorySlope and memoryBend get each
    // searching lane's last curve slope and second derivative.
    //
    // The search starts from the third-order Taylor step of the inverse at the last answer, two
    // orders better than the scalar search's tangent. With y = x - GR(x): x' = 1 / (1 - GR'),
    // x'' = GR'' / (1 - GR')^3. Its first evaluation there then usually ends the search through
    // the second-order step and its error bound (curvedStepLandsOnRoot); the Newton steps, their
    // bound and bisection take over where it cannot.
    HWY_INLINE V invert (D d, const Curve& c, V level, M searching, V memoryInput, V memoryOutput, V lastSlope, V lastBend,
                         V& memorySlope, V& memoryBend)
    {
        const V tiny = hn::Set (d, 0.05);
        const V one = hn::Set (d, 1.0);
        V lo = level;
        V hi = hn::Add (level, hn::Set (d, kMaxReductionDb));
        const V r = hn::Div (one, hn::Max (tiny, hn::Sub (one, lastSlope)));
        const V tangentStep = hn::Mul (hn::Sub (level, memoryOutput), r);
        const V correction = hn::Mul (hn::Mul (hn::Set (d, 0.5), lastBend), hn::Mul (hn::Mul (tangentStep, tangentStep), r));
        // And the third-order term, x''' = GR''' / (1 - GR')^4 + 3 GR''^2 / (1 - GR')^5, with
        // GR''' at the last answer: none of it waits on this sample's level.
        const V turn = turnNear (d, c, memoryInput, lastSlope, lastBend);
        const V third = hn::Mul (hn::Mul (r, hn::Set (d, 1.0 / 6.0)), hn::MulAdd (hn::Mul (hn::Set (d, 3.0), r), hn::Mul (lastBend, lastBend), turn));
        const V cubic = hn::Mul (hn::Mul (hn::Mul (tangentStep, tangentStep), tangentStep), third);
        // Far from the last answer the series means little; the tangent then is the safer start.
        const M converging = hn::Lt (hn::Abs (correction), hn::Mul (hn::Set (d, 0.5), hn::Abs (tangentStep)));
        const V higher = hn::Add (correction, hn::IfThenElseZero (hn::Lt (hn::Abs (cubic), hn::Mul (hn::Set (d, 0.5), hn::Abs (correction))), cubic));
        const V step = hn::Add (tangentStep, hn::IfThenElseZero (converging, higher));
        const V guess = hn::Add (memoryInput, step);
        V x = hn::IfThenElse (hn::IsFinite (guess), hn::Min (hn::Max (guess, lo), hi), lo);

        V answer = level;
        M active = searching;
        Decay near { hn::Zero (d), hn::Zero (d) };
        const Bounds bounds = boundsFor (d, c);
        for (int i = 0; i < 60 && ! hn::AllFalse (d, active); ++i)
        {
            const Point p = evaluate (d, c, x, &near, i > 0);
            memorySlope = hn::IfThenElse (active, p.slope, memorySlope);
            memoryBend = hn::IfThenElse (active, p.bend, memoryBend);
            const V f = hn::Sub (hn::Sub (x, p.reductionDb), level);

            const M below = hn::Lt (f, hn::Zero (d));
            lo = hn::IfThenElse (hn::And (active, below), x, lo);
            hi = hn::IfThenElse (hn::AndNot (below, active), x, hi);

            const M settled = hn::And (active, hn::Lt (hn::Abs (f), hn::Set (d, 1e-11)));
            answer = hn::IfThenElse (settled, x, answer);
            active = hn::AndNot (settled, active);

            // One division serves both steps.
            const V reciprocal = hn::Div (one, hn::Max (tiny, hn::Sub (one, p.slope)));
            const V newtonStep = hn::Mul (f, reciprocal);
            const V xn = hn::Sub (x, newtonStep);

            // Most searches end here, at the first evaluation, with the inverse's second-order
            // step, x - F/m + GR'' F^2 / (2 m^3) = x + (F/m) (GR'' F / (2 m^2) - 1): two
            // multiply-adds after 1/m^2 rather than four roundings after the Newton step.
            const V x2 = hn::MulAdd (newtonStep, hn::MulSub (hn::Mul (hn::Mul (hn::Set (d, 0.5), p.bend), f), hn::Mul (reciprocal, reciprocal), hn::Set (d, 1.0)), x);
            const M curvedLanded = hn::And (active, curvedStepLandsOnRoot (d, c, bounds, x, f, p));
            answer = hn::IfThenElse (curvedLanded, x2, answer);
            active = hn::AndNot (curvedLanded, active);
            if (hn::AllFalse (d, active))
                break;

            const M bracketed = hn::And (hn::Gt (xn, lo), hn::Le (xn, hi));
            const M landed = hn::And (active, hn::And (bracketed, stepLandsOnRoot (d, x, xn, f, p, c.curvature)));
            answer = hn::IfThenElse (landed, xn, answer);
            active = hn::AndNot (landed, active);

            x = hn::IfThenElse (bracketed, xn, hn::Mul (hn::Set (d, 0.5), hn::Add (lo, hi)));
            const M narrow = hn::And (active, hn::Lt (hn::Sub (hi, lo), hn::Set (d, 1e-11)));
            answer = hn::IfThenElse (narrow, x, answer);
            active = hn::AndNot (narrow, active);
        }
        return hn::IfThenElse (active, x, answer);
    }

    // The tables of a vector of lanes (ReductionTable::View).
    // Each lane's rows run from lowest to highest: its own row j is rows[lowest + j], and the
    // row for segment s is lowest + s - first before the breaks.
    struct TableLanes
    {
        const ReductionTable::Row* rows;
        VI fromSegment, lowest, highest;
        V breaks[ReductionTable::kBreaks];
    };

    TableLanes loadTables (D d, const ReductionTable::View& t, std::size_t i)
    {
        const DI di;
        const VI offset = hn::Load (di, t.offset.data() + i);
        TableLanes l { t.rows, hn::Sub (offset, hn::Load (di, t.first.data() + i)), offset, hn::Add (offset, hn::Load (di, t.limit.data() + i)), {} };
        for (std::size_t b = 0; b < ReductionTable::kBreaks; ++b)
            l.breaks[b] = hn::Load (d, t.breaks[b].data() + i);
        return l;
    }

    // The tabulated reduction at each lane's detector magnitude, NaN where its table has none:
    // the row from the magnitude's top bits and the breaks below it, the polynomial's variable
    // from the bits below those.
    HWY_INLINE V tabledReduction (D d, const TableLanes& t, V magnitude)
    {
        constexpr int kShift = 52 - ReductionTable::kSegmentBits;
        const DI di;
        const VI bits = hn::BitCast (di, magnitude);
        VI row = hn::Add (hn::ShiftRight<kShift> (bits), t.fromSegment);
        VI above = hn::Zero (di);
        for (const V& b : t.breaks)
            above = hn::Sub (above, hn::VecFromMask (di, hn::RebindMask (di, hn::Gt (magnitude, b))));
        row = hn::Min (hn::Max (hn::Add (row, above), t.lowest), t.highest);
        const VI mantissa = hn::Or (hn::And (bits, hn::Set (di, (std::int64_t { 1 } << kShift) - 1)), hn::Set (di, std::int64_t { 1023 } << 52));
        const V u = hn::Sub (hn::BitCast (d, mantissa), hn::Set (d, ReductionTable::kCentre));

        constexpr std::size_t kTerms = ReductionTable::kCoefficients;
        V c[kTerms];
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
        // Four lanes: each row's two halves loaded whole and turned into one vector per term.
        const ReductionTable::Row* row0 = t.rows + hn::ExtractLane (row, 0);
        const ReductionTable::Row* row1 = t.rows + hn::ExtractLane (row, 1);
        const ReductionTable::Row* row2 = t.rows + hn::ExtractLane (row, 2);
        const ReductionTable::Row* row3 = t.rows + hn::ExtractLane (row, 3);
        for (std::size_t h = 0; h < kTerms; h += 4)
        {
            const V r0 = hn::Load (d, row0->c.data() + h);
            const V r1 = hn::Load (d, row1->c.data() + h);
            const V r2 = hn::Load (d, row2->c.data() + h);
            const V r3 = hn::Load (d, row3->c.data() + h);
            const V even01 = hn::InterleaveLower (d, r0, r1);
            const V odd01 = hn::InterleaveUpper (d, r0, r1);
            const V even23 = hn::InterleaveLower (d, r2, r3);
            const V odd23 = hn::InterleaveUpper (d, r2, r3);
            c[h] = hn::ConcatLowerLower (d, even23, even01);
            c[h + 1] = hn::ConcatLowerLower (d, odd23, odd01);
            c[h + 2] = hn::ConcatUpperUpper (d, even23, even01);
            c[h + 3] = hn::ConcatUpperUpper (d, odd23, odd01);
        }
#else
        alignas (32) std::int64_t rows[CompressorLanes::kCapacity];
        hn::Store (row, di, rows);
        alignas (32) double terms[kTerms][CompressorLanes::kCapacity];
        for (std::size_t lane = 0; lane < hn::Lanes (d); ++lane)
            for (std::size_t k = 0; k < kTerms; ++k)
                terms[k][lane] = t.rows[rows[lane]].c[k];
        for (std::size_t k = 0; k < kTerms; ++k)
            c[k] = hn::Load (d, terms[k]);
#endif
        // Estrin's scheme: three multiply-adds deep once the terms are there.
        const V u2 = hn::Mul (u, u);
        const V u4 = hn::Mul (u2, u2);
        const V low = hn::MulAdd (hn::MulAdd (c[3], u, c[2]), u2, hn::MulAdd (c[1], u, c[0]));
        const V high = hn::MulAdd (hn::MulAdd (c[7], u, c[6]), u2, hn::MulAdd (c[5], u, c[4]));
        return hn::MulAdd (high, u4, low);
    }

    // What stays put while a vector of lanes runs, and what each sample carries to the next.
    struct Settings
    {
        Curve c;
        V quietMagnitude;
        M classic;
        V attack, release, logRelease, powerRise, powerFall, longRise, longFall, minusPeriod;
        M programmeDependent, sustainedRelease;
        V link, wearDepth;
    };

    struct State
    {
        V memoryOutputDb, memoryInputDb, memorySlope, memoryBend;
        V pdPower, pdLong, smoothedGr;
        V gainAnchorExponent, gainAnchor, wearAnchorExponent, wearAnchor, releaseAnchorExponent, releaseAnchor;
    };

    Settings loadSettings (D d, const CompressorLanes& l, std::size_t i)
    {
        const V zero = hn::Zero (d);
        return { loadCurve (d, l, i),
                 hn::Load (d, l.quietMagnitude.data() + i),
                 hn::Gt (hn::Load (d, l.classic.data() + i), zero),
                 hn::Load (d, l.attack.data() + i),
                 hn::Load (d, l.release.data() + i),
                 hn::Load (d, l.logRelease.data() + i),
                 hn::Load (d, l.powerRise.data() + i),
                 hn::Load (d, l.powerFall.data() + i),
                 hn::Load (d, l.longRise.data() + i),
                 hn::Load (d, l.longFall.data() + i),
                 hn::Div (hn::Set (d, -1.0), hn::Load (d, l.rate.data() + i)),
                 hn::Gt (hn::Load (d, l.programmeDependent.data() + i), zero),
                 hn::Gt (hn::Load (d, l.sustainedRelease.data() + i), zero),
                 hn::Load (d, l.link.data() + i),
                 hn::Load (d, l.wearDepth.data() + i) };
    }

    // Each piece of State beside the row of the lanes it is kept in between runs: one list, so
    // loading and storing cannot disagree on what the state is.
    struct StateRow
    {
        V State::*value;
        CompressorLanes::Row CompressorLanes::*row;
    };

    constexpr StateRow kStateRows[] {
        { &State::memoryOutputDb, &CompressorLanes::memoryOutputDb },
        { &State::memoryInputDb, &CompressorLanes::memoryInputDb },
        { &State::memorySlope, &CompressorLanes::memorySlope },
        { &State::memoryBend, &CompressorLanes::memoryBend },
        { &State::pdPower, &CompressorLanes::pdPower },
        { &State::pdLong, &CompressorLanes::pdLong },
        { &State::smoothedGr, &CompressorLanes::smoothedGr },
        { &State::gainAnchorExponent, &CompressorLanes::gainAnchorExponent },
        { &State::gainAnchor, &CompressorLanes::gainAnchor },
        { &State::wearAnchorExponent, &CompressorLanes::wearAnchorExponent },
        { &State::wearAnchor, &CompressorLanes::wearAnchor },
        { &State::releaseAnchorExponent, &CompressorLanes::releaseAnchorExponent },
        { &State::releaseAnchor, &CompressorLanes::releaseAnchor },
    };

    State loadState (D d, const CompressorLanes& l, std::size_t i)
    {
        State s;
        for (const StateRow& r : kStateRows)
            s.*r.value = hn::Load (d, (l.*r.row).data() + i);
        return s;
    }

    void storeState (D d, const State& s, CompressorLanes& l, std::size_t i)
    {
        for (const StateRow& r : kStateRows)
            hn::Store (s.*r.value, d, (l.*r.row).data() + i);
    }

    // Nothing to invert on the open Classic lanes: the next search starts from the curve's edge,
    // one unit-slope step from wherever its level is.
    HWY_INLINE void forgetSearch (const Curve& c, M classicOpen, State& st)
    {
        const V edge = hn::Sub (c.threshold, c.halfKnee);
        st.memoryOutputDb = hn::IfThenElse (classicOpen, edge, st.memoryOutputDb);
        st.memoryInputDb = hn::IfThenElse (classicOpen, edge, st.memoryInputDb);
        st.memorySlope = hn::IfThenZeroElse (classicOpen, st.memorySlope);
        st.memoryBend = hn::IfThenZeroElse (classicOpen, st.memoryBend);
    }

    // Level and static reduction for one vector of lanes and one sample. On feed-forward lanes
    // it touches no state, so their samples need not wait for each other. With tables, the lanes
    // read their reduction there where they can.
    HWY_INLINE V staticReduction (D d, const Settings& s, State& st, V detected, const TableLanes* table = nullptr)
    {
        const V zero = hn::Zero (d);

        const Curve& c = s.c;
        const M open = hn::Gt (c.gate, zero);

        // A closed curve reduces nothing whatever the level, so the level is only wanted on open lanes.
        // Nor is it while every open lane is quiet, below its curve's lower edge: that the
        // magnitudes tell without the logarithm, which would otherwise lie on the feedback path.
        const V magnitude = hn::Abs (detected);
        const bool quiet = hn::AllFalse (d, hn::And (open, hn::Gt (magnitude, s.quietMagnitude)));
        const M classic = s.classic;
        const M classicOpen = hn::And (classic, open);

        V g = zero;
        if (quiet)
        {
            if (! hn::AllFalse (d, classicOpen))
                forgetSearch (c, classicOpen, st);
        }
        else
        {
            if (table != nullptr)
            {
                const V tabled = tabledReduction (d, *table, magnitude);
                if (hn::AllFalse (d, hn::And (open, hn::IsNaN (tabled))))
                {
                    if (! hn::AllFalse (d, classicOpen))
                        forgetSearch (c, classicOpen, st);
                    return hn::IfThenElseZero (open, hn::Min (hn::Max (tabled, zero), hn::Set (d, kMaxReductionDb)));
                }
            }

            const V silence = hn::Set (d, 1.0e-10);
            // Clamped before the logarithm too, so a decaying tail never feeds it subnormal numbers.
            const V bounded = hn::Min (hn::Max (magnitude, silence), hn::Set (d, 1.0e10));
            const V level = hn::IfThenElse (hn::Le (magnitude, silence), hn::Set (d, -200.0), DecibelsLanes (d, bounded));

            if (! hn::AllFalse (d, hn::AndNot (classic, open)))
                g = evaluate (d, c, level).reductionDb;

            if (! hn::AllFalse (d, classicOpen))
            {
                // A level the curve does not reach came in unreduced.
                const V over = hn::Sub (level, c.threshold);
                const M reaches = hn::Or (hn::And (c.hardKnee, hn::Gt (over, zero)), hn::AndNot (c.hardKnee, hn::Gt (over, hn::Neg (c.halfKnee))));
                const M searching = hn::And (classicOpen, reaches);

                const V memoryOutput = st.memoryOutputDb;
                const V memoryInput = st.memoryInputDb;
                const V lastSlope = st.memorySlope;
                const V lastBend = st.memoryBend;
                V memorySlope = hn::IfThenZeroElse (classicOpen, lastSlope);
                V memoryBend = hn::IfThenZeroElse (classicOpen, lastBend);
                V x = level;
                if (! hn::AllFalse (d, searching))
                    x = invert (d, c, level, searching, memoryInput, memoryOutput, lastSlope, lastBend, memorySlope, memoryBend);

                const V classicGr = hn::Min (hn::Max (hn::Sub (x, level), zero), hn::Set (d, kMaxReductionDb));
                g = hn::IfThenElse (classic, hn::IfThenElseZero (open, classicGr), g);
                // A closed curve leaves the memory as it was.
                st.memoryOutputDb = hn::IfThenElse (classicOpen, level, memoryOutput);
                st.memoryInputDb = hn::IfThenElse (classicOpen, x, memoryInput);
                st.memorySlope = memorySlope;
                st.memoryBend = memoryBend;
            }
        }

        return g;
    }

    // exp(x) on the lanes in `wanted`, from a known point of the exponential (anchorX, anchorE =
    // exp(anchorX)) by the short series while every wanted lane is near its own; otherwise in full,
    // and the point moves there. The gain and the colouring's depth follow the smoothed reduction,
    // and a gliding release the smoothed power, which move little from one sample to the next, so
    // this keeps full exponentials off the feedback path on most samples. Any consistent point will do, so a lane's point serves
    // whichever core runs on it.
    // The exponent comes as a product, x = a b, so that the series need not wait for it.
    HWY_INLINE V expFromAnchor (D d, V a, V b, M wanted, V& anchorX, V& anchorE)
    {
        const V t = hn::MulSub (a, b, anchorX);
        if (hn::AllTrue (d, hn::Or (hn::Not (wanted), hn::Lt (hn::Abs (t), hn::Set (d, kSeriesReach)))))
            return scaledExpSmall (d, t, anchorE);

        const V x = hn::Mul (a, b);
        const V e = ExpLanes (d, x);
        anchorX = hn::IfThenElse (wanted, x, anchorX);
        anchorE = hn::IfThenElse (wanted, e, anchorE);
        return e;
    }

    // The gain-reduction smoother: attack, release, or a release that glides with how hard
    // and how long the compression has been.
    HWY_INLINE V smooth (D d, const Settings& s, State& st, V g)
    {
        const V zero = hn::Zero (d);
        const V one = hn::Set (d, 1.0);
        // Multiplications rather than divisions where the feedback path runs through them.
        const V a = hn::Min (hn::Max (hn::Mul (g, hn::Set (d, 1.0 / 12.0)), zero), one);
        V power = st.pdPower;
        power = hn::Add (a, hn::Mul (hn::Sub (power, a), hn::IfThenElse (hn::Gt (a, power), s.powerRise, s.powerFall)));
        const V b = hn::Mul (a, power);
        V sustained = st.pdLong;
        sustained = hn::Add (b, hn::Mul (hn::Sub (sustained, b), hn::IfThenElse (hn::Gt (b, sustained), s.longRise, s.longFall)));
        st.pdPower = power;
        st.pdLong = sustained;

        const V smoothed = st.smoothedGr;
        const M attacking = hn::Gt (g, smoothed);
        V coef = hn::IfThenElse (attacking, s.attack, s.release);
        const M gliding = hn::AndNot (hn::Or (attacking, hn::Eq (g, smoothed)), s.programmeDependent);
        if (! hn::AllFalse (d, gliding))
        {
            // Hard compression stretches the release in log time towards 10 s, and on the
            // sustained position long hard compression further towards 25 s.
            V logR = hn::Add (s.logRelease, hn::Mul (power, hn::Sub (hn::Set (d, kLogTenSeconds), s.logRelease)));
            const V longer = hn::Add (logR, hn::Mul (sustained, hn::Sub (hn::Set (d, kLogTwentyFiveSeconds), logR)));
            logR = hn::IfThenElse (s.sustainedRelease, longer, logR);
            // 1 / release from its own known point, since the smoothed power moves it little from
            // one sample to the next. The coefficient's exponent, -1 / (release rate), is under
            // 1e-4 at every supported rate and release, inside the short series' reach.
            const V exponent = hn::Mul (expFromAnchor (d, logR, hn::Set (d, -1.0), gliding, st.releaseAnchorExponent, st.releaseAnchor),
                                        s.minusPeriod);
            const bool near = hn::AllTrue (d, hn::Or (hn::Not (gliding), hn::Lt (hn::Abs (exponent), hn::Set (d, kSeriesReach))));
            coef = hn::IfThenElse (gliding, near ? expSmall (d, exponent) : ExpLanes (d, exponent), coef);
        }
        // g + (smoothed - g) coef as one multiply-add, which is smoothed itself where g is. Both
        // coefficients are tried while the comparison that picks one is still on its way. Where
        // g is exactly 0 the result is smoothed coef, so whether it snaps to zero is known before
        // g is, unless the release glides.
        const V difference = hn::Sub (smoothed, g);
        V next;
        M snaps;
        const M silent = hn::Eq (g, zero);
        const V snapBelow = hn::Set (d, 1.0e-7);
        if (hn::AllFalse (d, gliding))
        {
            next = hn::IfThenElse (attacking, hn::MulAdd (difference, s.attack, g), hn::MulAdd (difference, s.release, g));
            snaps = hn::And (silent, hn::Lt (hn::Mul (smoothed, s.release), snapBelow));
        }
        else
        {
            next = hn::MulAdd (difference, coef, g);
            snaps = hn::And (silent, hn::Lt (next, snapBelow));
        }
        const V result = hn::IfThenZeroElse (snaps, next);
        st.smoothedGr = result;
        return result;
    }

    HWY_INLINE V detectAndSmooth (D d, const Settings& s, State& st, V detected, const TableLanes* table)
    {
        return smooth (d, s, st, staticReduction (d, s, st, detected, table));
    }

    // Gain and Classic colouring for one vector of lanes and one sample; returns the output.
    HWY_INLINE V applyGain (D d, const Settings& s, State& st, V gr, V input, V& gainOut)
    {
        const V zero = hn::Zero (d);
        // Without reduction the gain is exactly 1.
        const M reducing = hn::Gt (gr, zero);
        V gain = hn::Set (d, 1.0);
        if (! hn::AllFalse (d, reducing))
        {
            // exp(-gr ln(10) / 20)
            const V perDb = hn::Set (d, -0.11512925464970228420);
            gain = hn::IfThenElse (reducing, expFromAnchor (d, gr, perDb, reducing, st.gainAnchorExponent, st.gainAnchor), gain);
        }
        gainOut = gain;
        V v = hn::Mul (input, gain);

        const V depth = s.wearDepth;
        const M worn = hn::And (s.classic, hn::And (hn::Gt (gr, zero), hn::Gt (depth, zero)));
        if (! hn::AllFalse (d, worn))
        {
            // Crossover wear of the push-pull stage, growing with the reduction.
            const V decay = expFromAnchor (d, gr, hn::Set (d, -1.0 / 6.0), worn, st.wearAnchorExponent, st.wearAnchor);
            const V wear = hn::Mul (hn::Sub (hn::Set (d, 1.0), decay), depth);
            const V level = hn::Set (d, kCrossoverLevel);
            const V z = hn::Mul (v, hn::Set (d, 1.0 / kCrossoverLevel));
            // Loud samples sit on the flat of the step, where tanh is exactly +-1; lanes without
            // wear take nothing from it, whatever their level.
            const bool flat = hn::AllTrue (d, hn::Or (hn::Not (worn), hn::Ge (hn::Abs (z), hn::Set (d, 22.0))));
            // tanh's argument straight from the gain, as 2|z| = gain (2 |input| / level), so the
            // exponential need not wait for v and z first. The gain is positive, so z has the
            // input's sign, which the pull takes on before tanh(|z|) arrives.
            const V pull = hn::CopySign (hn::Mul (level, wear), input);
            const V shaped = flat ? hn::Set (d, 1.0) : TanhOfDoubledProductLanes (d, gain, hn::Mul (hn::Abs (input), hn::Set (d, 2.0 / kCrossoverLevel)));
            v = hn::IfThenElse (worn, hn::NegMulAdd (pull, shaped, v), v);
        }
        return v;
    }

    // The stereo link within each channel pair: smoothed holds whole pairs when the vector holds
    // two lanes or more, otherwise partner is the other channel's vector.
    HWY_INLINE V linkPair (D d, V link, V smoothed, V partner)
    {
#if HWY_TARGET != HWY_SCALAR
        if (hn::Lanes (d) % 2 == 0)
            partner = hn::Shuffle01 (smoothed);
#endif
        const V louder = hn::Max (smoothed, partner);
        return hn::MulAdd (link, louder, hn::Mul (hn::Sub (hn::Set (d, 1.0), link), smoothed));
    }

    constexpr std::size_t kMaxVectors = CompressorLanes::kCapacity;

    // Link and gain for one sample, from every vector's smoothed reduction.
    HWY_INLINE void linkAndGain (D d, std::size_t vectors, const Settings* s, State* st, const V* smoothed, const V* input, V* output,
                                 V* gain, V* applied)
    {
        for (std::size_t v = 0; v < vectors; ++v)
        {
            applied[v] = linkPair (d, s[v].link, smoothed[v], hn::Lanes (d) == 1 ? smoothed[v ^ 1u] : smoothed[v]);
            output[v] = applyGain (d, s[v], st[v], applied[v], input[v], gain[v]);
        }
    }

    // One sample of the lanes [0, vectors * Lanes(d)): every vector's level and smoother first,
    // so a pair split across vectors can link, then link and gain.
    HWY_INLINE void runSample (D d, std::size_t vectors, const Settings* s, State* st, const V* input, const V* detected, V* output, V* gain, V* applied,
                               const TableLanes* tables = nullptr)
    {
        V smoothed[kMaxVectors];
        for (std::size_t v = 0; v < vectors; ++v)
            smoothed[v] = detectAndSmooth (d, s[v], st[v], detected[v], tables != nullptr ? tables + v : nullptr);
        linkAndGain (d, vectors, s, st, smoothed, input, output, gain, applied);
    }

    // A biquad's state and coefficients on a vector of lanes.
    struct Section
    {
        V b0, b1, b2, a1, a2, s1, s2;
    };

    // The coefficients, from the lanes' settings or from a phase's.
    HWY_INLINE void takeCoefficients (D d, Section& s, const CompressorLanes::Row& b0, const CompressorLanes::Row& b1,
                                      const CompressorLanes::Row& b2, const CompressorLanes::Row& a1, const CompressorLanes::Row& a2,
                                      std::size_t i)
    {
        s.b0 = hn::Load (d, b0.data() + i);
        s.b1 = hn::Load (d, b1.data() + i);
        s.b2 = hn::Load (d, b2.data() + i);
        s.a1 = hn::Load (d, a1.data() + i);
        s.a2 = hn::Load (d, a2.data() + i);
    }

    Section loadSection (D d, const CompressorLanes::Row& b0, const CompressorLanes::Row& b1, const CompressorLanes::Row& b2,
                         const CompressorLanes::Row& a1, const CompressorLanes::Row& a2, const CompressorLanes::Row& s1,
                         const CompressorLanes::Row& s2, std::size_t i)
    {
        Section s;
        takeCoefficients (d, s, b0, b1, b2, a1, a2, i);
        s.s1 = hn::Load (d, s1.data() + i);
        s.s2 = hn::Load (d, s2.data() + i);
        return s;
    }


    // A product rounded on its own, as the scalar filter rounds it: a low corner's state is a
    // small difference of large terms, where a fused multiply-add would move it visibly, and the
    // states must agree with the phase-by-phase path to the last bit across the hand-over.
    HWY_INLINE V product (V a, V b)
    {
        V p = hn::Mul (a, b);
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128
        asm ("" : "+x" (p.raw));
#endif
        return p;
    }

    // Transposed direct form II, then both states to zero together once both have vanished.
    HWY_INLINE V filter (D d, Section& f, V x)
    {
        const V y = hn::Add (product (f.b0, x), f.s1);
        const V s1 = hn::Add (hn::Sub (product (f.b1, x), product (f.a1, y)), f.s2);
        const V s2 = hn::Sub (product (f.b2, x), product (f.a2, y));
        const V vanishing = hn::Set (d, kVanishingLevel);
        const M gone = hn::And (hn::Lt (hn::Abs (s1), vanishing), hn::Lt (hn::Abs (s2), vanishing));
        f.s1 = hn::IfThenZeroElse (gone, s1);
        f.s2 = hn::IfThenZeroElse (gone, s2);
        return y;
    }

    // The detector filter with the run's settings, or the phase's while they glide: the
    // high-pass always, the cut blend, the shelves where they shape.
    struct Detector
    {
        Section highPass, lowShelf, highShelf;
        V cut;
        bool anyCut;
        M shaped;
        bool anyShaped;
        M fromOutput, keyTimesGain;
    };

    HWY_INLINE V detectorSample (D d, Detector& f, V x)
    {
        x = SanitiseLanes (d, x);
        const V h = filter (d, f.highPass, FlushVanishingLanes (d, x));
        const V one = hn::Set (d, 1.0);
        // With no low cut anywhere the high-pass runs for its state alone, and the level need not
        // wait for it.
        const V y = ! f.anyCut ? x
                               : hn::IfThenElse (hn::Ge (f.cut, one), h,
                                                 hn::IfThenElse (hn::Gt (f.cut, hn::Zero (d)), hn::Add (x, product (f.cut, hn::Sub (h, x))), x));
        if (! f.anyShaped)
            return y;
        Section low = f.lowShelf;
        Section high = f.highShelf;
        const V shaped = filter (d, high, filter (d, low, y));
        f.lowShelf.s1 = hn::IfThenElse (f.shaped, low.s1, f.lowShelf.s1);
        f.lowShelf.s2 = hn::IfThenElse (f.shaped, low.s2, f.lowShelf.s2);
        f.highShelf.s1 = hn::IfThenElse (f.shaped, high.s1, f.highShelf.s1);
        f.highShelf.s2 = hn::IfThenElse (f.shaped, high.s2, f.highShelf.s2);
        return hn::IfThenElse (f.shaped, shaped, y);
    }

    // The cut blend and where the shelves shape, from the lanes' settings or from a phase's.
    HWY_INLINE void takeBlend (D d, Detector& f, const CompressorLanes::Row& cut, const CompressorLanes::Row& shaped, std::size_t i)
    {
        const V zero = hn::Zero (d);
        f.cut = hn::Load (d, cut.data() + i);
        f.anyCut = ! hn::AllFalse (d, hn::Gt (f.cut, zero));
        f.shaped = hn::Gt (hn::Load (d, shaped.data() + i), zero);
        f.anyShaped = ! hn::AllFalse (d, f.shaped);
    }

    // One phase's coefficients, cut blend and shaping while the filters glide. A shelf that is
    // not shaping holds no state, as the scalar filter clears it on turning flat.
    HWY_INLINE void takeFilters (D d, Detector& f, const LanePhases::FilterRows& r, std::size_t i)
    {
        takeCoefficients (d, f.highPass, r.highPassB0, r.highPassB1, r.highPassB2, r.highPassA1, r.highPassA2, i);
        takeCoefficients (d, f.lowShelf, r.lowShelfB0, r.lowShelfB1, r.lowShelfB2, r.lowShelfA1, r.lowShelfA2, i);
        takeCoefficients (d, f.highShelf, r.highShelfB0, r.highShelfB1, r.highShelfB2, r.highShelfA1, r.highShelfA2, i);
        takeBlend (d, f, r.cut, r.shaped, i);
        for (Section* s : { &f.lowShelf, &f.highShelf })
        {
            s->s1 = hn::IfThenElseZero (f.shaped, s->s1);
            s->s2 = hn::IfThenElseZero (f.shaped, s->s2);
        }
    }

    void storeSection (D d, const Section& f, CompressorLanes::Row& s1, CompressorLanes::Row& s2, std::size_t i)
    {
        hn::Store (f.s1, d, s1.data() + i);
        hn::Store (f.s2, d, s2.data() + i);
    }
} // namespace

void RunLanes (CompressorLanes& l, int count)
{
    const D d;
    const std::size_t step1 = hn::Lanes (d);
    // Whole vectors, and on one-lane vectors whole pairs.
    const std::size_t wanted = std::max<std::size_t> ((static_cast<std::size_t> (std::max (count, 0)) + step1 - 1) / step1, step1 == 1 ? 2 : 1);
    const std::size_t vectors = std::min (wanted, std::size_t { CompressorLanes::kCapacity } / step1);
    Settings s[kMaxVectors];
    State st[kMaxVectors];
    V input[kMaxVectors], detected[kMaxVectors], output[kMaxVectors], gain[kMaxVectors], applied[kMaxVectors];
    for (std::size_t v = 0; v < vectors; ++v)
    {
        const std::size_t i = v * step1;
        s[v] = loadSettings (d, l, i);
        st[v] = loadState (d, l, i);
        input[v] = hn::Load (d, l.input.data() + i);
        detected[v] = hn::Load (d, l.detected.data() + i);
    }
    runSample (d, vectors, s, st, input, detected, output, gain, applied);
    for (std::size_t v = 0; v < vectors; ++v)
    {
        const std::size_t i = v * step1;
        storeState (d, st[v], l, i);
        hn::Store (applied[v], d, l.appliedGr.data() + i);
        hn::Store (gain[v], d, l.gain.data() + i);
        hn::Store (output[v], d, l.output.data() + i);
    }
}

namespace
{
    // kGlides: the phases may carry their own settings or filters. Held settings, the usual case,
    // take a version of the loops with nothing of that in them.
    template <bool kGlides>
    void SteadyPhases (CompressorLanes& l, LanePhases& phases, const ReductionTable::View* tables, int count)
    {
        const D d;
        const std::size_t step1 = hn::Lanes (d);
        constexpr std::size_t kLanes = CompressorLanes::kCapacity;
        const std::size_t vectors = (kLanes + step1 - 1) / step1;
        const V zero = hn::Zero (d);
        const V one = hn::Set (d, 1.0);

        Settings s[kMaxVectors];
        State st[kMaxVectors];
        Detector f[kMaxVectors];
        TableLanes t[kMaxVectors];
        const bool settingsGlide = kGlides && phases.settingsGlide;
        const bool filtersGlide = kGlides && phases.filtersGlide;
        // A gliding curve, link and colouring depth, as the phase has them.
        const auto takeCurve = [&] (std::size_t p) {
            for (std::size_t v = 0; v < vectors; ++v)
            {
                s[v].c = loadCurve (d, phases.curves[p], v * step1);
                s[v].quietMagnitude = hn::Load (d, phases.curves[p].quietMagnitude.data() + v * step1);
            }
        };
        const auto takeLinkAndWear = [&] (std::size_t p) {
            for (std::size_t v = 0; v < vectors; ++v)
            {
                s[v].link = hn::Load (d, phases.curves[p].link.data() + v * step1);
                s[v].wearDepth = hn::Load (d, phases.curves[p].wearDepth.data() + v * step1);
            }
        };
        V output[kMaxVectors], gain[kMaxVectors], applied[kMaxVectors];
        for (std::size_t v = 0; v < vectors; ++v)
        {
            const std::size_t i = v * step1;
            s[v] = loadSettings (d, l, i);
            st[v] = loadState (d, l, i);
            f[v].highPass = loadSection (d, l.highPassB0, l.highPassB1, l.highPassB2, l.highPassA1, l.highPassA2, l.highPassS1, l.highPassS2, i);
            f[v].lowShelf = loadSection (d, l.lowShelfB0, l.lowShelfB1, l.lowShelfB2, l.lowShelfA1, l.lowShelfA2, l.lowShelfS1, l.lowShelfS2, i);
            f[v].highShelf = loadSection (d, l.highShelfB0, l.highShelfB1, l.highShelfB2, l.highShelfA1, l.highShelfA2, l.highShelfS1,
                                          l.highShelfS2, i);
            takeBlend (d, f[v], l.cut, l.shaped, i);
            f[v].fromOutput = hn::Gt (hn::Load (d, l.fromOutput.data() + i), zero);
            f[v].keyTimesGain = hn::Gt (hn::Load (d, l.keyTimesGain.data() + i), zero);
            output[v] = hn::Load (d, l.output.data() + i);
            gain[v] = hn::Load (d, l.gain.data() + i);
            if (tables != nullptr)
                t[v] = loadTables (d, *tables, i);
        }

        constexpr std::size_t kBatch = 8;
        const auto phaseCount = static_cast<std::size_t> (count);
        const auto storePhase = [&] (std::size_t p) {
            for (std::size_t v = 0; v < vectors; ++v)
            {
                hn::Store (output[v], d, phases.output[p].data() + v * step1);
                hn::Store (gain[v], d, phases.gain[p].data() + v * step1);
            }
        };
        bool feedForward = true;
        for (std::size_t v = 0; v < vectors; ++v)
            feedForward = feedForward && hn::AllFalse (d, hn::Or (s[v].classic, hn::Or (f[v].fromOutput, f[v].keyTimesGain)));

        if (feedForward)
        {
            // No lane hears its own output, so the phases' levels and curves are independent of one
            // another: a batch of them is worked out before the smoothers, which alone carry a sample
            // to the next, and the processor overlaps them instead of waiting on each in turn.
            for (std::size_t first = 0; first < phaseCount; first += kBatch)
            {
                const std::size_t batch = std::min (kBatch, phaseCount - first);
                V reduction[kBatch][kMaxVectors];
                for (std::size_t p = 0; p < batch; ++p)
                    for (std::size_t v = 0; v < vectors; ++v)
                    {
                        if (filtersGlide)
                            takeFilters (d, f[v], phases.filters[first + p], v * step1);
                        reduction[p][v] = detectorSample (d, f[v], hn::Load (d, phases.key[first + p].data() + v * step1));
                    }
                for (std::size_t p = 0; p < batch; ++p)
                {
                    if (settingsGlide)
                        takeCurve (first + p);
                    for (std::size_t v = 0; v < vectors; ++v)
                        reduction[p][v] = staticReduction (d, s[v], st[v], reduction[p][v], tables != nullptr ? t + v : nullptr);
                }

                for (std::size_t p = 0; p < batch; ++p)
                {
                    if (settingsGlide)
                        takeLinkAndWear (first + p);
                    V input[kMaxVectors];
                    V smoothed[kMaxVectors];
                    for (std::size_t v = 0; v < vectors; ++v)
                    {
                        input[v] = hn::Load (d, phases.input[first + p].data() + v * step1);
                        smoothed[v] = smooth (d, s[v], st[v], reduction[p][v]);
                    }
                    linkAndGain (d, vectors, s, st, smoothed, input, output, gain, applied);
                    storePhase (first + p);
                }
            }
        }
        else for (std::size_t p = 0; p < phaseCount; ++p)
        {
            if (settingsGlide)
            {
                takeCurve (p);
                takeLinkAndWear (p);
            }
            V input[kMaxVectors];
            V detected[kMaxVectors];
            for (std::size_t v = 0; v < vectors; ++v)
            {
                const std::size_t i = v * step1;
                input[v] = hn::Load (d, phases.input[p].data() + i);
                const V key = hn::Mul (hn::Load (d, phases.key[p].data() + i), hn::IfThenElse (f[v].keyTimesGain, gain[v], one));
                if (filtersGlide)
                    takeFilters (d, f[v], phases.filters[p], i);
                detected[v] = detectorSample (d, f[v], hn::IfThenElse (f[v].fromOutput, output[v], key));
            }
            runSample (d, vectors, s, st, input, detected, output, gain, applied, tables != nullptr ? t : nullptr);
            storePhase (p);
        }

        for (std::size_t v = 0; v < vectors; ++v)
        {
            const std::size_t i = v * step1;
            storeState (d, st[v], l, i);
            storeSection (d, f[v].highPass, l.highPassS1, l.highPassS2, i);
            storeSection (d, f[v].lowShelf, l.lowShelfS1, l.lowShelfS2, i);
            storeSection (d, f[v].highShelf, l.highShelfS1, l.highShelfS2, i);
            hn::Store (applied[v], d, l.appliedGr.data() + i);
            hn::Store (gain[v], d, l.gain.data() + i);
            hn::Store (output[v], d, l.output.data() + i);
        }
    }

} // namespace

void RunSteady (CompressorLanes& l, LanePhases& phases, const ReductionTable::View* tables, int count)
{
    if (phases.settingsGlide || phases.filtersGlide)
        SteadyPhases<true> (l, phases, tables, count);
    else
        SteadyPhases<false> (l, phases, tables, count);
}

} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orlo
{
HWY_EXPORT (RunLanes);
HWY_EXPORT (RunSteady);

namespace
{
    using Kernel = void (*) (CompressorLanes&, int);
    using SteadyKernel = void (*) (CompressorLanes&, LanePhases&, const ReductionTable::View*, int);

    // Chosen once, so running the lanes costs no dispatch per sample.
    Kernel chooseKernel() noexcept { return HWY_DISPATCH_TABLE (RunLanes)[targets::best()]; }
    SteadyKernel chooseSteadyKernel() noexcept { return HWY_DISPATCH_TABLE (RunSteady)[targets::best()]; }

    Kernel kernel = chooseKernel();
    SteadyKernel steadyKernel = chooseSteadyKernel();
} // namespace

std::uint64_t LaneSettingsStamp::fresh() noexcept
{
    // Lock-free and uncontended in practice: taken only when settings move.
    static std::atomic<std::uint64_t> last { 0 };
    return last.fetch_add (1, std::memory_order_relaxed) + 1;
}

void CompressorLanes::run (int count) noexcept
{
    kernel (*this, count);
}

void CompressorLanes::runSteady (LanePhases& phases, const ReductionTable::View* tables, int count) noexcept
{
    steadyKernel (*this, phases, tables, count);
}

std::vector<std::int64_t> CompressorLanes::availableTargets()
{
    return targets::available();
}

void CompressorLanes::useTarget (std::int64_t target)
{
    kernel = targets::chooseFor (target, chooseKernel);
    steadyKernel = targets::chooseFor (target, chooseSteadyKernel);
}

} // namespace orlo
#endif
