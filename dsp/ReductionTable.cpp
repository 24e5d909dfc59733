/*
 * Builds and reads tables of polynomial pieces that give the gain reduction for a detector
 * magnitude, in up to four slots the lanes share. grow matches each wanted lane's settings to a
 * slot, calls restart for a key not yet held to place the breaks and size the rows, then calls
 * buildNext row by row within a budget of fits. view gathers each lane's offsets and breaks, and
 * reductionAt picks a row straight from a magnitude's bits. Rows not yet built stay NaN from
 * restart's fill, so a lane can read a table that is still growing. Row 0 of storage is a shared
 * NaN row, read by lanes without a usable slot.
 */
#include "dsp/ReductionTable.h"

#include "dsp/CompressorLanes.h"
#include "dsp/StaticCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orlo
{

namespace
{
    constexpr double kMaxReductionDb = curve::kMaxReductionDb;
    constexpr int kMantissaBits = 52;
    // 46: shifting a double's bits right by this keeps the sign, the exponent and the top 6
    // mantissa bits, which splits each octave into 64 segments.
    constexpr int kShift = kMantissaBits - ReductionTable::kSegmentBits;
    constexpr int kSegmentsPerOctave = 1 << ReductionTable::kSegmentBits;
    // Marks rows with no fit. NaN carries through horner, so the kernel sees the reduction as
    // unknown.
    constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();

    // For positive magnitudes the segment number rises with the magnitude. Consecutive numbers are
    // adjacent segments even across octaves, because the mantissa bits carry into the exponent.
    std::int64_t segmentOf (double magnitude) noexcept
    {
        std::int64_t bits = 0;
        std::memcpy (&bits, &magnitude, sizeof bits);
        return bits >> kShift;
    }

    // Gives the smallest magnitude in the segment, since every bit below the segment's is zero.
    double magnitudeOf (std::int64_t segment) noexcept
    {
        const std::int64_t bits = segment << kShift;
        double m = 0.0;
        std::memcpy (&m, &bits, sizeof m);
        return m;
    }

    // The reduction whose input level x has output level x - GR(x) = y, found to the last bit:
    // Newton's steps kept inside a shrinking bracket. The output level rises with slope at
    // least 0.05, so the root is unique.
    double invertedExactly (const curve::StaticCurve& c, double y) noexcept
    {
        // With no positive reduction at y itself, x = y is the root, so the answer is 0.
        const double start = c.reduction (y);
        if (start <= 0.0)
            return 0.0;
        // While reductions stay within [0, 36], the root lies in [y, y + 36]. If the limit is
        // already reached at the top of that range, x = y + 36 solves it.
        if (c.reduction (y + kMaxReductionDb) >= kMaxReductionDb)
            return kMaxReductionDb;
        double lo = y, hi = y + kMaxReductionDb;
        // Newton's first guess takes the reduction at y as the reduction at the root.
        double x = y + start;
        for (int i = 0; i < 200; ++i)
        {
            const curve::CurvePoint p = c.evaluate (x);
            const double f = x - p.reductionDb - y;
            if (f == 0.0)
                break;
            (f < 0.0 ? lo : hi) = x;
            // f's derivative is 1 - slope. A step that would leave the open bracket is replaced by
            // a bisection.
            double next = x - f / (1.0 - p.slope);
            if (! (next > lo && next < hi))
                next = 0.5 * (lo + hi);
            // Stops once the step no longer moves x or lands on a bracket end, which means no
            // double between the ends is left to try.
            if (next == x || next == lo || next == hi)
                break;
            x = next;
        }
        // The clamp keeps the result in [0, 36] even when the loop ran out on a bracket end.
        return std::clamp (x - y, 0.0, kMaxReductionDb);
    }

    // The input level above `from` at which the reduction reaches its limit, if it does below
    // `ceiling`.
    double limitLevel (const curve::StaticCurve& c, double from, double ceiling) noexcept
    {
        // The bracket grows above `from` as 1, 2, 4, 8 ... dB until the limit is reached. Passing
        // `ceiling` first means the limit lies beyond the table.
        double lo = from, hi = from + 1.0;
        while (c.reduction (hi) < kMaxReductionDb)
        {
            if (hi > ceiling)
                return kInfinity;
            hi = from + 2.0 * (hi - from);
        }
        // Bisects down to adjacent doubles. hi always holds a level where the limit is reached, so
        // it is returned.
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            if (mid == lo || mid == hi)
                break;
            (c.reduction (mid) >= kMaxReductionDb ? hi : lo) = mid;
        }
        return hi;
    }

    double decibels (double magnitude) noexcept { return 20.0 * std::log10 (magnitude); }
    double magnitudeAt (double db) noexcept { return std::pow (10.0, db / 20.0); }

    // A segment's polynomial variable u against the magnitude, both ways.
    struct SegmentScale
    {
        int exponent;
        double offset; // 1 + (the segment's mantissa bits) / 64 + 1 / 128: the middle of the segment

        // Example: magnitude 1.5 has exponent 0 and segment mantissa bits 32, so offset = 1 +
        // 32/64 + 1/128 = 1.5078125 and u(1.5) = -1/128.
        explicit SegmentScale (std::int64_t segment) noexcept
            : exponent (static_cast<int> (segment >> ReductionTable::kSegmentBits) - 1023),
              offset (1.0 + static_cast<double> (segment & (kSegmentsPerOctave - 1)) / kSegmentsPerOctave + 1.0 / (2 * kSegmentsPerOctave))
        {
        }

        // ldexp scales by 2^exponent exactly, so u runs over [-1/128, 1/128) across the segment,
        // the same u that reductionAt takes from the bits.
        double u (double magnitude) const noexcept { return std::ldexp (magnitude, -exponent) - offset; }
        double magnitude (double u) const noexcept { return std::ldexp (offset + u, exponent); }
    };

    // Evaluates c0 + c1 u + ... + c7 u^7 from the top coefficient down. An unknown row's NaN in c0
    // makes the result NaN.
    double horner (const ReductionTable::Row& r, double u) noexcept
    {
        double p = r.c[ReductionTable::kCoefficients - 1];
        for (int i = ReductionTable::kCoefficients - 2; i >= 0; --i)
            p = p * u + r.c[static_cast<std::size_t> (i)];
        return p;
    }

    // Chebyshev nodes and the cosines that turn values there into coefficients, for each number of
    // terms a piece may be fitted with, worked out once rather than on the audio thread.
    struct ChebyshevTables
    {
        static constexpr int kMax = ReductionTable::kCoefficients;
        // [n][k]: cos(pi (k + 1/2) / n), and [n][j][k]: cos(pi j (k + 1/2) / n).
        long double node[kMax + 1][kMax] {};
        long double basis[kMax + 1][kMax][kMax] {};

        // Entries with j or k at or above n stay zero and are never read.
        ChebyshevTables()
        {
            const long double pi = 3.14159265358979323846264338327950288L;
            for (int n = 1; n <= kMax; ++n)
                for (int k = 0; k < n; ++k)
                {
                    node[n][k] = std::cos (pi * (k + 0.5L) / n);
                    for (int j = 0; j < n; ++j)
                        basis[n][j][k] = std::cos (pi * j * (k + 0.5L) / n);
                }
        }
    };

    // Built during static initialisation, so fitted only reads these tables.
    const ChebyshevTables chebyshev;

    // The polynomial of the given degree through the function's values at the Chebyshev nodes of
    // [lo, hi], in powers of u.
    template <typename Function>
    ReductionTable::Row fitted (const Function& f, double lo, double hi, int degree)
    {
        constexpr int kMax = ReductionTable::kCoefficients;
        // n nodes fix a polynomial of degree n - 1 that passes through the function's values
        // there.
        const int n = degree + 1;
        const long double mid = 0.5L * (static_cast<long double> (lo) + hi);
        const long double half = 0.5L * (static_cast<long double> (hi) - lo);

        // Chebyshev coefficients from the values at the nodes.
        long double values[kMax] {};
        for (int k = 0; k < n; ++k)
            values[k] = f (static_cast<double> (mid + half * chebyshev.node[n][k]));
        long double cheb[kMax] {};
        for (int j = 0; j < n; ++j)
        {
            long double s = 0.0L;
            for (int k = 0; k < n; ++k)
                s += values[k] * chebyshev.basis[n][j][k];
            // Discrete Chebyshev transform: c_j = (2/n) times the sum of f_k T_j(node_k). c_0 is
            // then halved so that the sum of c_j T_j interpolates the values.
            cheb[j] = s * 2.0L / n;
        }
        cheb[0] *= 0.5L;

        // Into powers of t = (u - mid) / half, through T(j+1) = 2t T(j) - T(j-1).
        long double power[kMax] {};
        // Coefficient arrays, in powers of t, of T(j-1) and T(j).
        long double previous[kMax] {}, current[kMax] {};
        previous[0] = 1.0L; // T0
        current[1] = 1.0L;  // T1
        power[0] += cheb[0];
        if (n > 1)
            power[1] += cheb[1];
        for (int j = 2; j < n; ++j)
        {
            long double next[kMax] {};
            for (int i = 0; i < kMax; ++i)
                next[i] = (i > 0 ? 2.0L * current[i - 1] : 0.0L) - previous[i];
            for (int i = 0; i < kMax; ++i)
            {
                previous[i] = current[i];
                current[i] = next[i];
                power[i] += cheb[j] * next[i];
            }
        }

        // And into powers of u: (u - mid)^i = sum over l of C(i, l) u^l (-mid)^(i - l).
        long double sum[kMax] {};
        long double scale = 1.0L;
        // scale is half^-i, from t^i = (u - mid)^i / half^i.
        for (int i = 0; i < n; ++i, scale /= half)
        {
            long double binomial = 1.0L;
            long double shift = 1.0L;
            for (int l = i; l >= 0; --l)
            {
                sum[l] += power[i] * scale * binomial * shift;
                // Moves from C(i, l) to C(i, l - 1) as l walks down. For i = 2 this gives 1, 2, 1.
                binomial = binomial * l / (i - l + 1);
                shift *= -mid;
            }
        }
        ReductionTable::Row row {};
        for (int l = 0; l < kMax; ++l)
            row.c[static_cast<std::size_t> (l)] = static_cast<double> (sum[l]);
        return row;
    }

    // A row that reads the same value at every u.
    ReductionTable::Row constantRow (double value) noexcept
    {
        ReductionTable::Row r {};
        r.c[0] = value;
        return r;
    }
} // namespace

// Row 0 and every slot's rows start out unknown.
ReductionTable::ReductionTable() : storage (1 + static_cast<std::size_t> (kLanes * kMaxRows), constantRow (kUnknown)) {}

void ReductionTable::clear() noexcept
{
    // Storage stays as it is. With no slot in use, every lane's view points at row 0.
    slots = {};
}

curve::StaticCurve ReductionTable::curveOf (const Key& k) noexcept
{
    return curve::StaticCurve::fromResolved ({ k.slope, k.curve, k.curveSlope, 0.0 }, k.gate, k.threshold, k.knee);
}

ReductionTable::Key ReductionTable::keyOf (const CompressorLanes& lanes, int lane) noexcept
{
    const auto i = static_cast<std::size_t> (lane);
    // A lane counts as Classic, and its table is inverted, where its classic setting is positive.
    return { lanes.gate[i], lanes.threshold[i], lanes.knee[i], lanes.slope[i], lanes.curve[i], lanes.curveSlope[i], lanes.classic[i] > 0.0 };
}

bool ReductionTable::wanted (const CompressorLanes& lanes, int lane) noexcept
{
    const auto i = static_cast<std::size_t> (lane);
    // Lanes whose gate is not positive get no table.
    return lanes.gate[i] > 0.0;
}

int ReductionTable::slotFor (const Key& k) const noexcept
{
    // Keys in used slots are distinct, because restart runs only for a key slotFor did not find.
    for (int s = 0; s < kLanes; ++s)
        if (slots[static_cast<std::size_t> (s)].used && slots[static_cast<std::size_t> (s)].key == k)
            return s;
    return -1;
}

ReductionTable::Row* ReductionTable::rowsOf (int slot) noexcept
{
    // Skips the shared row 0; slot s owns the kMaxRows rows from there.
    return storage.data() + 1 + slot * kMaxRows;
}

void ReductionTable::restart (int slot, const Key& k) noexcept
{
    Slot& s = slots[static_cast<std::size_t> (slot)];
    s = {};
    s.used = true;
    s.key = k;
    const curve::StaticCurve c = curveOf (k);
    const double top = std::ldexp (1.0, kTopOctave);

    // The corners of the reduction against the detector's level: the knee's lower edge (the
    // threshold of a hard knee), its upper edge, and the level where the limit is reached. A
    // Classic detector hears each of them reduced.
    const double edge = k.threshold - (k.knee > 0.0 ? 0.5 * k.knee : 0.0);
    // A Classic detector hears the output, which at the limit is the input less 36 dB. Input
    // levels up to the top plus 36 dB can therefore matter, and each break found as an input level
    // is lowered by the reduction there.
    const double heardAbove = k.inverted ? kMaxReductionDb : 0.0;
    std::array<double, kBreaks> breaks { magnitudeAt (edge), kInfinity, kInfinity };
    if (k.knee > 0.0)
    {
        const double upper = k.threshold + 0.5 * k.knee;
        const double reduction = c.reduction (upper);
        // An upper knee edge already at the limit adds no break.
        if (reduction < kMaxReductionDb)
            breaks[1] = magnitudeAt (upper - (k.inverted ? reduction : 0.0));
    }
    breaks[2] = magnitudeAt (limitLevel (c, edge, decibels (top) + heardAbove) - heardAbove);
    // Breaks at or above the top, and NaN ones, become infinite because they lie past the
    // tabulated rows.
    for (double& b : breaks)
        if (! (b < top))
            b = kInfinity;
    // Taken before sorting, since the limit row and buildNext need to know which break is the
    // limit.
    s.limitMagnitude = breaks[2];
    std::sort (breaks.begin(), breaks.end());

    const std::int64_t firstSegment = segmentOf (breaks[0]);
    const std::int64_t segments = segmentOf (top) - firstSegment;
    const auto finiteBreaks = std::count_if (breaks.begin(), breaks.end(), [] (double b) { return std::isfinite (b); });
    // Row 0 covers magnitudes below the first segment. Then come one row per segment up to the
    // top, one more per finite break (a break splits a segment into two pieces), and the limit
    // row. Example: edge -20 dB, hard knee, limit out of range: 0.1 = 1.6 · 2^-4 puts the first
    // segment at 38 of octave -4, so segments = 8 · 64 - 38 = 474 and rows = 1 + 474 + 1 + 1 =
    // 477.
    const std::int64_t rows = 1 + segments + finiteBreaks + 1;
    // The detector takes magnitudes up to 1e-10 as silence, whatever the curve.
    if (! (breaks[0] > 1.0e-10) || rows > kMaxRows)
        return;

    // A failed check leaves the slot used but not usable. Its key still holds the slot, and its
    // lanes read the unknown row.
    s.usable = true;
    s.breaks = breaks;
    s.firstSegment = firstSegment;
    // The last row's index, where magnitudes at or above the top land.
    s.limit = rows - 1;
    s.segment = firstSegment;
    Row* r = rowsOf (slot);
    // Rows not yet built read as unknown, so lanes can use the table while it grows.
    std::fill (r, r + rows, constantRow (kUnknown));
}

bool ReductionTable::buildNext (int slot) noexcept
{
    Slot& s = slots[static_cast<std::size_t> (slot)];
    Row* rows = rowsOf (slot);
    // Rows are built in index order: row 0 first, then the pieces segment by segment, then the
    // limit row.
    const int index = s.next++;
    const bool limitInside = std::isfinite (s.limitMagnitude);

    if (index == 0)
    {
        rows[0] = constantRow (0.0);
        return false;
    }
    if (index == s.limit)
    {
        // Above the top, the reduction is 36 dB only if the limit was reached inside the table;
        // otherwise it is unknown.
        rows[index] = constantRow (limitInside ? kMaxReductionDb : kUnknown);
        return false;
    }

    // The piece this row holds: segment s.segment cut at the breaks inside it.
    const double start = magnitudeOf (s.segment);
    const double end = magnitudeOf (s.segment + 1);
    double cuts[kBreaks + 2] { start };
    int count = 1;
    // A break at a segment's start cuts there too and leaves an empty first piece. restart's row
    // count includes that piece, so the row indices stay aligned with reductionAt's.
    for (double b : s.breaks)
        if (b >= start && b < end)
            cuts[count++] = b;
    cuts[count] = end;
    const double lo = cuts[s.piece];
    const double hi = cuts[s.piece + 1];
    const SegmentScale scale (s.segment);
    // Walks the segment's count pieces before moving on to the next segment.
    if (++s.piece == count)
    {
        s.piece = 0;
        ++s.segment;
    }

    // Below the lower edge the curve reduces nothing.
    if (hi <= s.breaks[0])
    {
        rows[index] = constantRow (0.0);
        return false;
    }
    // From the limit magnitude on, the reduction is held at 36 dB.
    if (lo >= s.limitMagnitude)
    {
        rows[index] = constantRow (kMaxReductionDb);
        return false;
    }
    if (! (hi > lo))
        return false; // never read: no magnitude lies strictly inside

    const curve::StaticCurve c = curveOf (s.key);
    // Classic rows use the exact inverse search at the level the detector hears; Modern rows use
    // the curve itself.
    const auto reductionAtU = [&] (double u) {
        const double level = decibels (scale.magnitude (u));
        return s.key.inverted ? invertedExactly (c, level) : c.reduction (level);
    };
    const double uLo = scale.u (lo);
    const double uHi = scale.u (hi);

    // Checked between the nodes of every degree tried, and at both ends.
    constexpr int kChecks = 12;
    double checkU[kChecks], checkValue[kChecks];
    for (int i = 0; i < kChecks; ++i)
    {
        // 12 evenly spaced points from uLo to uHi, both ends included.
        checkU[i] = uLo + (uHi - uLo) * i / (kChecks - 1);
        checkValue[i] = reductionAtU (checkU[i]);
    }
    // Narrow pieces beside a break may fit better with fewer terms.
    for (const int degree : { kCoefficients - 1, 5, 3, 1 })
    {
        // Degrees 7, 5, 3 and 1 are tried in turn, and the first whose every check lies within
        // kTolerance is kept.
        const Row candidate = fitted (reductionAtU, uLo, uHi, degree);
        bool good = true;
        for (int i = 0; i < kChecks && good; ++i)
            good = std::abs (horner (candidate, checkU[i]) - checkValue[i]) <= kTolerance;
        if (good)
        {
            rows[index] = candidate;
            return true;
        }
    }
    // When no degree passes, the row stays unknown, yet the fitting still counts against the
    // budget.
    return true;
}

void ReductionTable::grow (const CompressorLanes& lanes, int budget) noexcept
{
    // Marks slots claimed by lanes already seen in this call, so two new curves never take the
    // same slot.
    std::array<bool, kLanes> needed {};
    for (int lane = 0; lane < kLanes; ++lane)
    {
        if (! wanted (lanes, lane))
            continue;
        const Key k = keyOf (lanes, lane);
        int slot = slotFor (k);
        if (slot < 0)
        {
            // A slot no lane's curve still uses.
            for (int s = 0; s < kLanes && slot < 0; ++s)
            {
                // A slot is free unless claimed in this call or holding another wanted lane's key.
                // With four slots and at most three other lanes, one is always free; taking it
                // discards its old table.
                bool inUse = needed[static_cast<std::size_t> (s)];
                for (int other = 0; other < kLanes && ! inUse; ++other)
                    inUse = other != lane && wanted (lanes, other) && slots[static_cast<std::size_t> (s)].used
                            && slots[static_cast<std::size_t> (s)].key == keyOf (lanes, other);
                if (! inUse)
                    slot = s;
            }
            restart (slot, k);
        }
        needed[static_cast<std::size_t> (slot)] = true;
    }

    // Slots are built in order, so an early slot can use up the budget while later ones wait for
    // later calls.
    for (int slot = 0; slot < kLanes && budget > 0; ++slot)
    {
        Slot& s = slots[static_cast<std::size_t> (slot)];
        if (! needed[static_cast<std::size_t> (slot)] || ! s.usable)
            continue;
        // Rows that need no fitting are free.
        while (budget > 0 && s.next <= s.limit)
            if (buildNext (slot))
                --budget;
    }
}

ReductionTable::View ReductionTable::view (const CompressorLanes& lanes) const noexcept
{
    View v;
    // Every offset counts from the start of storage, so offset 0 is the shared unknown row.
    v.rows = storage.data();
    for (int lane = 0; lane < kLanes; ++lane)
    {
        const auto i = static_cast<std::size_t> (lane);
        const int slot = wanted (lanes, lane) ? slotFor (keyOf (lanes, lane)) : -1;
        if (slot < 0 || ! slots[static_cast<std::size_t> (slot)].usable)
        {
            // With first, limit and offset at 0 and the breaks infinite, every index clamps to row
            // 0.
            v.first[i] = 0;
            v.limit[i] = 0;
            v.offset[i] = 0;
            for (auto& b : v.breaks)
                b[i] = kInfinity;
            continue;
        }
        const Slot& s = slots[static_cast<std::size_t> (slot)];
        // One below the first segment, so that segment lands on row 1 and lower magnitudes clamp
        // to row 0.
        v.first[i] = s.firstSegment - 1;
        v.limit[i] = s.limit;
        v.offset[i] = 1 + slot * kMaxRows;
        for (std::size_t b = 0; b < kBreaks; ++b)
            v.breaks[b][i] = s.breaks[b];
    }
    return v;
}

bool ReductionTable::complete (const CompressorLanes& lanes, int lane) const noexcept
{
    if (! wanted (lanes, lane))
        return true;
    const int slot = slotFor (keyOf (lanes, lane));
    // Complete once every row up to the limit is built, whether or not each fit succeeded.
    return slot >= 0 && slots[static_cast<std::size_t> (slot)].usable && slots[static_cast<std::size_t> (slot)].next > slots[static_cast<std::size_t> (slot)].limit;
}

double ReductionTable::reductionAt (const View& v, int lane, double magnitude) noexcept
{
    const auto i = static_cast<std::size_t> (lane);
    // Each break strictly below the magnitude steps past the extra piece it added. A magnitude
    // equal to a break reads the piece that ends there.
    std::int64_t j = segmentOf (magnitude) - v.first[i];
    for (const auto& b : v.breaks)
        j += magnitude > b[i] ? 1 : 0;
    // Magnitudes below the first segment, zero among them, clamp to row 0; those at or above the
    // top clamp to the limit row.
    j = std::clamp<std::int64_t> (j, 0, v.limit[i]) + v.offset[i];
    std::int64_t bits = 0;
    std::memcpy (&bits, &magnitude, sizeof bits);
    // Keeps the mantissa bits below the segment's and sets the exponent to 2^0, giving m in [1, 1
    // + 1/64). For example 1.5 gives m = 1 and u = -1/128, as SegmentScale does.
    bits = (bits & ((std::int64_t { 1 } << kShift) - 1)) | (std::int64_t { 1023 } << kMantissaBits);
    double m = 0.0;
    std::memcpy (&m, &bits, sizeof m);
    return horner (v.rows[j], m - kCentre);
}

} // namespace orlo
