/*
 * Tests the stereo spatializer stage by feeding it tones, noise and silence and checking the
 * results against analytic filter responses or against a second stage. Each test builds its stage
 * through makeStage, which prepares it at a rate and then snaps it to its settings, so it starts
 * with no glide. Later setParams calls glide or fade toward new settings. Tone tests split input
 * and output into mid and side, wait for the filters to settle, and divide the output tone's
 * phasor (from toneAt) by the input's to get a complex gain. Other tests track redesign timing,
 * switching steps, decay to exact zeros, and bounded output.
 */
#include "ToneAnalysis.h"

#include "dsp/SpatializerStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace orlo;
using namespace orlo::test;

// sineAt always uses this rate for its phase, even when makeStage is given another rate. Only
// stages made at this rate see tones at their stated frequency.
constexpr double kRate = 48000.0; // the host rate

// Only these four fields are set; any other SpatialParams field keeps its default.
SpatialParams spatial (double airMidDb, double airSideDb, double sideGain, double monoBassHz)
{
    SpatialParams p;
    p.airMidDb = airMidDb;
    p.airSideDb = airSideDb;
    p.sideGain = sideGain;
    p.monoBassHz = monoBassHz;
    return p;
}

// No air, unity side gain and no Mono Bass corner: the first test requires these settings to pass
// input through bit for bit.
const SpatialParams kNeutral = spatial (0.0, 0.0, 1.0, 0.0);

// Prepares at the rate before snapping, so the filters are designed for that rate and sit at p
// from the first sample.
std::unique_ptr<SpatializerStage> makeStage (const SpatialParams& p, double rate = kRate)
{
    auto s = std::make_unique<SpatializerStage>();
    s->prepare (rate);
    s->snapParams (p);
    return s;
}

// Sample n of a tone at the host rate; for example, 1000 Hz repeats every 48 samples.
double sineAt (double freq, double amp, std::size_t n, double phase = 0.0)
{
    return amp * std::sin (2.0 * kPi * freq * static_cast<double> (n) / kRate + phase);
}

struct MidSide
{
    std::vector<double> mid, side;
};

// Mid and side as half sum and half difference, the inverse of the {m + sd, m - sd} framing the
// tests use. For example, L 0.7 and R 0.1 give mid 0.4 and side 0.3.
MidSide midSideOf (const std::vector<StereoFrame>& frames)
{
    MidSide ms { std::vector<double> (frames.size()), std::vector<double> (frames.size()) };
    for (std::size_t n = 0; n < frames.size(); ++n)
    {
        ms.mid[n] = 0.5 * (frames[n].ch1 + frames[n].ch2);
        ms.side[n] = 0.5 * (frames[n].ch1 - frames[n].ch2);
    }
    return ms;
}

TEST (SpatializerStage, NeutralSettingsPassTheInputBitForBit)
{
    // Straight after a jump, and after gliding back from everything on.
    for (bool glidedBack : { false, true })
    {
        // The glided-back case starts with every section on, runs noise through it, then glides to
        // neutral.
        auto s = makeStage (glidedBack ? spatial (1.5, 3.0, 2.0, 120.0) : kNeutral);
        std::mt19937 rng (17);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        int settled = 0;
        if (glidedBack)
        {
            for (int i = 0; i < 5000; ++i)
                s->process ({ noise (rng), noise (rng) });
            s->setParams (kNeutral);
            // At 48 kHz this is 960 + 2 = 962 samples before exact equality is demanded.
            settled = static_cast<int> (std::lround (0.02 * kRate)) + 2; // the glide, then two samples of shelf state
        }
        for (int i = 0; i < 20000; ++i)
        {
            const StereoFrame x { noise (rng), noise (rng) };
            const StereoFrame y = s->process (x);
            if (i >= settled)
            {
                ASSERT_EQ (y.ch1, x.ch1) << glidedBack << " at " << i;
                ASSERT_EQ (y.ch2, x.ch2) << glidedBack << " at " << i;
            }
        }
    }
}

TEST (SpatializerStage, WidthZeroGivesTheMidOnBothSides)
{
    for (double airMidDb : { 0.0, 1.5 })
    {
        auto s = makeStage (spatial (airMidDb, 3.0, 0.0, 0.0));
        // This stage keeps the mid processing but leaves the side alone, so its mid is what the
        // width-zero stage must put on both channels.
        auto reference = makeStage (spatial (airMidDb, 0.0, 1.0, 0.0)); // the same mid, side untouched
        std::mt19937 rng (19);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        for (int i = 0; i < 5000; ++i)
        {
            const StereoFrame x { noise (rng), noise (rng) };
            const StereoFrame y = s->process (x);
            const StereoFrame r = reference->process (x);
            const double mid = 0.5 * (r.ch1 + r.ch2);
            ASSERT_NEAR (y.ch1, mid, 1e-15) << i;
            ASSERT_NEAR (y.ch2, mid, 1e-15) << i;
            if (airMidDb == 0.0)
            {
                // With no mid air, the output mid must also equal the raw input mid.
                ASSERT_NEAR (y.ch1, 0.5 * (x.ch1 + x.ch2), 1e-15) << i;
            }
        }
    }
}

// Air shelves the mid and (twice as much) the side at 10 kHz; Width scales the side.
TEST (SpatializerStage, AirAndWidthShapeMidAndSide)
{
    struct Case
    {
        double freq;
        double airMidDb;
        double airSideDb;
        double width;
    };
    const Case cases[] = {
        { 1000.0, 1.5, 3.0, 1.0 },
        { 10000.0, 1.5, 3.0, 1.0 },
        { 18000.0, 1.5, 3.0, 1.9952623149688795 },
        { 15000.0, 0.75, 1.5, 0.5 },
        { 300.0, 0.0, 0.0, 1.9952623149688795 },
    };
    for (const auto& c : cases)
    {
        auto s = makeStage (spatial (c.airMidDb, c.airSideDb, c.width, 0.0));
        // 0.1 s holds a whole number of periods of every case.
        const std::size_t settle = 4800, length = 4800;
        std::vector<StereoFrame> in (settle + length), out (settle + length);
        for (std::size_t n = 0; n < in.size(); ++n)
        {
            // Mid and side get different amplitudes and a one-radian phase offset, so a mix-up
            // between them shows in the measured gains.
            const double m = sineAt (c.freq, 0.4, n), sd = sineAt (c.freq, 0.3, n, 1.0);
            in[n] = { m + sd, m - sd };
            out[n] = s->process (in[n]);
        }
        const MidSide x = midSideOf (in), y = midSideOf (out);
        // Dividing output phasor by input phasor after the settle compares phase as well as
        // magnitude.
        const Complex midGain = toneAt (y.mid, c.freq, kRate, settle, in.size()) / toneAt (x.mid, c.freq, kRate, settle, in.size());
        const Complex sideGain = toneAt (y.side, c.freq, kRate, settle, in.size()) / toneAt (x.side, c.freq, kRate, settle, in.size());

        // At 0 dB the expected response is exactly 1, without evaluating the shelf formula. The
        // side expectation is the width times its own shelf.
        const auto shelf = [&] (double db) { return db == 0.0 ? Complex (1.0) : highShelfResponse (c.freq, 10000.0, db, 0.7, kRate); };
        EXPECT_NEAR (std::abs (midGain - shelf (c.airMidDb)), 0.0, 1e-9) << c.freq << " Hz";
        EXPECT_NEAR (std::abs (sideGain - c.width * shelf (c.airSideDb)), 0.0, 1e-9) << c.freq << " Hz";
    }
}

TEST (SpatializerStage, MonoBassHighPassesTheSideAndLeavesTheMid)
{
    struct Case
    {
        double freq;
        double expectedDb; // of a 4th-order Butterworth at 120 Hz, worked out below; for orientation
    };
    // The expected values put 40 Hz far into the stopband, 120 Hz at the corner and 480 Hz in the
    // passband.
    const Case cases[] = { { 40.0, -38.2 }, { 120.0, -3.0 }, { 480.0, 0.0 } };
    for (const auto& c : cases)
    {
        auto s = makeStage (spatial (0.0, 0.0, 1.0, 120.0));
        // 0.5 s (24000 samples) lets the high-pass settle; 4800 samples hold whole periods of 40,
        // 120 and 480 Hz.
        const std::size_t settle = static_cast<std::size_t> (0.5 * kRate), length = 4800; // whole periods of each
        std::vector<StereoFrame> in (settle + length), out (settle + length);
        for (std::size_t n = 0; n < in.size(); ++n)
        {
            // The mid always carries a 40 Hz tone plus the case tone, so the check below shows the
            // mid is untouched even at frequencies the side loses.
            const double m = sineAt (40.0, 0.3, n, 1.0) + sineAt (c.freq, 0.2, n), sd = sineAt (c.freq, 0.5, n);
            in[n] = { m + sd, m - sd };
            out[n] = s->process (in[n]);
            const double midIn = 0.5 * (in[n].ch1 + in[n].ch2), midOut = 0.5 * (out[n].ch1 + out[n].ch2);
            // Checked on every sample from the first, not only after settling.
            ASSERT_NEAR (midOut, midIn, 1e-15) << c.freq << " Hz at " << n;
        }
        const MidSide x = midSideOf (in), y = midSideOf (out);
        const double gain = std::abs (toneAt (y.side, c.freq, kRate, settle, in.size())) / std::abs (toneAt (x.side, c.freq, kRate, settle, in.size()));
        const double expected = butterworth4HighPassMagnitude (c.freq, 120.0, kRate);
        EXPECT_NEAR (20.0 * std::log10 (gain), 20.0 * std::log10 (expected), 0.02) << c.freq << " Hz";
        // Checks the analytic magnitude itself against the listed figures, so a wrong corner or
        // order in the helper is caught.
        EXPECT_NEAR (20.0 * std::log10 (expected), c.expectedDb, 0.1) << c.freq << " Hz";
    }
}

// Switched on from rest, the high-pass is at its new corner at once and only fades in.
TEST (SpatializerStage, MonoBassSwitchedOnFromRestFadesInAtItsCorner)
{
    auto switched = makeStage (kNeutral);
    auto on = makeStage (spatial (0.0, 0.0, 1.0, 200.0));
    auto off = makeStage (kNeutral);
    // Zero frames put every filter state at rest before the switch.
    for (int i = 0; i < 1000; ++i) // at rest in silence, so every filter state is 0
        switched->process ({});
    switched->setParams (spatial (0.0, 0.0, 1.0, 200.0));

    // 0.01 s is 480 samples at 48 kHz.
    const int fade = static_cast<int> (std::lround (0.01 * kRate));
    for (int n = 0; n < 3 * fade; ++n)
    {
        const double sd = sineAt (90.0, 0.5, static_cast<std::size_t> (n));
        const StereoFrame x { 0.1 + sd, 0.1 - sd };
        const StereoFrame a = switched->process (x), b = on->process (x), c = off->process (x);
        const double sideA = 0.5 * (a.ch1 - a.ch2), sideB = 0.5 * (b.ch1 - b.ch2), sideC = 0.5 * (c.ch1 - c.ch2);
        // The side must be a linear crossfade from the untouched side to the high-passed side. The
        // weight is 1/480 on the first sample and reaches 1 at sample 479, where the output must
        // equal the always-on stage exactly.
        const double q = std::min (n + 1, fade) / static_cast<double> (fade);
        ASSERT_NEAR (sideA, sideC + q * (sideB - sideC), 1e-12) << n;
        if (n + 1 >= fade)
        {
            ASSERT_EQ (a.ch1, b.ch1) << n;
            ASSERT_EQ (a.ch2, b.ch2) << n;
        }
    }
}

// Switching Mono Bass on and off moves no sample much further than the tone itself moves.
TEST (SpatializerStage, MonoBassSwitchesWithoutAClick)
{
    struct Case
    {
        double freq;
        bool established; // the corner was in use before; else the stage is fresh and the corner jumps
    };
    // Near the corner (about 150 to 250 Hz) the phase of the high-passed tone differs so much that
    // the 10 ms fade's own slope adds some 7 % to the tone's; below 40 Hz likewise.
    const Case cases[] = { { 40.0, true }, { 60.0, true }, { 100.0, true }, { 500.0, true }, { 1000.0, true },
                           { 30.0, false }, { 60.0, false }, { 100.0, false }, { 250.0, false } };
    constexpr double amp = 0.5;
    const SpatialParams on = spatial (0.0, 0.0, 1.0, 120.0);
    const int fade = static_cast<int> (std::lround (0.01 * kRate));
    for (const auto& c : cases)
    {
        auto s = makeStage (c.established ? on : kNeutral);
        // The switch comes at 14400 samples and the switch back at 24000. Steps are measured only
        // after 12000, which leaves out the fresh filters' start-up.
        const std::size_t first = static_cast<std::size_t> (0.3 * kRate), second = static_cast<std::size_t> (0.5 * kRate);
        const std::size_t from = static_cast<std::size_t> (0.25 * kRate), length = static_cast<std::size_t> (0.7 * kRate);

        StereoFrame previousIn {}, previousOut {};
        double stepIn = 0.0, stepOut = 0.0, peakWhileOn = 0.0;
        for (std::size_t n = 0; n < length; ++n)
        {
            if (n == first)
                s->setParams (c.established ? kNeutral : on);
            if (n == second)
                s->setParams (c.established ? on : kNeutral);
            const double sd = sineAt (c.freq, amp, n);
            const StereoFrame x { sd, -sd };
            const StereoFrame y = s->process (x);
            if (n > from)
            {
                stepIn = std::max ({ stepIn, std::abs (x.ch1 - previousIn.ch1), std::abs (x.ch2 - previousIn.ch2) });
                stepOut = std::max ({ stepOut, std::abs (y.ch1 - previousOut.ch1), std::abs (y.ch2 - previousOut.ch2) });
            }
            // Peaks are taken 4800 samples after Mono Bass was turned on: after the second switch
            // for an established corner, and between the two switches for a fresh stage.
            const bool settledOn = c.established ? (n > second + 4800) : (n > first + 4800 && n < second);
            if (settledOn)
                peakWhileOn = std::max (peakWhileOn, std::abs (y.ch1));
            previousIn = x;
            previousOut = y;
        }
        if (c.established)
        {
            // The output may step at most 5 % more than the input tone, plus 1e-4.
            EXPECT_LE (stepOut, 1.05 * stepIn + 1e-4) << c.freq << " Hz";
        }
        else
        {
            // The high-pass leaves its resting corner for the new one as the fade begins; its settling
            // is heard through the fade, at most one fade step (2 amp / fade) on top of the tone's.
            EXPECT_LE (stepOut, stepIn + 2.0 * amp / fade) << c.freq << " Hz, fresh";
        }
        // The switch did act: the side tone was high-passed while on.
        EXPECT_NEAR (peakWhileOn, amp * butterworth4HighPassMagnitude (c.freq, 120.0, kRate), 0.01 * amp) << c.freq << " Hz";
    }
}

// During a glide the filters follow every 16th sample and once more when it lands, on the
// design a jump would have made.
TEST (SpatializerStage, GlidesRedesignEvery16SamplesAndOnLanding)
{
    struct Case
    {
        double rate;
        bool air; // else the Mono Bass corner glides
    };
    for (const Case c : { Case { 48000.0, true }, Case { 44100.0, true }, Case { 44100.0, false } })
    {
        const SpatialParams from = c.air ? spatial (0.0, 0.0, 1.0, 0.0) : spatial (0.0, 0.0, 1.0, 100.0);
        const SpatialParams to = c.air ? spatial (1.5, 3.0, 1.0, 0.0) : spatial (0.0, 0.0, 1.0, 300.0);
        auto s = makeStage (from, c.rate);
        s->setParams (to);
        // For Air, the side shelf is watched and the mid shelf is compared at landing. For Mono
        // Bass, section 1 is watched and section 0 is compared.
        const auto filter = [&] (const SpatializerStage& st) -> const Biquad& { return c.air ? st.sideAirShelf() : st.monoBassSection (1); };

        // This is 960 samples at 48 kHz and 882 at 44.1 kHz.
        const int glide = static_cast<int> (std::lround (0.02 * c.rate));
        Biquad previous = filter (*s);
        for (int n = 1; n <= glide + 50; ++n)
        {
            s->process ({ 0.1, -0.1 });
            // At 44.1 kHz, redesigns are due at 16, 32, and so on up to 880, then at the landing
            // on 882. At 48 kHz the glide of 960 is itself a multiple of 16 and counts once.
            const bool due = (n % 16 == 0 && n < glide) || n == glide;
            // A missed redesign and an extra one both fail, including during the 50 samples after
            // landing.
            ASSERT_EQ (! sameCoefficients (filter (*s), previous), due) << c.rate << " Hz, sample " << n;
            previous = filter (*s);
        }
        // The landing must produce the same coefficients as snapping straight to the target.
        auto jumped = makeStage (to, c.rate);
        EXPECT_TRUE (sameCoefficients (filter (*s), filter (*jumped))) << c.rate;
        if (c.air)
        {
            EXPECT_TRUE (sameCoefficients (s->midAirShelf(), jumped->midAirShelf())) << c.rate;
        }
        else
        {
            EXPECT_TRUE (sameCoefficients (s->monoBassSection (0), jumped->monoBassSection (0))) << c.rate;
        }
    }
}

// Filter state must not linger as denormals once the input falls silent.
TEST (SpatializerStage, SilenceAfterSignalSettlesToExactZeros)
{
    auto s = makeStage (spatial (1.5, 3.0, 1.5, 120.0));
    std::mt19937 rng (31);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int i = 0; i < 5000; ++i)
        s->process ({ noise (rng), noise (rng) });

    int lastNonZero = -1;
    // Two seconds of silence; output must be exactly zero by the end of the first.
    const int length = 2 * static_cast<int> (kRate);
    for (int i = 0; i < length; ++i)
    {
        const StereoFrame y = s->process ({});
        if (y.ch1 != 0.0 || y.ch2 != 0.0)
            lastNonZero = i;
    }
    EXPECT_LT (lastNonZero, length / 2);
    // All four filters must hold exact zeros, not denormals.
    for (const Biquad* f : { &s->midAirShelf(), &s->sideAirShelf(), &s->monoBassSection (0), &s->monoBassSection (1) })
    {
        EXPECT_EQ (f->s1, 0.0);
        EXPECT_EQ (f->s2, 0.0);
    }
}

// Below 20 kHz host rate the 10 kHz air corner lies past Nyquist; the shelf must stay stable.
TEST (SpatializerStage, AirStaysStableAtLowHostRates)
{
    for (double rate : { 11025.0, 16000.0, 22050.0 })
    {
        auto s = makeStage (spatial (1.5, 3.0, 1.9952623149688795, 500.0), rate);
        std::mt19937 rng (23);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        double peak = 0.0;
        // One second of noise at each rate. A peak under 10 shows the shelf did not blow up.
        for (int i = 0; i < static_cast<int> (rate); ++i)
        {
            const StereoFrame y = s->process ({ noise (rng), noise (rng) });
            peak = std::max ({ peak, std::abs (y.ch1), std::abs (y.ch2) });
        }
        EXPECT_LT (peak, 10.0) << rate;
    }
}

TEST (SpatializerStage, NonFiniteAndHugeInputsGiveFiniteOutput)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e7, 1.7e308 };
    auto s = makeStage (spatial (1.5, 3.0, 1.9952623149688795, 120.0));
    std::mt19937 rng (29);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int i = 0; i < 6000; ++i)
    {
        // A spike every 500 samples, at 250, 750 and so on.
        const bool spike = i % 500 == 250;
        const double x1 = spike ? bad[(i / 500) % 6] : noise (rng);
        // Offsetting by 3 pairs the bad values differently on the two channels. At i = 250 these
        // are NaN and -inf; at i = 750 they are inf and -1e7.
        const double x2 = spike ? bad[(i / 500 + 3) % 6] : noise (rng);
        const StereoFrame y = s->process ({ x1, x2 });
        ASSERT_TRUE (std::isfinite (y.ch1) && std::isfinite (y.ch2)) << i;
        // The bound applies to every ordinary sample, including those just after a spike, so state
        // left by a spike must stay bounded.
        if (std::abs (x1) <= 1.0 && std::abs (x2) <= 1.0)
        {
            ASSERT_LT (std::max (std::abs (y.ch1), std::abs (y.ch2)), 1e7) << i;
        }
    }
}

} // namespace
