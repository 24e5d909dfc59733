#include "dsp/Oversampling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Compiled once per instruction set by Highway; the vector kernels are picked at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/Oversampling.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orlo::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The lane sums of four vectors, in that order, at out[0..3].
template <class D, class V>
HWY_INLINE void storeLaneSums (D d, V v0, V v1, V v2, V v3, double* HWY_RESTRICT out)
{
#if HWY_TARGET != HWY_SCALAR
    if constexpr (hn::MaxLanes (d) == 8)
    {
        const hn::Half<D> dh;
        const auto halves = [dh] (V v) { return hn::Add (hn::LowerHalf (dh, v), hn::UpperHalf (dh, v)); };
        storeLaneSums (dh, halves (v0), halves (v1), halves (v2), halves (v3), out);
        return;
    }
    if constexpr (hn::MaxLanes (d) == 4)
    {
        // Transposed as it is added up, rather than four full reductions.
        const auto s01 = hn::Add (hn::InterleaveLower (d, v0, v1), hn::InterleaveUpper (d, v0, v1));
        const auto s23 = hn::Add (hn::InterleaveLower (d, v2, v3), hn::InterleaveUpper (d, v2, v3));
        hn::StoreU (hn::Add (hn::ConcatLowerLower (d, s23, s01), hn::ConcatUpperUpper (d, s23, s01)), d, out);
        return;
    }
#endif
    out[0] = hn::GetLane (hn::SumOfLanes (d, v0));
    out[1] = hn::GetLane (hn::SumOfLanes (d, v1));
    out[2] = hn::GetLane (hn::SumOfLanes (d, v2));
    out[3] = hn::GetLane (hn::SumOfLanes (d, v3));
}

// Lane 0 takes x and every other lane its left neighbour's value: the newest values of a
// history, newest first, moved on by one host sample.
template <class D, class V>
HWY_INLINE V shiftIn (D d, V v, double x)
{
    alignas (64) static constexpr std::int64_t kFromLeft[8] = { 0, 0, 1, 2, 3, 4, 5, 6 };
    return hn::IfThenElse (hn::FirstN (d, 1), hn::Set (d, x), hn::TableLookupLanes (v, hn::SetTableIndices (d, kFromLeft)));
}

// The other way round: the last lane takes x and every other lane its right neighbour's value.
template <class D, class V>
HWY_INLINE V shiftInLast (D d, V v, double x)
{
    const hn::RebindToSigned<D> di;
    constexpr auto n = static_cast<std::int64_t> (hn::MaxLanes (d));
    const auto fromRight = hn::IndicesFromVec (d, hn::And (hn::Iota (di, 1), hn::Set (di, n - 1)));
    return hn::IfThenElse (hn::FirstN (d, static_cast<std::size_t> (n - 1)), hn::TableLookupLanes (v, fromRight), hn::Set (d, x));
}

// The newest inputs a and b into a MirroredHistory whose indices the caller holds: before the
// newest-first window, and where the oldest was, at the end of the oldest-first window.
template <int Ring>
HWY_INLINE void pushMirrored (MirroredHistory<Ring>& s, std::size_t& position, std::size_t& reversedStart, double a, double b)
{
    constexpr auto ring = static_cast<std::size_t> (Ring);
    position = (position + ring - 1) % ring;
    s.newestFirst1[position] = s.newestFirst1[position + ring] = a;
    s.newestFirst2[position] = s.newestFirst2[position + ring] = b;
    s.oldestFirst1[reversedStart] = s.oldestFirst1[reversedStart + ring] = a;
    s.oldestFirst2[reversedStart] = s.oldestFirst2[reversedStart + ring] = b;
    reversedStart = (reversedStart + 1) % ring;
}

// Per host sample the newest and the oldest-first history are read at the same offsets, so
// newest[k] + oldest[k] pairs the taps k and 63 - k. The first lanes' worth of the newest
// values, just stored one by one, is kept in a register as well and moved on there: a vector
// load over those stores would wait until they had retired.
void upsampleStereo (StereoUpsampler4::History& s, const double* HWY_RESTRICT x1, const double* HWY_RESTRICT x2, int count,
                     const double* HWY_RESTRICT c, double centre, double* HWY_RESTRICT out1, double* HWY_RESTRICT out2)
{
    const hn::CappedTag<double, 8> d;
    using V = hn::Vec<decltype (d)>;
    constexpr std::size_t n = hn::MaxLanes (d);
    constexpr std::size_t half = 32;
    constexpr std::size_t groups = half / n;

    V middle[groups], mean[groups], halfDifference[groups];
    for (std::size_t g = 0; g < groups; ++g)
    {
        middle[g] = hn::Load (d, c + g * n);
        mean[g] = hn::Load (d, c + half + g * n);
        halfDifference[g] = hn::Load (d, c + 2 * half + g * n);
    }

    auto position = static_cast<std::size_t> (s.position);
    auto reversedStart = static_cast<std::size_t> (s.reversedStart);
    int zeroRun = s.zeroRun;
    auto recent1 = hn::LoadU (d, s.newestFirst1.data() + position);
    auto recent2 = hn::LoadU (d, s.newestFirst2.data() + position);
    const auto first = hn::FirstN (d, 1);

    for (int i = 0; i < count; ++i)
    {
        const double a = x1[i], b = x2[i];
        if (a == 0.0 && b == 0.0)
        {
            if (zeroRun > kUpsamplerIdleAfter)
            {
                if (out1 != nullptr)
                    for (int p = 0; p < 4; ++p)
                        out1[4 * i + p] = out2[4 * i + p] = 0.0;
                continue;
            }
            ++zeroRun;
        }
        else
        {
            zeroRun = 0;
        }

        pushMirrored (s, position, reversedStart, a, b);
        recent1 = shiftIn (d, recent1, a);
        recent2 = shiftIn (d, recent2, b);
        if (out1 == nullptr)
            continue;

        double* HWY_RESTRICT o1 = out1 + 4 * i;
        double* HWY_RESTRICT o2 = out2 + 4 * i;
        const double* h1 = s.newestFirst1.data() + position;
        const double* h2 = s.newestFirst2.data() + position;
        const double* r1 = s.oldestFirst1.data() + reversedStart;
        const double* r2 = s.oldestFirst2.data() + reversedStart;
        auto m1 = hn::Zero (d), e1 = hn::Zero (d), d1 = hn::Zero (d), m2 = hn::Zero (d), e2 = hn::Zero (d), d2 = hn::Zero (d);
        for (std::size_t g = 0; g < groups; ++g)
        {
            const auto a1 = g == 0 ? recent1 : hn::LoadU (d, h1 + g * n);
            const auto a2 = g == 0 ? recent2 : hn::LoadU (d, h2 + g * n);
            const auto b1 = hn::LoadU (d, r1 + g * n), b2 = hn::LoadU (d, r2 + g * n);
            const auto sum1 = hn::Add (a1, b1), sum2 = hn::Add (a2, b2);
            m1 = hn::MulAdd (middle[g], sum1, m1);
            m2 = hn::MulAdd (middle[g], sum2, m2);
            e1 = hn::MulAdd (mean[g], sum1, e1);
            e2 = hn::MulAdd (mean[g], sum2, e2);
            d1 = hn::MulAdd (halfDifference[g], hn::Sub (a1, b1), d1);
            d2 = hn::MulAdd (halfDifference[g], hn::Sub (a2, b2), d2);
        }
        storeLaneSums (d, hn::IfThenElseZero (first, hn::Set (d, centre * h1[half])), hn::Add (e1, d1), m1, hn::Sub (e1, d1), o1);
        storeLaneSums (d, hn::IfThenElseZero (first, hn::Set (d, centre * h2[half])), hn::Add (e2, d2), m2, hn::Sub (e2, d2), o2);
    }

    s.position = static_cast<int> (position);
    s.reversedStart = static_cast<int> (reversedStart);
    s.zeroRun = zeroRun;
}

// Per channel, from position the rings of y[3] and, a ring further, y[2], newest first; from
// reversedStart those of y[1] and y[2], oldest first. Tap 4 k + 1 meets y[3] k + 1 host
// samples ago and tap 255 - 4 k, equal to it, y[1] 64 - k host samples ago; tap 4 k + 2 and
// tap 254 - 4 k both meet y[2]. The newest lanes' worth of each ring is kept in registers, as
// in upsampleStereo.
void decimateStereo (StereoDecimator4::History& s, const double* HWY_RESTRICT y1, const double* HWY_RESTRICT y2, int count,
                     const double* HWY_RESTRICT c, double centreTap, StereoFrame* HWY_RESTRICT out)
{
    using History = StereoDecimator4::History;
    const hn::CappedTag<double, 8> d;
    using V = hn::Vec<decltype (d)>;
    constexpr std::size_t n = hn::MaxLanes (d);
    constexpr std::size_t half = 32;
    constexpr std::size_t groups = half / n;
    constexpr auto ring = static_cast<std::size_t> (History::kRing);
    constexpr std::size_t stride = 2 * ring;
    constexpr std::size_t reversed = 2 * stride;

    V near[groups], far[groups], middle[groups];
    for (std::size_t g = 0; g < groups; ++g)
    {
        near[g] = hn::Load (d, c + g * n);
        far[g] = hn::Load (d, c + half + g * n);
        middle[g] = hn::Load (d, c + 2 * half + g * n);
    }

    double* rings1 = s.rings1.data();
    double* rings2 = s.rings2.data();
    auto position = static_cast<std::size_t> (s.position);
    auto reversedStart = static_cast<std::size_t> (s.reversedStart);
    auto centreIndex = static_cast<std::size_t> (s.centreIndex);
    int zeroRun = s.zeroRun;
    auto third1 = hn::LoadU (d, rings1 + position), third2 = hn::LoadU (d, rings2 + position);
    auto second1 = hn::LoadU (d, rings1 + stride + position), second2 = hn::LoadU (d, rings2 + stride + position);
    auto first1 = hn::LoadU (d, rings1 + reversed + reversedStart + 2 * half - n);
    auto first2 = hn::LoadU (d, rings2 + reversed + reversedStart + 2 * half - n);
    const auto none = hn::Zero (d);

    for (int i = 0; i < count; ++i)
    {
        const double* HWY_RESTRICT v1 = y1 + 4 * i;
        const double* HWY_RESTRICT v2 = y2 + 4 * i;
        const bool silent = v1[0] == 0.0 && v1[1] == 0.0 && v1[2] == 0.0 && v1[3] == 0.0 && v2[0] == 0.0 && v2[1] == 0.0
                            && v2[2] == 0.0 && v2[3] == 0.0;
        if (silent)
        {
            if (zeroRun > kDecimatorIdleAfter)
            {
                if (out != nullptr)
                    out[i] = {};
                continue;
            }
            zeroRun += 4;
        }
        else
        {
            zeroRun = 0;
        }

        StereoFrame& delayed = s.centre[centreIndex];
        // Without outputs wanted only the history moves.
        if (out != nullptr)
        {
            // Of this host sample's values only y[0] counts now, through the centre tap 32 host
            // samples later; the sum runs over the rings before y[1..3] join them.
            const double* h1 = rings1 + position;
            const double* h2 = rings2 + position;
            const double* r1 = rings1 + reversed + reversedStart;
            const double* r2 = rings2 + reversed + reversedStart;
            auto a1 = hn::Zero (d), b1 = hn::Zero (d), a2 = hn::Zero (d), b2 = hn::Zero (d);
            for (std::size_t g = 0; g < groups; ++g)
            {
                const std::size_t k = g * n;
                const bool newest = g == 0, last = g + 1 == groups;
                a1 = hn::MulAdd (near[g], hn::Add (newest ? third1 : hn::LoadU (d, h1 + k), hn::LoadU (d, r1 + k)), a1);
                a2 = hn::MulAdd (near[g], hn::Add (newest ? third2 : hn::LoadU (d, h2 + k), hn::LoadU (d, r2 + k)), a2);
                b1 = hn::MulAdd (far[g], hn::Add (hn::LoadU (d, h1 + half + k), last ? first1 : hn::LoadU (d, r1 + half + k)), b1);
                b2 = hn::MulAdd (far[g], hn::Add (hn::LoadU (d, h2 + half + k), last ? first2 : hn::LoadU (d, r2 + half + k)), b2);
                a1 = hn::MulAdd (middle[g],
                                  hn::Add (newest ? second1 : hn::LoadU (d, h1 + stride + k), hn::LoadU (d, r1 + stride + k)), a1);
                a2 = hn::MulAdd (middle[g],
                                  hn::Add (newest ? second2 : hn::LoadU (d, h2 + stride + k), hn::LoadU (d, r2 + stride + k)), a2);
            }
            alignas (32) double sums[4];
            storeLaneSums (d, hn::Add (a1, b1), hn::Add (a2, b2), none, none, sums);
            out[i] = { sums[0] + centreTap * delayed.ch1, sums[1] + centreTap * delayed.ch2 };
        }
        delayed = { v1[0], v2[0] };
        centreIndex = (centreIndex + 1) % static_cast<std::size_t> (History::kCentreDelay);

        position = (position + ring - 1) % ring;
        rings1[position] = rings1[position + ring] = v1[3];
        rings1[stride + position] = rings1[stride + position + ring] = v1[2];
        rings2[position] = rings2[position + ring] = v2[3];
        rings2[stride + position] = rings2[stride + position + ring] = v2[2];
        // The newest value goes where the oldest was, at the end of the oldest-first window.
        const std::size_t j = reversed + reversedStart;
        rings1[j] = rings1[j + ring] = v1[1];
        rings1[stride + j] = rings1[stride + j + ring] = v1[2];
        rings2[j] = rings2[j + ring] = v2[1];
        rings2[stride + j] = rings2[stride + j + ring] = v2[2];
        reversedStart = (reversedStart + 1) % ring;

        third1 = shiftIn (d, third1, v1[3]);
        third2 = shiftIn (d, third2, v2[3]);
        second1 = shiftIn (d, second1, v1[2]);
        second2 = shiftIn (d, second2, v2[2]);
        first1 = shiftInLast (d, first1, v1[1]);
        first2 = shiftInLast (d, first2, v2[1]);
    }

    s.position = static_cast<int> (position);
    s.reversedStart = static_cast<int> (reversedStart);
    s.centreIndex = static_cast<int> (centreIndex);
    s.zeroRun = zeroRun;
}

// The same rings as upsampleStereo's, of the filter's whole reach: newest[k] + oldest[k] pairs
// the inputs k and 128 - k back, and the one at 64 meets the centre tap alone. With count 0
// taps, only the rings move.
void throughStereo (StereoThroughFilter::History& s, const double* HWY_RESTRICT x1, const double* HWY_RESTRICT x2, int count,
                    const double* HWY_RESTRICT c, double centre, StereoFrame* HWY_RESTRICT out)
{
    using History = StereoThroughFilter::History;
    const hn::CappedTag<double, 8> d;
    constexpr std::size_t n = hn::MaxLanes (d);
    constexpr std::size_t half = 64;
    constexpr std::size_t groups = half / n;
    const auto none = hn::Zero (d);

    auto position = static_cast<std::size_t> (s.position);
    auto reversedStart = static_cast<std::size_t> (s.reversedStart);
    int zeroRun = s.zeroRun;
    for (int i = 0; i < count; ++i)
    {
        const double a = x1[i], b = x2[i];
        if (a == 0.0 && b == 0.0)
        {
            // Once zeros fill every tap the output is exactly zero, and the rings hold nothing else.
            if (zeroRun > History::kRing)
            {
                if (out != nullptr)
                    out[i] = {};
                continue;
            }
            ++zeroRun;
        }
        else
        {
            zeroRun = 0;
        }

        pushMirrored (s, position, reversedStart, a, b);
        if (out == nullptr)
            continue;

        const double* h1 = s.newestFirst1.data() + position;
        const double* h2 = s.newestFirst2.data() + position;
        const double* r1 = s.oldestFirst1.data() + reversedStart;
        const double* r2 = s.oldestFirst2.data() + reversedStart;
        // Two sums a channel, so that each chain of multiply-adds is half as long.
        auto e1 = hn::Zero (d), o1 = hn::Zero (d), e2 = hn::Zero (d), o2 = hn::Zero (d);
        for (std::size_t g = 0; g < groups; g += 2)
        {
            const auto t0 = hn::Load (d, c + g * n), t1 = hn::Load (d, c + (g + 1) * n);
            e1 = hn::MulAdd (t0, hn::Add (hn::LoadU (d, h1 + g * n), hn::LoadU (d, r1 + g * n)), e1);
            e2 = hn::MulAdd (t0, hn::Add (hn::LoadU (d, h2 + g * n), hn::LoadU (d, r2 + g * n)), e2);
            o1 = hn::MulAdd (t1, hn::Add (hn::LoadU (d, h1 + (g + 1) * n), hn::LoadU (d, r1 + (g + 1) * n)), o1);
            o2 = hn::MulAdd (t1, hn::Add (hn::LoadU (d, h2 + (g + 1) * n), hn::LoadU (d, r2 + (g + 1) * n)), o2);
        }
        alignas (32) double sums[4];
        storeLaneSums (d, hn::Add (e1, o1), hn::Add (e2, o2), none, none, sums);
        out[i] = { sums[0] + centre * h1[half], sums[1] + centre * h2[half] };
    }

    s.position = static_cast<int> (position);
    s.reversedStart = static_cast<int> (reversedStart);
    s.zeroRun = zeroRun;
}

} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE


#include <cmath>

namespace orlo
{

HWY_EXPORT (upsampleStereo);
HWY_EXPORT (decimateStereo);
HWY_EXPORT (throughStereo);

namespace
{
    constexpr double kPi = 3.141592653589793238462643383279502884;
    constexpr double kKaiserBeta = 10.06;

    double besselI0 (double x) noexcept
    {
        const double quarterSquare = (x / 2.0) * (x / 2.0);
        double term = 1.0;
        double sum = 1.0;
        for (int i = 1; i < 200; ++i)
        {
            term *= quarterSquare / (static_cast<double> (i) * static_cast<double> (i));
            sum += term;
            if (term < 1.0e-18 * sum)
                break;
        }
        return sum;
    }

    double sinc (double t) noexcept
    {
        if (t == 0.0)
            return 1.0;
        return std::sin (kPi * t) / (kPi * t);
    }
} // namespace

OversamplerKernel::OversamplerKernel() noexcept : up {}, down {}, phases {}, upFolded {}, downFolded {}, through {}, throughFolded {}
{
    const double i0Beta = besselI0 (kKaiserBeta);
    for (int j = 0; j < kTaps; ++j)
    {
        const double n = static_cast<double> (j - 128);
        const double r = n / 128.0;
        const double window = besselI0 (kKaiserBeta * std::sqrt (std::fmax (0.0, 1.0 - r * r))) / i0Beta;
        up[static_cast<std::size_t> (j)] = window * 0.25 * sinc (n / 4.0);
    }

    std::array<double, 4> phaseSum {};
    for (int j = 0; j < kTaps; ++j)
        phaseSum[static_cast<std::size_t> (j % 4)] += up[static_cast<std::size_t> (j)];

    // Phase 0 is analytically the centre tap alone, and phases 1 and 3 mirror each other;
    // pinning the sums keeps the normalised kernel exactly symmetric.
    phaseSum[0] = 0.25;
    phaseSum[3] = phaseSum[1];

    for (int j = 0; j < kTaps; ++j)
    {
        auto& tap = up[static_cast<std::size_t> (j)];
        tap /= phaseSum[static_cast<std::size_t> (j % 4)];
        down[static_cast<std::size_t> (j)] = 0.25 * tap;
    }

    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < kPhaseTaps; ++k)
        {
            const int j = 4 * k + p;
            phases[static_cast<std::size_t> (p)][static_cast<std::size_t> (k)] = j < kTaps ? up[static_cast<std::size_t> (j)] : 0.0;
        }

    for (std::size_t k = 0; k < kFoldedTaps; ++k)
    {
        const double one = phases[1][k], three = phases[3][k];
        upFolded[k] = phases[2][k];
        upFolded[kFoldedTaps + k] = 0.5 * (one + three);
        upFolded[2 * kFoldedTaps + k] = 0.5 * (one - three);
    }
    for (std::size_t k = 0; k < 2 * kFoldedTaps; ++k)
        downFolded[k] = down[4 * k + 1];
    for (std::size_t k = 0; k < kFoldedTaps; ++k)
        downFolded[2 * kFoldedTaps + k] = down[4 * k + 2];

    // The through filter is the impulse response of an interpolator and a decimator in a row.
    {
        Upsampler4 interpolate;
        Decimator4 decimate;
        interpolate.bind (*this);
        decimate.bind (*this);
        for (std::size_t k = 0; k < through.size(); ++k)
        {
            double y[4];
            interpolate.process (k == 0 ? 1.0 : 0.0, y);
            through[k] = decimate.process (y);
        }
        for (std::size_t k = 0; k < throughFolded.size(); ++k)
            throughFolded[k] = 0.5 * (through[k] + through[through.size() - 1 - k]);
    }

    // The first dispatched call picks the instruction set; make it here, during prepare, rather
    // than in the first audio callback, on throwaway state.
    StereoUpsampler4::History upHistory;
    StereoDecimator4::History downHistory;
    const double zeros[4] {};
    double out[8];
    StereoFrame frame;
    HWY_DYNAMIC_DISPATCH (upsampleStereo) (upHistory, zeros, zeros, 1, upFolded.data(), up[128], out, out + 4);
    HWY_DYNAMIC_DISPATCH (decimateStereo) (downHistory, zeros, zeros, 1, downFolded.data(), down[128], &frame);
    StereoThroughFilter::History throughHistory;
    HWY_DYNAMIC_DISPATCH (throughStereo) (throughHistory, zeros, zeros, 1, throughFolded.data(), through[64], &frame);
}

const OversamplerKernel& OversamplerKernel::get() noexcept
{
    // Function-local static: built once, safely under concurrent first use.
    static const OversamplerKernel kernel;
    return kernel;
}

//==============================================================================
void Upsampler4::bind (const OversamplerKernel& k) noexcept
{
    kernel = &k;
    reset();
}

void Upsampler4::reset() noexcept
{
    history.fill (0.0);
    position = 0;
    zeroRun = 0;
}

void Upsampler4::process (double x, double* out) noexcept
{
    if (x == 0.0)
    {
        // Once 65 zeros fill every tap the output is exactly zero; skip the work.
        if (zeroRun > kUpsamplerIdleAfter)
        {
            out[0] = out[1] = out[2] = out[3] = 0.0;
            return;
        }
        ++zeroRun;
    }
    else
    {
        zeroRun = 0;
    }

    position = (position + kRing - 1) % kRing;
    history[static_cast<std::size_t> (position)] = x;
    history[static_cast<std::size_t> (position + kRing)] = x;

    // Four independent sums side by side keep the multipliers busy.
    const double* h = history.data() + position;
    const double* c0 = kernel->phases[0].data();
    const double* c1 = kernel->phases[1].data();
    const double* c2 = kernel->phases[2].data();
    const double* c3 = kernel->phases[3].data();
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    for (int k = 0; k < OversamplerKernel::kPhaseTaps; ++k)
    {
        const double v = h[k];
        a0 += c0[k] * v;
        a1 += c1[k] * v;
        a2 += c2[k] * v;
        a3 += c3[k] * v;
    }
    out[0] = a0;
    out[1] = a1;
    out[2] = a2;
    out[3] = a3;
}

//==============================================================================
void Decimator4::bind (const OversamplerKernel& k) noexcept
{
    kernel = &k;
    reset();
}

void Decimator4::reset() noexcept
{
    ring.fill (0.0);
    position = 0;
    zeroRun = kRing;
}

double Decimator4::process (const double* y) noexcept
{
    if (y[0] == 0.0 && y[1] == 0.0 && y[2] == 0.0 && y[3] == 0.0)
    {
        // 264 zeros cover all 257 taps, so the skipped result is exactly zero.
        if (zeroRun > kDecimatorIdleAfter)
            return 0.0;
        zeroRun += 4;
    }
    else
    {
        zeroRun = 0;
    }

    for (int i = 0; i < 4; ++i)
    {
        const int index = (position - 1 - i + kRing) % kRing;
        ring[static_cast<std::size_t> (index)] = y[i];
        ring[static_cast<std::size_t> (index + kRing)] = y[i];
    }
    position = (position - 4 + kRing) % kRing;

    // The newest value is y[0]; y[1..3] join the sum from the next host sample on.
    // Split sums as in the interpolator; the 257th tap is added on its own.
    const double* r = ring.data() + position + 3;
    const double* c = kernel->down.data();
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    for (int m = 0; m < OversamplerKernel::kTaps - 1; m += 4)
    {
        a0 += c[m] * r[m];
        a1 += c[m + 1] * r[m + 1];
        a2 += c[m + 2] * r[m + 2];
        a3 += c[m + 3] * r[m + 3];
    }
    const int last = OversamplerKernel::kTaps - 1;
    return (a0 + a1) + (a2 + a3) + c[last] * r[last];
}

//==============================================================================
void StereoUpsampler4::bind (const OversamplerKernel& k) noexcept
{
    kernel = &k;
    reset();
}

void StereoUpsampler4::reset() noexcept
{
    history = {};
}

void StereoUpsampler4::process (const double* x1, const double* x2, int count, double* out1, double* out2) noexcept
{
    HWY_DYNAMIC_DISPATCH (upsampleStereo) (history, x1, x2, count, kernel->upFolded.data(), kernel->up[128], out1, out2);
}

void StereoUpsampler4::hear (const double* x1, const double* x2, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (upsampleStereo) (history, x1, x2, count, kernel->upFolded.data(), kernel->up[128], nullptr, nullptr);
}

void StereoUpsampler4::hearWholeHistory (const double* x1, const double* x2) noexcept
{
    constexpr int ring = History::kRing;
    // Zeros after the last value count on as hear counts them. Where there is no value at all,
    // hear also weighs the zeros that came before, so it decides.
    int trailingZeros = 0;
    while (trailingZeros < ring && x1[ring - 1 - trailingZeros] == 0.0 && x2[ring - 1 - trailingZeros] == 0.0)
        ++trailingZeros;
    if (trailingZeros == ring)
    {
        hear (x1, x2, ring);
        return;
    }

    // Both windows start at 0: the newest-first one with the newest input, the oldest-first one
    // with the oldest; each ring holds its window twice over.
    for (std::size_t k = 0; k < static_cast<std::size_t> (ring); ++k)
    {
        const std::size_t newest = static_cast<std::size_t> (ring) - 1 - k;
        history.newestFirst1[k] = history.newestFirst1[k + ring] = x1[newest];
        history.newestFirst2[k] = history.newestFirst2[k + ring] = x2[newest];
        history.oldestFirst1[k] = history.oldestFirst1[k + ring] = x1[k];
        history.oldestFirst2[k] = history.oldestFirst2[k + ring] = x2[k];
    }
    history.position = 0;
    history.reversedStart = 0;
    history.zeroRun = trailingZeros;
}

//==============================================================================
void StereoDecimator4::bind (const OversamplerKernel& k) noexcept
{
    kernel = &k;
    reset();
}

void StereoDecimator4::reset() noexcept
{
    history = {};
}

void StereoDecimator4::process (const double* y1, const double* y2, int count, StereoFrame* out) noexcept
{
    HWY_DYNAMIC_DISPATCH (decimateStereo) (history, y1, y2, count, kernel->downFolded.data(), kernel->down[128], out);
}

void StereoDecimator4::hear (const double* y1, const double* y2, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (decimateStereo) (history, y1, y2, count, kernel->downFolded.data(), kernel->down[128], nullptr);
}

//==============================================================================
void StereoThroughFilter::bind (const OversamplerKernel& k) noexcept
{
    kernel = &k;
    reset();
}

void StereoThroughFilter::reset() noexcept
{
    history = {};
}

void StereoThroughFilter::process (const double* x1, const double* x2, int count, StereoFrame* out) noexcept
{
    HWY_DYNAMIC_DISPATCH (throughStereo) (history, x1, x2, count, kernel->throughFolded.data(), kernel->through[64], out);
}

void StereoThroughFilter::hear (const double* x1, const double* x2, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (throughStereo) (history, x1, x2, count, kernel->throughFolded.data(), kernel->through[64], nullptr);
}

void StereoThroughFilter::recent (double* x1, double* x2, int count) const noexcept
{
    const auto start = static_cast<std::ptrdiff_t> (history.reversedStart + kReach - count);
    std::copy_n (history.oldestFirst1.begin() + start, count, x1);
    std::copy_n (history.oldestFirst2.begin() + start, count, x2);
}

} // namespace orlo

#endif // HWY_ONCE
