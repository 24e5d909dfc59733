#include "ToneAnalysis.h"

#include "dsp/TransformerStage.h"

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

TransformerStage makeStage (double drive)
{
    TransformerStage t;
    t.prepare (kRate);
    t.snapDrive (drive);
    return t;
}

// Runs a sine of freq and amplitude through channel 1 (channel 2 carries its negative).
std::vector<double> runSine (TransformerStage& t, double freq, double amp, std::size_t length)
{
    std::vector<double> out (length);
    for (std::size_t n = 0; n < length; ++n)
    {
        const double x = amp * std::sin (2.0 * kPi * freq * static_cast<double> (n) / kRate);
        const StereoFrame y = t.process ({ x, -x });
        EXPECT_EQ (y.ch2, -y.ch1) << n; // an odd stage treats a sign flip alike
        out[n] = y.ch1;
    }
    return out;
}

TEST (TransformerStage, DriveZeroPassesTheInputExactlyAndWorkDecaysToZero)
{
    // Fresh at drive 0, or driven hard first and then set to 0 at once or by a glide.
    enum class From { fresh, snapped, glided };
    for (From from : { From::fresh, From::snapped, From::glided })
    {
        auto t = makeStage (from == From::fresh ? 0.0 : 12.0);
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        if (from != From::fresh)
        {
            for (int i = 0; i < 20000; ++i)
                t.process ({ noise (rng), noise (rng) });
            ASSERT_GT (t.work (0), 1e-3);
            if (from == From::snapped)
                t.snapDrive (0.0);
            else
                t.setDrive (0.0);
        }

        // The glide takes 20 ms; after it not one bit may change.
        const int glide = from == From::glided ? static_cast<int> (std::lround (0.02 * kRate)) : 0;
        double lastWork = t.work (0);
        for (int i = 0; i < 2 * static_cast<int> (kRate); ++i)
        {
            const StereoFrame x { noise (rng), noise (rng) };
            const StereoFrame y = t.process (x);
            if (i >= glide)
            {
                ASSERT_EQ (y.ch1, x.ch1) << static_cast<int> (from) << " at " << i;
                ASSERT_EQ (y.ch2, x.ch2) << static_cast<int> (from) << " at " << i;
                ASSERT_LE (t.work (0), lastWork);
            }
            lastWork = t.work (0);
        }
        EXPECT_EQ (t.work (0), 0.0) << static_cast<int> (from);
        EXPECT_EQ (t.work (1), 0.0) << static_cast<int> (from);
    }
}

// Filter state must not linger as denormals once the input falls silent.
TEST (TransformerStage, SilenceAfterSignalSettlesToExactZeros)
{
    auto t = makeStage (3.0);
    const int length = 2 * static_cast<int> (kRate);
    EXPECT_LT (lastSoundInSilence (t, length), length / 4);
    EXPECT_EQ (t.work (0), 0.0);
    EXPECT_EQ (t.work (1), 0.0);
}

TEST (TransformerStage, VanishingInputPassesUnchangedOnceTheFiltersSettle)
{
    auto t = makeStage (12.0);
    const int length = 2 * static_cast<int> (kRate);
    EXPECT_LT (lastChangeToVanishingInput (t, length), length / 4);
    EXPECT_EQ (t.work (0), 0.0);
    EXPECT_EQ (t.work (1), 0.0);
}

// Below saturation the stage adds 0.14 k times the 180 Hz Butterworth low-pass of the input.
TEST (TransformerStage, QuietSignalsSeeABassShelf)
{
    struct Case
    {
        double freq;
        double drive;
        double amp;
    };
    const Case cases[] = {
        { 50.0, 3.0, 0.01 },    // the nominal drive on bass
        { 30.0, 12.0, 0.001 },  // full drive: up to 2.68 times
        { 1000.0, 3.0, 0.01 },  // far above the split: only leakage
        { 180.0, 6.0, 0.003 },  // at the split itself
    };
    for (const auto& c : cases)
    {
        auto t = makeStage (c.drive);
        const std::size_t period = static_cast<std::size_t> (std::lround (kRate / c.freq));
        const std::size_t settle = 40 * period;
        const auto y = runSine (t, c.freq, c.amp, settle + 4 * period);

        const double measured = std::abs (toneAt (y, c.freq, kRate, settle, y.size())) / c.amp;
        const double expected = std::abs (1.0 + 0.14 * c.drive * lowPassResponse (c.freq, 180.0, std::sqrt (0.5), kRate));
        EXPECT_NEAR (measured, expected, 1e-3 * expected) << c.freq << " Hz at drive " << c.drive;
        if (c.freq == 50.0)
        {
            EXPECT_NEAR (measured, 1.39, 0.005); // a little below 1.42: the low-pass lags at 50 Hz
        }
    }
}

// Both curves are odd, so a symmetric tone gains only odd harmonics, whatever the drive.
TEST (TransformerStage, AddedSignalHasNoEvenHarmonics)
{
    struct Case
    {
        double freq;
        double amp;
        double drive;
    };
    const Case cases[] = {
        { 100.0, 0.7, 0.75 }, { 100.0, 0.7, 3.0 }, { 100.0, 0.7, 12.0 }, { 60.0, 2.0, 7.68 }, { 1000.0, 0.9, 12.0 },
    };
    for (const auto& c : cases)
    {
        auto t = makeStage (c.drive);
        const std::size_t period = static_cast<std::size_t> (std::lround (kRate / c.freq));
        const std::size_t settle = static_cast<std::size_t> (0.2 * kRate) / period * period;
        const auto y = runSine (t, c.freq, c.amp, settle + 8 * period);

        std::vector<double> added (y.size());
        for (std::size_t n = 0; n < y.size(); ++n)
            added[n] = y[n] - c.amp * std::sin (2.0 * kPi * c.freq * static_cast<double> (n) / kRate);

        const double h1 = std::abs (toneAt (added, c.freq, kRate, settle, y.size()));
        const double h3 = std::abs (toneAt (added, 3.0 * c.freq, kRate, settle, y.size()));
        EXPECT_GT (h3, 1e-3 * h1) << "the case must saturate: " << c.freq << " Hz at drive " << c.drive;
        EXPECT_LT (std::abs (meanOf (added, settle, y.size())), 1e-10 * h1);
        for (int k : { 2, 4, 6 })
            EXPECT_LT (std::abs (toneAt (added, k * c.freq, kRate, settle, y.size())), 1e-10 * h1)
                << "H" << k << " at " << c.freq << " Hz, drive " << c.drive;
    }
}

// The bass band runs into a ceiling of (1 + 0.14 k) / k, and the full-band curve only bends
// what comes out of it: loud bass is held, never folded back or turned over.
TEST (TransformerStage, LoudBassIsHeldUnderItsCeilingWithItsPolarity)
{
    for (double drive : { 1.0, 3.0, 7.68, 9.72, 12.0 })
    {
        const double ceiling = (1.0 + 0.14 * drive) / drive;
        double previous = 0.0;
        for (double level : { 0.01, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 4.0, 8.0, 100.0 })
        {
            // A steady level is the slowest bass there is: the low-pass passes all of it.
            auto t = makeStage (drive);
            StereoFrame y;
            for (int i = 0; i < 20000; ++i)
                y = t.process ({ level, -level });
            EXPECT_GT (y.ch1, 0.0) << "drive " << drive << ", level " << level;
            // Past saturation the output stands still; at huge levels the cancelling terms round
            // in proportion to the level.
            EXPECT_GE (y.ch1, previous - 1e-10 * level) << "drive " << drive << ", level " << level;
            EXPECT_LT (y.ch1, ceiling) << "drive " << drive << ", level " << level;
            EXPECT_EQ (y.ch2, -y.ch1);
            previous = y.ch1;
        }
    }
}

TEST (TransformerStage, NonFiniteAndHugeInputsGiveFiniteOutput)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e7, 1.7e308 };
    auto t = makeStage (12.0);
    std::mt19937 rng (11);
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
            ASSERT_LT (std::abs (y.ch1), 1e7) << i; // a clamped spike rings out, bounded
        }
    }
}

} // namespace
