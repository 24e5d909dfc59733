#pragma once

// Reference measurements for the stage tests: a direct DFT at one frequency and the exact
// responses of bilinear-transformed analog prototypes, worked out independently of the
// filter code under test.

#include "dsp/Biquad.h"
#include "dsp/EngineTypes.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

namespace orlo::test
{

constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

// Complex amplitude of the component at freq in x[from, to), its phase referred to sample 0.
// Exact for a tone when the stretch holds a whole number of its periods.
inline Complex toneAt (const std::vector<double>& x, double freq, double rate, std::size_t from, std::size_t to)
{
    Complex acc;
    for (std::size_t n = from; n < to; ++n)
        acc += std::polar (x[n], -2.0 * kPi * freq * static_cast<double> (n) / rate);
    return 2.0 * acc / static_cast<double> (to - from);
}

// Mean of x[from, to).
inline double meanOf (const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double acc = 0.0;
    for (std::size_t n = from; n < to; ++n)
        acc += x[n];
    return acc / static_cast<double> (to - from);
}

// A bilinear design with its corner pre-warped maps frequency f to the analog frequency
// tan(pi f / rate) / tan(pi corner / rate), in units of the corner.
inline double warped (double f, double corner, double rate)
{
    return std::tan (kPi * f / rate) / std::tan (kPi * corner / rate);
}

// Second-order Butterworth-style low-pass 1 / (s^2 + s/Q + 1) at f.
inline Complex lowPassResponse (double f, double corner, double q, double rate)
{
    const Complex s (0.0, warped (f, corner, rate));
    return 1.0 / (s * s + s / q + 1.0);
}

// |H| of a 4th-order Butterworth high-pass at f.
inline double butterworth4HighPassMagnitude (double f, double corner, double rate)
{
    const double r = warped (f, corner, rate);
    const double r8 = std::pow (r, 8.0);
    return std::sqrt (r8 / (1.0 + r8));
}

// The high shelf of gain gainDb and slope s at f, from its analog prototype
// A (A s^2 + sqrt(A)/Q s + 1) / (s^2 + sqrt(A)/Q s + A).
inline Complex highShelfResponse (double f, double corner, double gainDb, double slope, double rate)
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double invQ = std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
    const Complex s (0.0, warped (f, corner, rate));
    const Complex mid = std::sqrt (a) * invQ * s;
    return a * (a * s * s + mid + 1.0) / (s * s + mid + a);
}

// Frequency response of a biquad's coefficients at f.
inline Complex responseOf (const Biquad& b, double f, double rate)
{
    const Complex z1 = std::polar (1.0, -2.0 * kPi * f / rate);
    const Complex z2 = z1 * z1;
    return (b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2);
}

inline bool sameCoefficients (const Biquad& a, const Biquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

inline bool isIdentity (const Biquad& b)
{
    return b.b0 == 1.0 && b.b1 == 0.0 && b.b2 == 0.0 && b.a1 == 0.0 && b.a2 == 0.0;
}

// The frames through the stage in place: one at a time, or four at a time through its block path
// as the oversampled bus runs it.
template <typename Stage>
void runStage (Stage& stage, std::vector<orlo::StereoFrame>& frames, bool inBlocks)
{
    std::size_t i = 0;
    if (inBlocks)
    {
        for (; i + 4 <= frames.size(); i += 4)
        {
            double ch1[4], ch2[4];
            for (std::size_t p = 0; p < 4; ++p)
            {
                ch1[p] = frames[i + p].ch1;
                ch2[p] = frames[i + p].ch2;
            }
            stage.process4 (ch1, ch2);
            for (std::size_t p = 0; p < 4; ++p)
                frames[i + p] = { ch1[p], ch2[p] };
        }
    }
    for (; i < frames.size(); ++i)
        frames[i] = stage.process (frames[i]);
}

// Runs a stage on loud noise, then on silence; the index of the last silent-input sample
// that still came out non-zero (-1 when none did). Filter state must not linger as
// denormals once the input falls silent.
template <typename Stage>
int lastSoundInSilence (Stage& stage, int silentSamples, bool inBlocks = false)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<orlo::StereoFrame> loud (20000);
    for (auto& x : loud)
        x = { noise (rng), noise (rng) };
    runStage (stage, loud, inBlocks);

    std::vector<orlo::StereoFrame> y (static_cast<std::size_t> (silentSamples));
    runStage (stage, y, inBlocks);
    int lastNonZero = -1;
    for (int i = 0; i < silentSamples; ++i)
        if (y[static_cast<std::size_t> (i)].ch1 != 0.0 || y[static_cast<std::size_t> (i)].ch2 != 0.0)
            lastNonZero = i;
    return lastNonZero;
}

// As lastSoundInSilence, but the signal falls to noise at 1e-31 with denormals among it, far
// below anything audible: the last sample of it that did not come out exactly as it went in.
// What a stage would add to such input is lost anyway, and working on it means squares that
// underflow, each a slow processor assist.
template <typename Stage>
int lastChangeToVanishingInput (Stage& stage, int samples, bool inBlocks = false)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<orlo::StereoFrame> loud (20000);
    for (auto& x : loud)
        x = { noise (rng), noise (rng) };
    runStage (stage, loud, inBlocks);

    std::vector<orlo::StereoFrame> x (static_cast<std::size_t> (samples));
    for (int i = 0; i < samples; ++i)
    {
        const double scale = i % 3 == 0 ? 1.0e-310 : 1.0e-31;
        x[static_cast<std::size_t> (i)] = { scale * noise (rng), scale * noise (rng) };
    }
    auto y = x;
    runStage (stage, y, inBlocks);
    int lastChanged = -1;
    for (int i = 0; i < samples; ++i)
    {
        const auto n = static_cast<std::size_t> (i);
        if (y[n].ch1 != x[n].ch1 || y[n].ch2 != x[n].ch2)
            lastChanged = i;
    }
    return lastChanged;
}

} // namespace orlo::test
