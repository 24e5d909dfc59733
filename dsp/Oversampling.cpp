#include "dsp/Oversampling.h"

#include <cstddef>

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

// h: the history newest first, r: oldest first, so h[k] + r[k] pairs the taps k and 63 - k.
// Two partial sums per phase and channel keep the multiply-adds from waiting on each other.
void upsampleStereo (const double* HWY_RESTRICT h1, const double* HWY_RESTRICT r1, const double* HWY_RESTRICT h2,
                     const double* HWY_RESTRICT r2, const double* HWY_RESTRICT c, double centre,
                     double* HWY_RESTRICT out1, double* HWY_RESTRICT out2)
{
    const hn::CappedTag<double, 8> d;
    constexpr std::size_t n = hn::MaxLanes (d);
    constexpr std::size_t half = 32;
    auto m1a = hn::Zero (d), e1a = hn::Zero (d), o1a = hn::Zero (d), m2a = hn::Zero (d), e2a = hn::Zero (d), o2a = hn::Zero (d);
    auto m1b = hn::Zero (d), e1b = hn::Zero (d), o1b = hn::Zero (d), m2b = hn::Zero (d), e2b = hn::Zero (d), o2b = hn::Zero (d);
    const auto step = [&] (std::size_t k, auto& m1, auto& e1, auto& o1, auto& m2, auto& e2, auto& o2) {
        const auto middle = hn::Load (d, c + k);
        const auto mean = hn::Load (d, c + half + k);
        const auto halfDifference = hn::Load (d, c + 2 * half + k);
        const auto a1 = hn::LoadU (d, h1 + k), b1 = hn::LoadU (d, r1 + k);
        const auto a2 = hn::LoadU (d, h2 + k), b2 = hn::LoadU (d, r2 + k);
        const auto sum1 = hn::Add (a1, b1), sum2 = hn::Add (a2, b2);
        m1 = hn::MulAdd (middle, sum1, m1);
        m2 = hn::MulAdd (middle, sum2, m2);
        e1 = hn::MulAdd (mean, sum1, e1);
        e2 = hn::MulAdd (mean, sum2, e2);
        o1 = hn::MulAdd (halfDifference, hn::Sub (a1, b1), o1);
        o2 = hn::MulAdd (halfDifference, hn::Sub (a2, b2), o2);
    };
    for (std::size_t k = 0; k < half; k += 2 * n)
    {
        step (k, m1a, e1a, o1a, m2a, e2a, o2a);
        step (k + n, m1b, e1b, o1b, m2b, e2b, o2b);
    }
    const auto first = hn::FirstN (d, 1);
    const auto even1 = hn::Add (e1a, e1b), odd1 = hn::Add (o1a, o1b);
    const auto even2 = hn::Add (e2a, e2b), odd2 = hn::Add (o2a, o2b);
    storeLaneSums (d, hn::IfThenElseZero (first, hn::Set (d, centre * h1[half])), hn::Add (even1, odd1),
                   hn::Add (m1a, m1b), hn::Sub (even1, odd1), out1);
    storeLaneSums (d, hn::IfThenElseZero (first, hn::Set (d, centre * h2[half])), hn::Add (even2, odd2),
                   hn::Add (m2a, m2b), hn::Sub (even2, odd2), out2);
}

// Per channel, h: the rings of y[3] and, stride further, y[2], newest first; r: those of y[1]
// and y[2], oldest first. Tap 4 k + 1 meets y[3] k + 1 host samples ago and tap 255 - 4 k,
// equal to it, y[1] 64 - k host samples ago; tap 4 k + 2 and tap 254 - 4 k both meet y[2].
void decimateStereo (const double* HWY_RESTRICT h1, const double* HWY_RESTRICT r1, const double* HWY_RESTRICT h2,
                     const double* HWY_RESTRICT r2, std::size_t stride, const double* HWY_RESTRICT c, double* HWY_RESTRICT out)
{
    const hn::CappedTag<double, 8> d;
    constexpr std::size_t n = hn::MaxLanes (d);
    constexpr std::size_t half = 32;
    auto o1a = hn::Zero (d), o1b = hn::Zero (d), m1 = hn::Zero (d), o2a = hn::Zero (d), o2b = hn::Zero (d), m2 = hn::Zero (d);
    for (std::size_t k = 0; k < half; k += n)
    {
        const auto near = hn::Load (d, c + k);
        const auto far = hn::Load (d, c + half + k);
        const auto middle = hn::Load (d, c + 2 * half + k);
        o1a = hn::MulAdd (near, hn::Add (hn::LoadU (d, h1 + k), hn::LoadU (d, r1 + k)), o1a);
        o2a = hn::MulAdd (near, hn::Add (hn::LoadU (d, h2 + k), hn::LoadU (d, r2 + k)), o2a);
        o1b = hn::MulAdd (far, hn::Add (hn::LoadU (d, h1 + half + k), hn::LoadU (d, r1 + half + k)), o1b);
        o2b = hn::MulAdd (far, hn::Add (hn::LoadU (d, h2 + half + k), hn::LoadU (d, r2 + half + k)), o2b);
        m1 = hn::MulAdd (middle, hn::Add (hn::LoadU (d, h1 + stride + k), hn::LoadU (d, r1 + stride + k)), m1);
        m2 = hn::MulAdd (middle, hn::Add (hn::LoadU (d, h2 + stride + k), hn::LoadU (d, r2 + stride + k)), m2);
    }
    const auto none = hn::Zero (d);
    alignas (32) double sums[4];
    storeLaneSums (d, hn::Add (hn::Add (o1a, o1b), m1), hn::Add (hn::Add (o2a, o2b), m2), none, none, sums);
    out[0] = sums[0];
    out[1] = sums[1];
}

} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE


#include <cmath>

namespace orlo
{

HWY_EXPORT (upsampleStereo);
HWY_EXPORT (decimateStereo);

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

OversamplerKernel::OversamplerKernel() noexcept : up {}, down {}, phases {}, upFolded {}, downFolded {}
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

    // The first dispatched call picks the instruction set; make it here, during prepare, rather
    // than in the first audio callback.
    alignas (64) std::array<double, 4 * kTaps> zeros {};
    double out[8];
    HWY_DYNAMIC_DISPATCH (upsampleStereo) (zeros.data(), zeros.data(), zeros.data(), zeros.data(), upFolded.data(), up[128],
                                           out, out + 4);
    HWY_DYNAMIC_DISPATCH (decimateStereo) (zeros.data(), zeros.data(), zeros.data(), zeros.data(), kTaps, downFolded.data(), out);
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
        if (zeroRun > 64)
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
        if (zeroRun > 260)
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
    history1.fill (0.0);
    history2.fill (0.0);
    reversed1.fill (0.0);
    reversed2.fill (0.0);
    position = 0;
    reversedStart = 0;
    zeroRun = 0;
}

void StereoUpsampler4::process (double x1, double x2, double* out1, double* out2) noexcept
{
    if (x1 == 0.0 && x2 == 0.0)
    {
        if (zeroRun > 64)
        {
            for (int p = 0; p < 4; ++p)
                out1[p] = out2[p] = 0.0;
            return;
        }
        ++zeroRun;
    }
    else
    {
        zeroRun = 0;
    }

    position = (position + kRing - 1) % kRing;
    const auto i = static_cast<std::size_t> (position);
    history1[i] = history1[i + kRing] = x1;
    history2[i] = history2[i + kRing] = x2;

    // The newest value goes where the oldest was, at the end of the oldest-first window.
    const auto j = static_cast<std::size_t> (reversedStart);
    reversedStart = (reversedStart + 1) % kRing;
    reversed1[j] = reversed1[j + kRing] = x1;
    reversed2[j] = reversed2[j + kRing] = x2;

    HWY_DYNAMIC_DISPATCH (upsampleStereo) (history1.data() + i, reversed1.data() + reversedStart, history2.data() + i,
                                           reversed2.data() + reversedStart, kernel->upFolded.data(), kernel->up[128], out1,
                                           out2);
}

//==============================================================================
void StereoDecimator4::bind (const OversamplerKernel& k) noexcept
{
    kernel = &k;
    reset();
}

void StereoDecimator4::reset() noexcept
{
    rings1.fill (0.0);
    rings2.fill (0.0);
    centre.fill (StereoFrame {});
    position = 0;
    reversedStart = 0;
    centreIndex = 0;
    zeroRun = 512;
}

StereoFrame StereoDecimator4::process (const double* y1, const double* y2) noexcept
{
    const bool silent = y1[0] == 0.0 && y1[1] == 0.0 && y1[2] == 0.0 && y1[3] == 0.0 && y2[0] == 0.0 && y2[1] == 0.0
                        && y2[2] == 0.0 && y2[3] == 0.0;
    if (silent)
    {
        if (zeroRun > 260)
            return {};
        zeroRun += 4;
    }
    else
    {
        zeroRun = 0;
    }

    // Of this host sample's values only y[0] counts now, through the centre tap 32 host
    // samples later; the sum runs over the rings before y[1..3] join them.
    constexpr std::size_t stride = 2 * kRing;
    const auto i = static_cast<std::size_t> (position);
    const auto j = static_cast<std::size_t> (reversedStart);
    double sums[2];
    HWY_DYNAMIC_DISPATCH (decimateStereo) (rings1.data() + i, rings1.data() + 2 * stride + j, rings2.data() + i,
                                           rings2.data() + 2 * stride + j, stride, kernel->downFolded.data(), sums);

    auto& delayed = centre[static_cast<std::size_t> (centreIndex)];
    const double c = kernel->down[128];
    const StereoFrame out { sums[0] + c * delayed.ch1, sums[1] + c * delayed.ch2 };
    delayed = { y1[0], y2[0] };
    centreIndex = (centreIndex + 1) % kCentreDelay;

    position = (position + kRing - 1) % kRing;
    const auto f = static_cast<std::size_t> (position);
    rings1[f] = rings1[f + kRing] = y1[3];
    rings1[stride + f] = rings1[stride + f + kRing] = y1[2];
    rings2[f] = rings2[f + kRing] = y2[3];
    rings2[stride + f] = rings2[stride + f + kRing] = y2[2];

    // The newest value goes where the oldest was, at the end of the oldest-first window.
    const std::size_t r = 2 * stride + j;
    reversedStart = (reversedStart + 1) % kRing;
    rings1[r] = rings1[r + kRing] = y1[1];
    rings1[stride + r] = rings1[stride + r + kRing] = y1[2];
    rings2[r] = rings2[r + kRing] = y2[1];
    rings2[stride + r] = rings2[stride + r + kRing] = y2[2];
    return out;
}

} // namespace orlo

#endif // HWY_ONCE
