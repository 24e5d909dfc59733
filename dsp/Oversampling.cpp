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

// Tap k of every phase sits at c[4 k .. 4 k + 3]; the lanes hold neighbouring phases. Four
// partial sums per channel keep the multiply-adds from waiting on each other.
void upsampleStereo (const double* HWY_RESTRICT h1, const double* HWY_RESTRICT h2, const double* HWY_RESTRICT c,
                     double* HWY_RESTRICT out1, double* HWY_RESTRICT out2)
{
    const hn::CappedTag<double, 4> d;
    constexpr std::size_t n = hn::MaxLanes (d);
    constexpr std::size_t taps = 65;
    for (std::size_t p = 0; p < 4; p += n)
    {
        auto a0 = hn::Zero (d), a1 = hn::Zero (d), a2 = hn::Zero (d), a3 = hn::Zero (d);
        auto b0 = hn::Zero (d), b1 = hn::Zero (d), b2 = hn::Zero (d), b3 = hn::Zero (d);
        std::size_t k = 0;
        for (; k + 4 <= taps; k += 4)
        {
            const auto c0 = hn::Load (d, c + 4 * k + p);
            const auto c1 = hn::Load (d, c + 4 * k + 4 + p);
            const auto c2 = hn::Load (d, c + 4 * k + 8 + p);
            const auto c3 = hn::Load (d, c + 4 * k + 12 + p);
            a0 = hn::MulAdd (hn::Set (d, h1[k]), c0, a0);
            b0 = hn::MulAdd (hn::Set (d, h2[k]), c0, b0);
            a1 = hn::MulAdd (hn::Set (d, h1[k + 1]), c1, a1);
            b1 = hn::MulAdd (hn::Set (d, h2[k + 1]), c1, b1);
            a2 = hn::MulAdd (hn::Set (d, h1[k + 2]), c2, a2);
            b2 = hn::MulAdd (hn::Set (d, h2[k + 2]), c2, b2);
            a3 = hn::MulAdd (hn::Set (d, h1[k + 3]), c3, a3);
            b3 = hn::MulAdd (hn::Set (d, h2[k + 3]), c3, b3);
        }
        for (; k < taps; ++k)
        {
            const auto c0 = hn::Load (d, c + 4 * k + p);
            a0 = hn::MulAdd (hn::Set (d, h1[k]), c0, a0);
            b0 = hn::MulAdd (hn::Set (d, h2[k]), c0, b0);
        }
        hn::StoreU (hn::Add (hn::Add (a0, a1), hn::Add (a2, a3)), d, out1 + p);
        hn::StoreU (hn::Add (hn::Add (b0, b1), hn::Add (b2, b3)), d, out2 + p);
    }
}

// Both channels' 257-tap dot products from r[0], the value just stored. That value is read on
// its own: a vector load over it would wait until the store had retired, and everything after
// with it. From r[1] on the rings and `rest` (taps 1..256) are aligned to four values, so
// four-lane loads never straddle a cache line.
void decimateStereo (const double* HWY_RESTRICT r1, const double* HWY_RESTRICT r2, const double* HWY_RESTRICT rest,
                     double first, double* HWY_RESTRICT out)
{
    const hn::CappedTag<double, 4> d;
    const std::size_t n = hn::Lanes (d);
    constexpr std::size_t count = 256;
    const double* HWY_RESTRICT t1 = r1 + 1;
    const double* HWY_RESTRICT t2 = r2 + 1;
    auto a0 = hn::Zero (d), a1 = hn::Zero (d), a2 = hn::Zero (d), a3 = hn::Zero (d);
    auto b0 = hn::Zero (d), b1 = hn::Zero (d), b2 = hn::Zero (d), b3 = hn::Zero (d);
    for (std::size_t m = 0; m < count; m += 4 * n)
    {
        const auto c0 = hn::Load (d, rest + m);
        const auto c1 = hn::Load (d, rest + m + n);
        const auto c2 = hn::Load (d, rest + m + 2 * n);
        const auto c3 = hn::Load (d, rest + m + 3 * n);
        a0 = hn::MulAdd (hn::Load (d, t1 + m), c0, a0);
        b0 = hn::MulAdd (hn::Load (d, t2 + m), c0, b0);
        a1 = hn::MulAdd (hn::Load (d, t1 + m + n), c1, a1);
        b1 = hn::MulAdd (hn::Load (d, t2 + m + n), c1, b1);
        a2 = hn::MulAdd (hn::Load (d, t1 + m + 2 * n), c2, a2);
        b2 = hn::MulAdd (hn::Load (d, t2 + m + 2 * n), c2, b2);
        a3 = hn::MulAdd (hn::Load (d, t1 + m + 3 * n), c3, a3);
        b3 = hn::MulAdd (hn::Load (d, t2 + m + 3 * n), c3, b3);
    }
    const auto sum1 = hn::SumOfLanes (d, hn::Add (hn::Add (a0, a1), hn::Add (a2, a3)));
    const auto sum2 = hn::SumOfLanes (d, hn::Add (hn::Add (b0, b1), hn::Add (b2, b3)));
    out[0] = hn::GetLane (sum1) + first * r1[0];
    out[1] = hn::GetLane (sum2) + first * r2[0];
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

OversamplerKernel::OversamplerKernel() noexcept : up {}, down {}, phases {}, phaseMajor {}, downAfterFirst {}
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
            phaseMajor[static_cast<std::size_t> (j)] = phases[static_cast<std::size_t> (p)][static_cast<std::size_t> (k)];
        }

    for (int j = 1; j < kTaps; ++j)
        downAfterFirst[static_cast<std::size_t> (j - 1)] = down[static_cast<std::size_t> (j)];

    // The first dispatched call picks the instruction set; make it here, during prepare, rather
    // than in the first audio callback.
    alignas (64) std::array<double, 2 * kTaps> zeros {};
    double out[8];
    HWY_DYNAMIC_DISPATCH (upsampleStereo) (zeros.data(), zeros.data(), phaseMajor.data(), out, out + 4);
    // Tap 0 sits one before an aligned value, as in the decimators' rings.
    HWY_DYNAMIC_DISPATCH (decimateStereo) (zeros.data() + 3, zeros.data() + 3, downAfterFirst.data(), down[0], out);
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
    position = 0;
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

    HWY_DYNAMIC_DISPATCH (upsampleStereo) (history1.data() + position, history2.data() + position,
                                           kernel->phaseMajor.data(), out1, out2);
}

//==============================================================================
void StereoDecimator4::bind (const OversamplerKernel& k) noexcept
{
    kernel = &k;
    reset();
}

void StereoDecimator4::reset() noexcept
{
    ring1.fill (0.0);
    ring2.fill (0.0);
    position = 0;
    zeroRun = kRing;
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

    for (int i = 0; i < 4; ++i)
    {
        const auto index = static_cast<std::size_t> ((position - 1 - i + kRing) % kRing);
        ring1[index] = ring1[index + kRing] = y1[i];
        ring2[index] = ring2[index + kRing] = y2[i];
    }
    position = (position - 4 + kRing) % kRing;

    // The newest value is y[0]; y[1..3] join the sum from the next host sample on.
    double out[2];
    HWY_DYNAMIC_DISPATCH (decimateStereo) (ring1.data() + position + 3, ring2.data() + position + 3, kernel->downAfterFirst.data(),
                                           kernel->down[0], out);
    return { out[0], out[1] };
}

} // namespace orlo

#endif // HWY_ONCE
