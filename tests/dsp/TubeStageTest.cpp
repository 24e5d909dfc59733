#include "ToneAnalysis.h"

#include "dsp/TubeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using namespace orlo;
using namespace orlo::test;

constexpr double kRate = 192000.0; // 4 x 48 kHz

SaturatorParams tube (double drive, double bias, double shelfDb)
{
    SaturatorParams p;
    p.tubeDrive = drive;
    p.tubeBias = bias;
    p.residualShelfDb = shelfDb;
    return p;
}

TubeStage makeStage (const SaturatorParams& p)
{
    TubeStage t;
    t.prepare (kRate);
    t.snapParams (p);
    return t;
}

std::size_t periodOf (double freq) { return static_cast<std::size_t> (std::lround (kRate / freq)); }

double sineAt (double freq, double amp, std::size_t n)
{
    return amp * std::sin (2.0 * kPi * freq * static_cast<double> (n) / kRate);
}

// Channel 1 of a sine; channel 2 gets silence and must stay silent.
std::vector<double> runSine (TubeStage& t, double freq, double amp, std::size_t length)
{
    std::vector<double> out (length);
    for (std::size_t n = 0; n < length; ++n)
    {
        const StereoFrame y = t.process ({ sineAt (freq, amp, n), 0.0 });
        EXPECT_EQ (y.ch2, 0.0) << n;
        out[n] = y.ch1;
    }
    return out;
}

// The 10 Hz DC blocker (1 - 1/z) / (1 - c/z) at f.
Complex dcBlockerResponse (double f)
{
    const double c = std::exp (-2.0 * kPi * 10.0 / kRate);
    const Complex z1 = std::polar (1.0, -2.0 * kPi * f / kRate);
    return (1.0 - z1) / (1.0 - c * z1);
}

TEST (TubeStage, DriveZeroPassesTheInputExactlyAndWorkDecaysToZero)
{
    enum class From { fresh, snapped, glided };
    for (From from : { From::fresh, From::snapped, From::glided })
    {
        // Bias and shelf stay at full Tone throughout: only the drive decides.
        auto t = makeStage (tube (from == From::fresh ? 0.0 : 6.0, 0.8, -6.0));
        std::mt19937 rng (5);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        if (from != From::fresh)
        {
            for (int i = 0; i < 20000; ++i)
                t.process ({ noise (rng), noise (rng) });
            ASSERT_GT (t.work (0), 1e-3);
            if (from == From::snapped)
                t.snapParams (tube (0.0, 0.8, -6.0));
            else
                t.setParams (tube (0.0, 0.8, -6.0));
        }

        // The shelf and the DC blocker ring out first, then not one bit may change.
        int lastChanged = -1;
        const int length = 3 * static_cast<int> (kRate);
        for (int i = 0; i < length; ++i)
        {
            const StereoFrame x { noise (rng), noise (rng) };
            const StereoFrame y = t.process (x);
            if (y.ch1 != x.ch1 || y.ch2 != x.ch2)
                lastChanged = i;
        }
        if (from == From::fresh)
        {
            EXPECT_EQ (lastChanged, -1);
        }
        else
        {
            EXPECT_LT (lastChanged, length / 2) << static_cast<int> (from);
        }
        EXPECT_EQ (t.work (0), 0.0) << static_cast<int> (from);
        EXPECT_EQ (t.work (1), 0.0) << static_cast<int> (from);
    }
}

TEST (TubeStage, SilenceAfterSignalSettlesToExactZeros)
{
    auto t = makeStage (tube (6.0, 0.8, -6.0));
    const int length = 3 * static_cast<int> (kRate);
    EXPECT_LT (lastSoundInSilence (t, length), length / 2);
    EXPECT_EQ (t.work (0), 0.0);
    EXPECT_EQ (t.work (1), 0.0);
}

TEST (TubeStage, VanishingInputPassesUnchangedOnceTheFiltersSettle)
{
    auto t = makeStage (tube (6.0, 0.8, -6.0));
    const int length = 2 * static_cast<int> (kRate);
    EXPECT_LT (lastChangeToVanishingInput (t, length), length / 2);
    EXPECT_EQ (t.work (0), 0.0);
    EXPECT_EQ (t.residualShelf (0).s1, 0.0);
    EXPECT_EQ (t.residualShelf (1).s2, 0.0);
}

// A quiet tone sees the slope-normalised curve to second order: x + 0.1 e x from its slope and,
// with a bias, (1 + 0.1 e) tanh(bias) e x^2 from its lean, both through the residual shelf and
// the DC blocker. The quietest cases take the curve's series form.
TEST (TubeStage, QuietSignalFollowsTheCurvesSlopeAndLean)
{
    struct Case
    {
        double freq;
        double amp;
        double drive;
        double tone; // 0..1: bias 0.8 x tone, shelf -6 x tone
    };
    const Case cases[] = {
        { 1000.0, 1e-3, 1.5, 0.0 },  // nominal Tube Stages, Tone 0: 1.15 times
        { 1000.0, 1e-6, 6.0, 0.0 },
        { 1000.0, 1e-3, 3.0, 0.5 },
        { 1000.0, 1e-6, 6.0, 1.0 },
        { 19200.0, 1e-3, 6.0, 1.0 }, // the shelf darkens the added signal
        { 20.0, 1e-3, 6.0, 0.0 },    // near the blocker's corner
    };
    for (const auto& c : cases)
    {
        const double bias = 0.8 * c.tone, shelfDb = -6.0 * c.tone;
        auto t = makeStage (tube (c.drive, bias, shelfDb));
        const std::size_t period = periodOf (c.freq);
        const std::size_t settle = static_cast<std::size_t> (0.5 * kRate) / period * period;
        const auto y = runSine (t, c.freq, c.amp, settle + 2 * period);

        const auto colour = [&] (double f) {
            const Complex shelf = shelfDb == 0.0 ? Complex (1.0) : highShelfResponse (f, 3000.0, shelfDb, 0.7, kRate);
            return shelf * dcBlockerResponse (f);
        };
        const double h1 = std::abs (toneAt (y, c.freq, kRate, settle, y.size())) / c.amp;
        const double expectedH1 = std::abs (1.0 + 0.1 * c.drive * colour (c.freq));
        EXPECT_NEAR (h1, expectedH1, 1e-4 * expectedH1) << c.freq << " Hz, drive " << c.drive << ", tone " << c.tone;
        if (c.freq == 1000.0 && c.drive == 1.5)
        {
            EXPECT_NEAR (h1, 1.15, 1e-3);
        }

        // -tanh(bias) e x^2 holds +tanh(bias) e amp^2 / 2 of cos(2 w t): the second harmonic's phase is fixed too.
        const Complex h2 = toneAt (y, 2.0 * c.freq, kRate, settle, y.size());
        const Complex expectedH2 = (1.0 + 0.1 * c.drive) * std::tanh (bias) * c.drive * c.amp * c.amp / 2.0 * colour (2.0 * c.freq);
        EXPECT_NEAR (std::abs (h2 - expectedH2), 0.0, 1e-3 * std::abs (expectedH2) + 1e-9 * c.amp)
            << c.freq << " Hz, drive " << c.drive << ", tone " << c.tone;
    }
}

// Without bias the curve is odd: a tone gains odd harmonics only.
TEST (TubeStage, NoBiasAddsNoEvenHarmonics)
{
    struct Case
    {
        double freq;
        double amp;
        double drive;
        double shelfDb;
    };
    const Case cases[] = { { 1000.0, 0.5, 1.5, 0.0 }, { 1000.0, 0.5, 6.0, -6.0 }, { 100.0, 1.0, 6.0, -3.0 } };
    for (const auto& c : cases)
    {
        auto t = makeStage (tube (c.drive, 0.0, c.shelfDb));
        const std::size_t period = periodOf (c.freq);
        const std::size_t settle = static_cast<std::size_t> (0.6 * kRate) / period * period;
        const auto y = runSine (t, c.freq, c.amp, settle + 4 * period);

        std::vector<double> added (y.size());
        for (std::size_t n = 0; n < y.size(); ++n)
            added[n] = y[n] - sineAt (c.freq, c.amp, n);

        const double h1 = std::abs (toneAt (added, c.freq, kRate, settle, y.size()));
        const double h3 = std::abs (toneAt (added, 3.0 * c.freq, kRate, settle, y.size()));
        EXPECT_GT (h3, 1e-3 * h1) << "the case must saturate: drive " << c.drive;
        EXPECT_LT (std::abs (meanOf (added, settle, y.size())), 1e-10 * h1);
        for (int k : { 2, 4, 6 })
            EXPECT_LT (std::abs (toneAt (added, k * c.freq, kRate, settle, y.size())), 1e-10 * h1)
                << "H" << k << ", drive " << c.drive << ", shelf " << c.shelfDb;
    }
}

// Full bias and drive: the curve leans, the tone gains a clear second harmonic, and the
// offset the lean produces is taken out by the blocker.
TEST (TubeStage, FullBiasAddsASecondHarmonicButNoLastingOffset)
{
    constexpr double freq = 200.0;
    constexpr double amp = 0.3;
    auto t = makeStage (tube (6.0, 0.8, 0.0));
    const std::size_t period = periodOf (freq);
    const std::size_t settle = static_cast<std::size_t> (1.0 * kRate) / period * period;
    const auto y = runSine (t, freq, amp, settle + 4 * period);

    const double h1 = std::abs (toneAt (y, freq, kRate, settle, y.size()));
    const double h2 = std::abs (toneAt (y, 2.0 * freq, kRate, settle, y.size()));
    EXPECT_GT (h2, 0.03 * h1); // above -30 dB

    // The offset is there at the start and gone once the 10 Hz blocker has settled.
    EXPECT_GT (std::abs (meanOf (y, 0, period)), 1e-2 * amp);
    EXPECT_LT (std::abs (meanOf (y, settle, y.size())), 1e-9 * amp);
}

// Tone moves bias and residual shelf together; the shelf follows every sample of the 20 ms
// glide and lands exactly on the design a jump would have made.
TEST (TubeStage, ToneGlideRedesignsTheShelfEverySampleAndLandsOnTheTarget)
{
    auto t = makeStage (tube (1.5, 0.0, 0.0));
    EXPECT_TRUE (isIdentity (t.residualShelf (0)));
    t.setParams (tube (1.5, 0.8, -6.0));

    const int glide = static_cast<int> (std::lround (0.02 * kRate));
    std::mt19937 rng (2);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    for (int n = 1; n <= glide; ++n)
    {
        t.process ({ noise (rng), noise (rng) });
        const double gainDb = -6.0 * n / glide;
        ASSERT_NEAR (t.shelfRamp().current(), gainDb, 1e-12) << n;
        for (double f : { 300.0, 3000.0, 30000.0 })
            ASSERT_NEAR (std::abs (responseOf (t.residualShelf (0), f, kRate) - highShelfResponse (f, 3000.0, gainDb, 0.7, kRate)), 0.0, 1e-9)
                << "sample " << n << ", " << f << " Hz";
        ASSERT_TRUE (sameCoefficients (t.residualShelf (0), t.residualShelf (1))) << n;
    }

    auto jumped = makeStage (tube (1.5, 0.8, -6.0));
    EXPECT_TRUE (sameCoefficients (t.residualShelf (0), jumped.residualShelf (0)));
    EXPECT_TRUE (sameCoefficients (t.residualShelf (1), jumped.residualShelf (1)));
    EXPECT_FALSE (t.shelfRamp().isGliding());
    EXPECT_FALSE (t.biasRamp().isGliding());

    // Back to Tone 0: the shelf becomes exactly the identity again.
    t.setParams (tube (1.5, 0.0, 0.0));
    for (int n = 0; n < glide; ++n)
        t.process ({ noise (rng), noise (rng) });
    EXPECT_TRUE (isIdentity (t.residualShelf (0)));
    EXPECT_TRUE (isIdentity (t.residualShelf (1)));
}

TEST (TubeStage, NonFiniteAndHugeInputsGiveFiniteOutput)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e7, 1.7e308 };
    auto t = makeStage (tube (6.0, 0.8, -6.0));
    std::mt19937 rng (13);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int i = 0; i < 6000; ++i)
    {
        const bool spike = i % 500 == 250;
        const double x1 = spike ? bad[(i / 500) % 6] : noise (rng);
        const double x2 = spike ? bad[(i / 500 + 3) % 6] : noise (rng);
        const StereoFrame y = t.process ({ x1, x2 });
        ASSERT_TRUE (std::isfinite (y.ch1) && std::isfinite (y.ch2)) << i;
        ASSERT_TRUE (std::isfinite (t.work (0)) && std::isfinite (t.work (1))) << i;
        if (std::isfinite (x1) && std::abs (x1) <= 1.0)
        {
            ASSERT_LT (std::abs (y.ch1), 1e7) << i;
        }
    }
}

} // namespace
