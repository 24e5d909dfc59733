#include "analysis/Harmonics.h"
#include "tests/support/EngineSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace
{

using orlo::P;
using orlo::ParameterSet;
using orlo::harmonics::Curve;
using orlo::harmonics::measure;
using orlo::harmonics::Reading;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

using orlo::testing::sectionsOff;

// Saturator fully wet with the tube stage at drive 0: the coloured path is the transformer alone.
ParameterSet transformerOnly (double transformer)
{
    auto set = sectionsOff();
    set[P::saturatorOn] = 1.0;
    set[P::satWetDry] = 0.0;
    set[P::transformer] = transformer;
    set[P::tubeStages] = 0.0;
    return set;
}

// Transformer and a biased tube, both at full drive: odd and even harmonics up high.
ParameterSet richColour()
{
    auto set = transformerOnly (1.0);
    set[P::tubeStages] = 1.0;
    set[P::tone] = 1.0;
    return set;
}

void expectSameReading (const Reading& a, const Reading& b)
{
    EXPECT_EQ (a.fundamentalDb, b.fundamentalDb);
    for (std::size_t k = 0; k < a.harmonicDb.size(); ++k)
        EXPECT_EQ (a.harmonicDb[k], b.harmonicDb[k]) << "H" << k + 2;
    EXPECT_EQ (a.thd, b.thd);
}

bool isFresh (const Reading& r)
{
    if (r.fundamentalDb != -140.0 || r.thd != 0.0)
        return false;
    for (double h : r.harmonicDb)
        if (h != -140.0)
            return false;
    return true;
}

//==============================================================================
TEST (HarmonicsMeasure, AllSectionsOffAddNothing)
{
    // 55 Hz also proves the rounding: 5.5 cycles in the window would leak into every
    // harmonic. A 20 Hz tone, two bins apart from its H2, would leak into that.
    for (const double tone : { 20.0, 55.0, 100.0, 1000.0, 5000.0 })
    {
        SCOPED_TRACE (tone);
        const auto r = measure (sectionsOff(), tone, -18.0, 0.3, false);
        EXPECT_NEAR (r.fundamentalDb, -18.0, 0.05);
        EXPECT_LT (r.thd, 1.0e-6);
        for (double h : r.harmonicDb)
            EXPECT_EQ (h, -140.0); // rounding noise reads as the floor, never below it
    }
}

TEST (HarmonicsMeasure, ToneIsRoundedToTenHertzAndClamped)
{
    struct Case
    {
        double asked, played;
    };
    const Case cases[] {
        { 55.0, 60.0 },      { 7.0, 40.0 },   { 34.0, 40.0 },  { 1004.9, 1000.0 }, { 1005.0, 1010.0 },
        { 12345.0, 5000.0 }, { -300.0, 40.0 }, { kNaN, 500.0 }, { -kInf, 500.0 },
    };
    const auto set = transformerOnly (0.7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        expectSameReading (measure (set, c.asked, -6.0, 0.0, false), measure (set, c.played, -6.0, 0.0, false));
    }
}

TEST (HarmonicsMeasure, CountsHarmonicsOnlyUpToTwentyKilohertz)
{
    struct Case
    {
        double tone;
        int highestMeasured; // harmonic number
    };
    // 2224 Hz plays at 2220 Hz, whose H9 lies at 19980 Hz; unrounded it would be above.
    const Case cases[] { { 1000.0, 10 }, { 5000.0, 4 }, { 2224.0, 9 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tone);
        const auto r = measure (richColour(), c.tone, 0.0, 0.3, false);
        EXPECT_GT (r.fundamentalDb, -20.0);
        for (int k = 2; k <= 10; ++k)
        {
            const double h = r.harmonicDb[static_cast<std::size_t> (k - 2)];
            if (k <= c.highestMeasured)
                EXPECT_GT (h, -130.0) << "H" << k;
            else
                EXPECT_EQ (h, -140.0) << "H" << k;
        }
    }
}

// 180 Hz cookbook low-pass with Q = 1/sqrt(2) of the transformer's bass split, at the
// oversampled rate, evaluated on the unit circle.
std::complex<double> bassSplitResponse (double hz)
{
    const double rate = 4.0 * 48000.0;
    const double w0 = 2.0 * kPi * 180.0 / rate;
    const double alpha = std::sin (w0) / std::sqrt (2.0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - std::cos (w0)) / 2.0 / a0, b1 = (1.0 - std::cos (w0)) / a0, b2 = b0;
    const double a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha) / a0;
    const auto z1 = std::polar (1.0, -2.0 * kPi * hz / rate);
    const auto z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

TEST (HarmonicsMeasure, QuietTransformerThirdHarmonicMatchesTheSmallSignalFormula)
{
    // For a cosine of amplitude A the stage's linear part is s (1 + 0.14 k H), H the bass
    // split's response. E(u) = tanh(u) - u = -u^3/3 + O(u^5), and the third harmonic of a
    // cube of A c cos is (A c)^3 / 4, so the added third harmonic is
    //   -(A^3 / 12) (h k^2 H^3 + (k m^2 / 12) (1 + 0.14 k H)^3)
    // with h = 1 + 0.14 k and m = 1 + k/6: the bass branch h E(k b)/k plus the full-band
    // term (k/12) E(m u)/m. At these levels the next terms are well below 0.1 dB.
    struct Case
    {
        double transformer, toneHz, levelDbfs;
    };
    const Case cases[] {
        { 0.5, 1000.0, -30.0 }, // full-band term only: the bass split is 30 dB down
        { 1.0, 1000.0, -40.0 },
        { 0.5, 100.0, -40.0 },  // both branches
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.transformer << " at " << c.toneHz << " Hz, " << c.levelDbfs << " dBFS");
        const double k = 12.0 * c.transformer * c.transformer;
        const double h = 1.0 + 0.14 * k;
        const double m = 1.0 + k / 6.0;
        const double a = std::pow (10.0, c.levelDbfs / 20.0);
        const auto bass = bassSplitResponse (c.toneHz);
        const auto linear = 1.0 + 0.14 * k * bass;
        const auto third = -(a * a * a / 12.0) * (h * k * k * bass * bass * bass + (k * m * m / 12.0) * linear * linear * linear);
        const double expectedH3Db = 20.0 * std::log10 (std::abs (third) / (a * std::abs (linear)));

        const auto r = measure (transformerOnly (c.transformer), c.toneHz, c.levelDbfs, 0.3, false);
        EXPECT_NEAR (r.fundamentalDb, 20.0 * std::log10 (a * std::abs (linear)), 0.05);
        EXPECT_NEAR (r.harmonicDb[1], expectedH3Db, 0.5);
        // Both curves are odd: no even harmonics.
        EXPECT_LE (r.harmonicDb[0], -130.0);
        EXPECT_LE (r.harmonicDb[2], -130.0);
    }
}

TEST (HarmonicsMeasure, OutOfRangeLevelsAndSettleTimesAreClamped)
{
    // Tube gain 1.6 keeps even the 1e-6 floor above the muting threshold.
    auto set = transformerOnly (0.5);
    set[P::tubeStages] = 1.0;
    set[P::tone] = 0.0;

    struct Case
    {
        double level, settle, sameLevel, sameSettle;
    };
    const Case cases[] {
        { kNaN, 0.3, -48.0, 0.3 },   { kInf, 0.3, -48.0, 0.3 },  { -kInf, 0.3, -48.0, 0.3 },
        { 30.0, 0.3, 24.0, 0.3 },    { -130.0, 0.3, -120.0, 0.3 }, // below -120 dBFS the amplitude is 1e-6
        { -18.0, kNaN, -18.0, 0.0 }, { -18.0, -1.0, -18.0, 0.049 }, { -18.0, kInf, -18.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "level " << c.level << ", settle " << c.settle);
        const auto r = measure (set, 1000.0, c.level, c.settle, false);
        EXPECT_FALSE (isFresh (r));
        expectSameReading (r, measure (set, 1000.0, c.sameLevel, c.sameSettle, false));
    }
}

TEST (HarmonicsMeasure, MutedOutputGivesAFreshReading)
{
    // Input Gain into a fully wet compressor: 0 is silence; 0.005 is -32 dB x (0.05)^2,
    // about -84 dB, which leaves a -48 dBFS tone near 2.5e-7, under the 1e-6 threshold.
    struct Case
    {
        double inputGain, levelDbfs;
    };
    for (const auto& c : { Case { 0.0, 0.0 }, Case { 0.005, -48.0 } })
    {
        SCOPED_TRACE (c.inputGain);
        auto set = sectionsOff();
        set[P::compressorOn] = 1.0;
        set[P::compWetDry] = 0.0;
        set[P::inGain_L] = c.inputGain;
        set[P::inGain_R] = c.inputGain;
        EXPECT_TRUE (isFresh (measure (set, 1000.0, c.levelDbfs, 0.3, false)));
    }
}

//==============================================================================
Reading readingNumber (int i)
{
    Reading r;
    r.fundamentalDb = -50.0 + i;
    for (std::size_t k = 0; k < r.harmonicDb.size(); ++k)
        r.harmonicDb[k] = -100.0 + i + static_cast<double> (k);
    r.thd = std::pow (10.0, (-80.0 + 2.0 * i) / 20.0);
    return r;
}

TEST (HarmonicsMix, InterpolatesEveryValueInDb)
{
    Reading a, b;
    a.fundamentalDb = -20.0;
    b.fundamentalDb = -10.0;
    a.harmonicDb[3] = -60.0;
    b.harmonicDb[3] = -100.0;
    a.thd = 0.01;  // -40 dB
    b.thd = 1e-4;  // -80 dB

    const auto r = orlo::harmonics::mix (a, b, 0.25);
    EXPECT_DOUBLE_EQ (r.fundamentalDb, -17.5);
    EXPECT_DOUBLE_EQ (r.harmonicDb[3], -70.0);
    EXPECT_DOUBLE_EQ (r.harmonicDb[0], -140.0);
    EXPECT_NEAR (r.thd, std::pow (10.0, -50.0 / 20.0), 1e-12);

    // A THD of 0 counts as -140 dB; at or below -140 the result is 0 again.
    Reading silent;
    EXPECT_NEAR (orlo::harmonics::mix (a, silent, 0.5).thd, std::pow (10.0, -90.0 / 20.0), 1e-15);
    silent.thd = 1e-7;
    EXPECT_EQ (orlo::harmonics::mix (silent, Reading {}, 0.5).thd, 0.0);
}

TEST (HarmonicsMix, OutOfRangeFractionsGiveAnEnd)
{
    const auto a = readingNumber (2), b = readingNumber (7);
    expectSameReading (orlo::harmonics::mix (a, b, kNaN), a);
    expectSameReading (orlo::harmonics::mix (a, b, -3.0), a);
    expectSameReading (orlo::harmonics::mix (a, b, 2.0), b);
}

TEST (HarmonicsReadingAt, ReadsBetweenAndBesideTheValidLevels)
{
    Curve curve;
    for (int i = 0; i < orlo::harmonics::kNumLevels; ++i)
        curve.readings[static_cast<std::size_t> (i)] = readingNumber (i);

    const auto allValid = [&] { curve.valid.fill (true); };
    const auto onlyValid = [&] (int i) {
        curve.valid.fill (false);
        curve.valid[static_cast<std::size_t> (i)] = true;
    };

    Reading out;
    allValid();
    ASSERT_TRUE (orlo::harmonics::readingAt (curve, 6.0, out));
    expectSameReading (out, readingNumber (18));

    // Halfway between -48 and -45 dBFS.
    ASSERT_TRUE (orlo::harmonics::readingAt (curve, -46.5, out));
    EXPECT_DOUBLE_EQ (out.fundamentalDb, -49.5);
    EXPECT_DOUBLE_EQ (out.harmonicDb[4], -95.5);
    EXPECT_NEAR (out.thd, std::pow (10.0, -79.0 / 20.0), 1e-15);

    struct Clamped
    {
        double level;
        int reading;
    };
    for (const auto& c : { Clamped { kNaN, 0 }, Clamped { -100.0, 0 }, Clamped { 100.0, 18 }, Clamped { -21.0, 9 } })
    {
        SCOPED_TRACE (c.level);
        ASSERT_TRUE (orlo::harmonics::readingAt (curve, c.level, out));
        expectSameReading (out, readingNumber (c.reading));
    }

    // -40.5 dBFS lies between levels 2 and 3: either one alone stands for it.
    for (const int valid : { 2, 3 })
    {
        onlyValid (valid);
        ASSERT_TRUE (orlo::harmonics::readingAt (curve, -40.5, out));
        expectSameReading (out, readingNumber (valid));
    }

    onlyValid (5);
    out = readingNumber (11);
    EXPECT_FALSE (orlo::harmonics::readingAt (curve, -40.5, out));
    expectSameReading (out, readingNumber (11));
}

} // namespace
