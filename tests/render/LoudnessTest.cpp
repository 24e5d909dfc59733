#include "tools/render/Loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{

using namespace orlo::render;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

using Planar = std::vector<std::vector<double>>;

double fromDb (double db) { return std::pow (10.0, db / 20.0); }

// Stretches of a 1 kHz sine, each at its own peak level, on every channel alike.
struct Tone
{
    double peakDbfs;
    double seconds;
};

Planar sineSequence (int channels, std::initializer_list<Tone> tones, double frequency = 1000.0)
{
    std::vector<double> samples;
    for (const auto& tone : tones)
    {
        const auto n = static_cast<std::size_t> (std::lround (tone.seconds * kRate));
        for (std::size_t i = 0; i < n; ++i)
            samples.push_back (fromDb (tone.peakDbfs) * std::sin (2.0 * kPi * frequency * static_cast<double> (samples.size()) / kRate));
    }
    return Planar (static_cast<std::size_t> (channels), samples);
}

Planar constant (int channels, double seconds, double value)
{
    return Planar (static_cast<std::size_t> (channels), std::vector<double> (static_cast<std::size_t> (seconds * kRate), value));
}

struct Measured
{
    LoudnessFigures figures;
    std::vector<float> shortTerm;
};

Measured measure (const Planar& p)
{
    LoudnessMeter meter;
    meter.prepare (kRate, static_cast<int> (p.size()));
    for (std::size_t i = 0; i < p[0].size(); ++i)
        meter.add (p[0][i], p.size() > 1 ? p[1][i] : 0.0);
    meter.finish();
    return { meter.figures(), meter.shortTerm() };
}

//==============================================================================
// EBU Tech 3341's minimum requirements: stereo 1 kHz sines read their peak level in
// LUFS, whichever window measures them, and the relative gate ignores the quiet parts.
TEST (Loudness, Tech3341SinesReadTheirLevel)
{
    struct Case
    {
        const char* what;
        Planar signal;
        double lufs;
    };
    const Case cases[] {
        { "-23 dBFS", sineSequence (2, { { -23.0, 20.0 } }), -23.0 },
        { "-33 dBFS", sineSequence (2, { { -33.0, 20.0 } }), -33.0 },
        { "gated: -36, -23, -36 dBFS", sineSequence (2, { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }), -23.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto f = measure (c.signal).figures;
        ASSERT_TRUE (f.integrated.has());
        EXPECT_NEAR (f.integrated.value, c.lufs, 0.1);
        EXPECT_NEAR (f.maxMomentary.value, c.lufs, 0.1);
        EXPECT_NEAR (f.maxShortTerm.value, c.lufs, 0.1);
    }
}

// EBU Tech 3342's loudness range cases: 20 s stretches of stereo 1 kHz sine.
TEST (Loudness, Tech3342LoudnessRange)
{
    struct Case
    {
        Planar signal;
        double lu;
    };
    const Case cases[] {
        { sineSequence (2, { { -20.0, 20.0 }, { -30.0, 20.0 } }), 10.0 },
        { sineSequence (2, { { -20.0, 20.0 }, { -15.0, 20.0 } }), 5.0 },
        { sineSequence (2, { { -40.0, 20.0 }, { -20.0, 20.0 } }), 20.0 },
        { sineSequence (2, { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }), 15.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lu);
        const auto f = measure (c.signal).figures;
        ASSERT_TRUE (f.range.has());
        EXPECT_NEAR (f.range.value, c.lu, 1.0);
    }
}

// A sine at a quarter of the rate sampled at 45 degrees: every sample is at 1/sqrt(2)
// of the peak the wave reaches between them. At 96 kHz the meter interpolates by two
// rather than four, which still lands on that peak. After a louder low tone whose
// samples outdo the quarter-rate sine's, the sine must still be looked between.
TEST (Loudness, TruePeakFindsThePeakBetweenSamples)
{
    struct Case
    {
        double rate;
        double lowToneSeconds; // a 100 Hz sine at 0.6 before the quarter-rate sine
    };
    const double amplitude = 0.7;
    for (const auto& c : { Case { 48000.0, 0.0 }, Case { 44100.0, 0.0 }, Case { 96000.0, 0.0 }, Case { 48000.0, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, low tone " << c.lowToneSeconds << " s");
        std::vector<double> samples;
        for (int i = 0; i < static_cast<int> (c.lowToneSeconds * c.rate); ++i)
            samples.push_back (0.6 * std::sin (2.0 * kPi * 100.0 * i / c.rate));
        for (int i = 0; i < static_cast<int> (c.rate); ++i)
            samples.push_back (amplitude * std::sin (kPi / 2.0 * i + kPi / 4.0));

        LoudnessMeter meter;
        meter.prepare (c.rate, 2);
        for (const double x : samples)
            meter.add (x, x);
        meter.finish();
        const auto truePeak = meter.figures().truePeak;
        ASSERT_TRUE (truePeak.has());
        const double above = truePeak.value - 20.0 * std::log10 (amplitude / std::sqrt (2.0));
        EXPECT_GE (above, 3.0103 - 0.4);
        EXPECT_LE (above, 3.0103 + 0.2);
    }
}

// A file that ends on its loudest sample reads at least that sample's level: the points around
// the last samples are measured as if silence followed.
TEST (Loudness, TruePeakReachesTheLastSamples)
{
    for (const int last : { 1, 3, 6 })
    {
        SCOPED_TRACE (testing::Message() << "loudest sample " << last << " from the end");
        Planar p = sineSequence (2, { { -20.0, 0.5 } });
        for (auto& channel : p)
            channel[channel.size() - static_cast<std::size_t> (last)] = 0.9;
        const auto truePeak = measure (p).figures.truePeak;
        ASSERT_TRUE (truePeak.has());
        EXPECT_GE (truePeak.value, 20.0 * std::log10 (0.9));
    }
}

// BS.1770 weighs each channel by one: a mono file is one channel, 3.01 LU below the
// same signal on two, and a stereo file with one channel silent reads like it.
TEST (Loudness, MonoIsOneChannelNotAPair)
{
    const auto tone = sineSequence (1, { { -20.0, 5.0 } })[0];
    const std::vector<double> silence (tone.size(), 0.0);
    const double pairDb = 10.0 * std::log10 (2.0);

    const auto both = measure ({ tone, tone }).figures;
    for (const auto& one : { measure ({ tone }).figures, measure ({ tone, silence }).figures })
    {
        EXPECT_NEAR (both.integrated.value - one.integrated.value, pairDb, 0.01);
        EXPECT_NEAR (both.maxMomentary.value - one.maxMomentary.value, pairDb, 0.01);
        EXPECT_NEAR (both.maxShortTerm.value - one.maxShortTerm.value, pairDb, 0.01);
        EXPECT_NEAR (both.truePeak.value, one.truePeak.value, 1e-9); // a peak is a peak
    }
}

// One value every 100 ms from the first complete 3 s window to the end.
TEST (Loudness, ShortTermTraceStartsWithTheFirstFullWindow)
{
    const auto m = measure (sineSequence (2, { { -23.0, 10.0 } }));
    ASSERT_EQ (m.shortTerm.size(), 71u);
    for (const float lufs : m.shortTerm)
        EXPECT_NEAR (lufs, -23.0, 0.1);
}

//==============================================================================
// Where the standard gives no value the figure says why, and none is infinite or NaN.
TEST (Loudness, FiguresTheStandardLeavesUndefinedSayWhy)
{
    using A = std::optional<Absence>; // nullopt: not asserted
    struct Case
    {
        const char* what;
        Planar signal;
        A integrated, range, momentary, shortTerm, truePeak;
    };
    const Absence none = Absence::none, tooShort = Absence::tooShort, silent = Absence::silent;
    std::vector<double> square (static_cast<std::size_t> (5 * kRate));
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 == 0 ? 1.0 : -1.0; // 1 kHz

    const Case cases[] {
        { "silence", constant (2, 5.0, 0.0), silent, silent, silent, silent, silent },
        { "300 ms", sineSequence (2, { { -20.0, 0.3 } }), tooShort, tooShort, tooShort, tooShort, none },
        { "1 s", sineSequence (2, { { -20.0, 1.0 } }), none, tooShort, none, tooShort, none },
        { "DC only", constant (2, 5.0, 0.5), std::nullopt, std::nullopt, std::nullopt, std::nullopt, none },
        { "full-scale square", { square, square }, none, none, none, none, none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto f = measure (c.signal).figures;
        const std::pair<const LoudnessFigure*, A> checks[] {
            { &f.integrated, c.integrated }, { &f.range, c.range }, { &f.maxMomentary, c.momentary },
            { &f.maxShortTerm, c.shortTerm }, { &f.truePeak, c.truePeak },
        };
        for (const auto& [figure, expected] : checks)
        {
            if (expected)
            {
                EXPECT_EQ (figure->why, *expected);
            }
            EXPECT_EQ (figure->has(), std::isfinite (figure->value));
        }
    }

    // The square's samples sit at full scale; the wave between them rises above it.
    EXPECT_GT (measure ({ square, square }).figures.truePeak.value, 0.0);
}

} // namespace
