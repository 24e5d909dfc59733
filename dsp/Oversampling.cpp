#include "dsp/Oversampling.h"

#include <cmath>

namespace orlo
{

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

OversamplerKernel::OversamplerKernel() noexcept : up {}, down {}, phases {}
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

} // namespace orlo
