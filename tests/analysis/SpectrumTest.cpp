/*
 * Checks `orlo::Spectrum::magnitudesDb` against a slow reference DFT and against known signals:
 * noise, sines, silence and samples that are not finite. The bins are converted from dB back to
 * amplitude and compared with `2 |X[k]| / sum(w)` under a 4-term Blackman-Harris window, where `X`
 * is the DFT of the windowed samples. The tests also pin down the edge cases: silence reads
 * exactly -160 in every bin, NaN and infinities give the same result as zeros, the output vector
 * is resized to `n / 2 + 1` bins, and sizes 0, 1 and 1000 fall back to `kDefaultSize`.
 */
#include "analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine (std::size_t n, double cyclesPerSample, double amplitude)
{
    // Phase is in cycles per sample, so a value of `b / n` puts exactly b periods into n samples
    // and centres the tone on bin b.
    std::vector<float> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float> (amplitude * std::sin (2.0 * kPi * cyclesPerSample * static_cast<double> (i)));
    return x;
}

std::vector<float> noise (std::size_t n, unsigned seed)
{
    // A fixed seed makes every run see the same samples, so a failure can be reproduced.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Amplitudes 2 |X[k]| / sum(w) of the periodic 4-term Blackman-Harris-windowed samples,
// by the defining sum with twiddles taken from one table of exact angles.
std::vector<double> directDftAmplitudes (const std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::vector<double> windowed (n), cosines (n), sines (n);
    double windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double a = 2.0 * kPi * static_cast<double> (i) / static_cast<double> (n);
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a) - 0.01168 * std::cos (3.0 * a);
        windowSum += w;
        windowed[i] = w * static_cast<double> (x[i]);
        cosines[i] = std::cos (a);
        sines[i] = std::sin (a);
    }

    std::vector<double> amplitudes (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Reducing `k * i` modulo n picks the same angle from the table without ever
            // evaluating sin or cos at a large argument. For example, with n = 8, k = 3 and i = 5,
            // phase = 15 % 8 = 7.
            const std::size_t phase = (k * i) % n;
            re += windowed[i] * cosines[phase];
            im -= windowed[i] * sines[phase];
        }
        // Dividing by `sum(w)` and doubling makes a unit-amplitude sine centred on a bin read
        // about 1.0, which is 0 dB.
        amplitudes[k] = 2.0 * std::sqrt (re * re + im * im) / windowSum;
    }
    return amplitudes;
}

TEST (Spectrum, MatchesADirectDftOfTheWindowedSamples)
{
    for (const std::uint64_t n : { 2u, 4u, 8u, 64u, 8192u })
    {
        SCOPED_TRACE (n);
        orlo::Spectrum spectrum (n);
        ASSERT_EQ (spectrum.size(), n);

        // Seeding with n gives each size its own noise.
        const auto x = noise (static_cast<std::size_t> (n), static_cast<unsigned> (n));
        std::vector<float> out;
        spectrum.magnitudesDb (x.data(), out);
        const auto reference = directDftAmplitudes (x);
        ASSERT_EQ (out.size(), reference.size());

        int compared = 0;
        for (std::size_t k = 0; k < out.size(); ++k)
        {
            // Bins at or below -100 dB are skipped, so the relative tolerance of 1e-6 applies only
            // to bins with real energy.
            if (20.0 * std::log10 (reference[k]) <= -100.0)
                continue;
            ++compared;
            // Inverts the dB conversion, `10^(dB / 20)`, so the comparison is on amplitude.
            const double amplitude = std::pow (10.0, static_cast<double> (out[k]) / 20.0);
            EXPECT_LT (std::fabs (amplitude - reference[k]) / reference[k], 1e-6) << "bin " << k;
        }
        // Guards against the loop passing because every bin was skipped.
        EXPECT_GT (compared, 0);
    }
}

TEST (Spectrum, FullScaleSinePeaksAtZeroDbfs)
{
    struct Case
    {
        double cyclesPerSample;
        float lowest, highest; // bounds of the peak in dBFS
    };
    const Case cases[] {
        { 100.0 / 8192.0, -0.1f, 0.1f },  // centred on bin 100
        { 1000.0 / 48000.0, -1.0f, 0.1f }, // 1 kHz at 48 kHz: bin 170.67, scalloped under 1 dB
    };
    orlo::Spectrum spectrum;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cyclesPerSample);
        const auto x = sine (8192, c.cyclesPerSample, 1.0);
        std::vector<float> out;
        spectrum.magnitudesDb (x.data(), out);
        const auto peak = std::max_element (out.begin(), out.end());
        // The peak bin must lie within half a bin of the tone. For 1 kHz at 48 kHz, 8192 × 1000 /
        // 48000 = 170.67, so bin 171 passes with an offset of 0.33.
        EXPECT_NEAR (static_cast<double> (peak - out.begin()), c.cyclesPerSample * 8192.0, 0.5);
        EXPECT_GE (*peak, c.lowest);
        EXPECT_LE (*peak, c.highest);
    }
}

TEST (Spectrum, SilenceReadsMinus160InEveryBin)
{
    orlo::Spectrum spectrum;
    const std::vector<float> silence (8192, 0.0f);
    std::vector<float> out (9000, 1.0f); // too long: shrinks to the bin count
    spectrum.magnitudesDb (silence.data(), out);
    ASSERT_EQ (out.size(), 4097u);
    // An exact comparison: silence must land on the -160 floor itself, not merely near it.
    for (float v : out)
        ASSERT_EQ (v, -160.0f);
}

TEST (Spectrum, NonFiniteSamplesCountAsSilence)
{
    orlo::Spectrum spectrum;
    auto x = noise (8192, 7);
    auto cleaned = x;
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Places the NaN, +inf and -inf at samples 1000, 3000 and 5000.
        const std::size_t at = 1000 + 2000 * i;
        x[at] = bad[i];
        cleaned[at] = 0.0f;
    }

    std::vector<float> out, expected;
    spectrum.magnitudesDb (x.data(), out);
    spectrum.magnitudesDb (cleaned.data(), expected);
    // Whole-vector equality means each bad sample must act exactly like a zero, with no residue in
    // any bin.
    EXPECT_EQ (out, expected);
}

TEST (Spectrum, SizeThatIsNotAPowerOfTwoGetsTheDefault)
{
    for (const std::uint64_t n : { 0u, 1u, 1000u })
        EXPECT_EQ (orlo::Spectrum (n).size(), orlo::Spectrum::kDefaultSize) << n;
}

} // namespace
