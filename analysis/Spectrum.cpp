/*
 * Computes one frame's magnitude spectrum in dB. The constructor builds the Blackman-Harris
 * window, its sum and half-length twiddle tables once. magnitudesDb windows the samples into re,
 * permutes them into bit-reversed order and runs in-place radix-2 butterflies. It then turns bins
 * 0..N/2 into dB, scaled so that a full-scale sine on a bin reads 0 dB. The re and im buffers are
 * members, so one Spectrum can run only one analysis at a time.
 */
#include "analysis/Spectrum.h"

#include <cmath>
#include <utility>

namespace orlo
{

namespace
{
    constexpr double kPi = 3.14159265358979323846;

    bool isPowerOfTwo (std::uint64_t n) noexcept { return n >= 2 && (n & (n - 1)) == 0; }
} // namespace

// A size that is not a power of two (0, 1, 6000) becomes kDefaultSize. The tables and the bit
// reversal below rely on N being 2^m.
Spectrum::Spectrum (std::uint64_t n)
    : N (isPowerOfTwo (n) ? n : kDefaultSize),
      analysisWindow (N),
      re (N),
      im (N),
      cosTable (N / 2),
      sinTable (N / 2)
{
    const double size = static_cast<double> (N);
    for (std::uint64_t i = 0; i < N; ++i)
    {
        const double x = 2.0 * kPi * static_cast<double> (i) / size;
        analysisWindow[i] = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
        windowSum += analysisWindow[i];
    }

    // A butterfly span of b uses every (N/b)-th entry, so one table of N/2 twiddles serves every
    // stage.
    for (std::uint64_t k = 0; k < N / 2; ++k)
    {
        const double angle = -2.0 * kPi * static_cast<double> (k) / size;
        cosTable[k] = std::cos (angle);
        sinTable[k] = std::sin (angle);
    }
}

void Spectrum::magnitudesDb (const float* samples, std::vector<float>& out)
{
    for (std::uint64_t i = 0; i < N; ++i)
    {
        const float s = samples[i];
        re[i] = std::isfinite (s) ? analysisWindow[i] * static_cast<double> (s) : 0.0;
        im[i] = 0.0;
    }

    // The input is real, so only re needs to move; im is still all zero.
    for (std::uint64_t i = 1, j = 0; i < N; ++i)
    {
        // Steps j as a bit-reversed counter. For N=8, j runs 4, 2, 6, 1, 5, 3, 7.
        std::uint64_t bit = N >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        // Swapping only when i<j moves each pair once and leaves self-paired indices alone.
        if (i < j)
            std::swap (re[i], re[j]);
    }

    for (std::uint64_t b = 2; b <= N; b <<= 1)
    {
        const std::uint64_t half = b / 2;
        // For N=8, a span of 2 takes twiddle 0 only, and a span of 8 takes entries 0, 1, 2 and 3.
        const std::uint64_t stride = N / b;
        for (std::uint64_t start = 0; start < N; start += b)
        {
            for (std::uint64_t k = 0; k < half; ++k)
            {
                const double c = cosTable[k * stride];
                const double s = sinTable[k * stride];
                const std::uint64_t even = start + k;
                const std::uint64_t odd = even + half;
                const double tr = re[odd] * c - im[odd] * s;
                const double ti = re[odd] * s + im[odd] * c;
                re[odd] = re[even] - tr;
                im[odd] = im[even] - ti;
                re[even] += tr;
                im[even] += ti;
            }
        }
    }

    out.resize (static_cast<std::size_t> (numBins()));
    // 20 log10 of the amplitude, taken from its square without the root.
    const double scale = 2.0 / windowSum;
    const double scaleSquared = scale * scale;
    for (std::uint64_t i = 0; i <= N / 2; ++i)
    {
        const double power = scaleSquared * (re[i] * re[i] + im[i] * im[i]);
        // A power of 1e-16 is -160 dB, the same as kSilenceDb, so quieter bins clamp smoothly and
        // log10 never sees zero.
        out[static_cast<std::size_t> (i)] = power > 1.0e-16 ? static_cast<float> (10.0 * std::log10 (power)) : kSilenceDb;
    }
}

} // namespace orlo
