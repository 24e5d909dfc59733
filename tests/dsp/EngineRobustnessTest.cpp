// Hostile input through the whole engine: non-finite, huge and denormal programme and key
// samples, and parameter sets at and beyond every end of the stored domain, at the lowest,
// a common and the highest supported host rate.

#include "dsp/BlockEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDenormal = 1.0e-310;
constexpr double kRates[] { 11025.0, 48000.0, 384000.0 };

// -18 dBFS peak.
const double kSineAmplitude = std::pow (10.0, -18.0 / 20.0);

// The engine takes its input no further than this.
constexpr double kInputClamp = 1.0e6;

// The most any setting can lift a signal, in dB: Input Gain +12, Output Gain +20, Width's
// side gain about +6, Air's side shelf +3, and the mid/side decode adding the two halves (+6).
// Filter ringing (interpolator, decimator, shelves, high-passes) and the two saturation stages
// get a generous 20 dB on top: a recursion that runs away passes any fixed bound within
// milliseconds, while a stable one never comes near.
const double kRunawayBound = kInputClamp * std::pow (10.0, (12.0 + 20.0 + 6.0 + 3.0 + 6.0 + 20.0) / 20.0);

enum class Key { none, stereo, mono };

struct Config
{
    std::string name;
    ParameterSet set;
    Key key;
};

void PrintTo (const Config& c, std::ostream* os) { *os << c.name; }

ParameterSet allAt (double v)
{
    ParameterSet s;
    s.values.fill (v);
    return s;
}

ParameterSet busy()
{
    auto s = ParameterSet::defaults();
    s[P::compressorOn] = 1.0;
    s[P::saturatorOn] = 1.0;
    s[P::spatializerOn] = 1.0;
    s[P::compAmount_L] = 0.8;
    s[P::compAmount_R] = 0.6;
    s[P::timeConst_L] = 0.0;
    s[P::timeConst_R] = 0.0;
    s[P::transformer] = 0.9;
    s[P::tubeStages] = 0.8;
    s[P::tone] = 0.7;
    s[P::satWetDry] = 0.3;
    s[P::compWetDry] = 0.2;
    s[P::air] = 0.8;
    s[P::width] = 0.9;
    s[P::monoBass] = 0.4;
    s[P::scLowCut] = 0.5;
    s[P::scToneShift] = 0.8;
    s[P::headroom] = 0.1;
    s[P::balance_L] = 1.0;
    s[P::balance_R] = 0.0;
    s[P::dcThresh_L] = 0.9;
    s[P::dcThresh_R] = 0.1;
    return s;
}

ParameterSet with (ParameterSet s, std::initializer_list<std::pair<P, double>> changes)
{
    for (const auto& [p, v] : changes)
        s[p] = v;
    return s;
}

std::vector<Config> configs()
{
    return {
        { "ClassicAllSections", busy(), Key::none },
        { "ModernAllSections", with (busy(), { { P::compMode, 1.0 } }), Key::none },
        { "ClassicMidSideUnlinked", with (busy(), { { P::msMode, 1.0 }, { P::linkControls, 0.0 } }), Key::none },
        { "ModernStereoKey", with (busy(), { { P::compMode, 1.0 }, { P::scExternal, 1.0 } }), Key::stereo },
        { "ClassicMidSideMonoKey", with (busy(), { { P::msMode, 1.0 }, { P::scExternal, 1.0 } }), Key::mono },
        // Every gain up and nothing compressing: the case the runaway bound is written for.
        { "EveryGainAtItsMaximum",
          with (busy(), { { P::inGain_L, 1.0 }, { P::outGain_L, 1.0 }, { P::compAmount_L, 0.0 }, { P::compWetDry, 0.0 },
                          { P::satWetDry, 0.0 }, { P::transformer, 1.0 }, { P::tubeStages, 1.0 }, { P::msMode, 1.0 },
                          { P::width, 1.0 }, { P::air, 1.0 }, { P::headroom, 1.0 } }),
          Key::none },
        { "EveryParameterAt0", allAt (0.0), Key::stereo },
        { "EveryParameterAt1", allAt (1.0), Key::stereo },
        { "EveryParameterAtMinus1e300", allAt (-1.0e300), Key::mono },
        { "EveryParameterAt1e300", allAt (1.0e300), Key::mono },
        { "EveryParameterNaN", allAt (kNaN), Key::stereo },
        { "EveryParameterPlusInf", allAt (kInf), Key::stereo },
        { "EveryParameterMinusInf", allAt (-kInf), Key::mono },
    };
}

//==============================================================================
enum class Pattern { nan, plusInf, minusInf, huge, minusHuge, denormal, alternatingFullScale, silence, mixed };
constexpr Pattern kPatterns[] { Pattern::nan, Pattern::plusInf, Pattern::minusInf, Pattern::huge, Pattern::minusHuge,
                                Pattern::denormal, Pattern::alternatingFullScale, Pattern::silence, Pattern::mixed };
constexpr int kNumPatterns = 9;

double patternSample (Pattern p, long i, int ch)
{
    static const double kMixed[] { kNaN, 1.0e300, -kInf, kDenormal, -1.0e300, kInf, 1.0, -1.0, -kDenormal, 0.0 };
    switch (p)
    {
        case Pattern::nan: return kNaN;
        case Pattern::plusInf: return kInf;
        case Pattern::minusInf: return -kInf;
        case Pattern::huge: return 1.0e300;
        case Pattern::minusHuge: return -1.0e300;
        case Pattern::denormal: return ch == 0 ? kDenormal : -kDenormal;
        case Pattern::alternatingFullScale: return ((i + ch) % 2 == 0) ? 1.0 : -1.0;
        case Pattern::silence: return 0.0;
        case Pattern::mixed: return kMixed[(i + 3 * ch) % 10];
    }
    return 0.0;
}

// A clean warm-up, a run of hostile segments, then clean signal again; lengths in samples.
struct Timeline
{
    double rate;
    long warmUp;
    long segment;
    int segments;
    long tail;

    long badStart() const { return warmUp; }
    long badEnd() const { return warmUp + segment * segments; }
    long length() const { return badEnd() + tail; }
};

Timeline timelineFor (double rate, double tailSeconds)
{
    const auto samples = [rate] (double s) { return static_cast<long> (std::lround (s * rate)); };
    // Over two full cycles of programme patterns, with the key stepping three patterns per
    // segment, every programme pattern meets several key patterns, a clean key included.
    return { rate, samples (0.005), samples (0.001), 2 * kNumPatterns, samples (tailSeconds) };
}

StereoFrame cleanProgramme (const Timeline& t, long i)
{
    const double w = 2.0 * kPi * 997.0 / t.rate * static_cast<double> (i);
    return { kSineAmplitude * std::sin (w), kSineAmplitude * std::sin (w + 1.0) };
}

StereoFrame cleanKey (const Timeline& t, long i)
{
    const double w = 2.0 * kPi * 211.0 / t.rate * static_cast<double> (i);
    return { kSineAmplitude * std::sin (w), kSineAmplitude * std::cos (w) };
}

struct Inputs
{
    StereoFrame programme;
    StereoFrame key;
};

Inputs hostileInputs (const Timeline& t, long i)
{
    Inputs in { cleanProgramme (t, i), cleanKey (t, i) };
    if (i < t.badStart() || i >= t.badEnd())
        return in;

    const long k = i - t.badStart();
    const long seg = k / t.segment;
    const Pattern prog = kPatterns[seg % kNumPatterns];
    const Pattern key = kPatterns[(3 * seg + 1) % kNumPatterns];
    // Every third segment leaves the programme clean, so a bad key has to stand on its own.
    if (seg % 3 != 2)
        in.programme = { patternSample (prog, k, 0), patternSample (prog, k, 1) };
    in.key = { patternSample (key, k, 0), patternSample (key, k, 1) };
    return in;
}

// What the engine is meant to make of a hostile sample: silence for a non-finite one and the
// input clamp for a huge one. Written out here rather than borrowed from the engine.
double asCleaned (double x)
{
    if (x != x || x == kInf || x == -kInf)
        return 0.0;
    return x > kInputClamp ? kInputClamp : (x < -kInputClamp ? -kInputClamp : x);
}

// A mono key still carries whatever the host left in the second slot; it must be ignored.
KeyInput keyOf (Key kind, StereoFrame k)
{
    switch (kind)
    {
        case Key::none: return {};
        case Key::stereo: return { k.ch1, k.ch2, true, false };
        case Key::mono: return { k.ch1, k.ch2, true, true };
    }
    return {};
}

::testing::AssertionResult metersInRange (const BlockEngine& e)
{
    const MeterSnapshot m = e.meters();
    const struct
    {
        const char* name;
        double value, lo, hi;
    } checks[] { { "needle1", m.needle1, -36.0, 0.0 },        { "needle2", m.needle2, -36.0, 0.0 },
                 { "readout1", m.readout1, 0.0, 36.0 },       { "readout2", m.readout2, 0.0, 36.0 },
                 { "transformerLamp", m.transformerLamp, 0.0, 1.0 }, { "tubeLamp", m.tubeLamp, 0.0, 1.0 } };
    for (const auto& c : checks)
        if (! (c.value >= c.lo && c.value <= c.hi)) // NaN fails too
            return ::testing::AssertionFailure() << c.name << " = " << c.value;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult finiteAndBounded (StereoFrame y)
{
    for (const double v : { y.ch1, y.ch2 })
        if (! std::isfinite (v) || std::fabs (v) > kRunawayBound)
            return ::testing::AssertionFailure() << "output " << v;
    return ::testing::AssertionSuccess();
}

std::unique_ptr<BlockEngine> prepared (double rate, const ParameterSet& set)
{
    auto e = std::make_unique<BlockEngine>();
    e->prepare (rate, false);
    e->setParameters (set, false);
    return e;
}

double rmsDb (const std::vector<double>& v)
{
    double sum = 0.0;
    for (const double x : v)
        sum += x * x;
    return 10.0 * std::log10 (sum / static_cast<double> (v.size()));
}

//==============================================================================
class EngineRobustness : public ::testing::TestWithParam<Config>
{
};

TEST_P (EngineRobustness, HostileInputGivesFiniteBoundedOutputAndMetersAtEveryRate)
{
    const Config& c = GetParam();
    for (const double rate : kRates)
    {
        SCOPED_TRACE (rate);
        const Timeline t = timelineFor (rate, 0.02);
        auto e = prepared (rate, c.set);
        for (long i = 0; i < t.length(); ++i)
        {
            // Parameters arrive per block; an unchanged set, NaNs and all, must change nothing.
            if (i % 64 == 0)
                e->setParameters (c.set, false);

            const Inputs in = hostileInputs (t, i);
            ASSERT_TRUE (finiteAndBounded (e->process (in.programme, keyOf (c.key, in.key)))) << "sample " << i;
            ASSERT_TRUE (metersInRange (*e)) << "sample " << i;
        }
    }
}

// The engine's promise for hostile samples is exact: it hears a non-finite sample as silence
// and a huge one as the input clamp, in the programme and the key alike, so no stage may keep
// a trace of what it was really given.
TEST_P (EngineRobustness, HostileSamplesActExactlyAsTheirCleanedValues)
{
    const Config& c = GetParam();
    const double rate = 48000.0;
    const Timeline t = timelineFor (rate, 0.02);
    auto hostile = prepared (rate, c.set);
    auto cleaned = prepared (rate, c.set);
    for (long i = 0; i < t.length(); ++i)
    {
        const Inputs in = hostileInputs (t, i);
        const StereoFrame p { asCleaned (in.programme.ch1), asCleaned (in.programme.ch2) };
        // A mono key's second slot is never heard, so the cleaned twin gets a harmless value there.
        const StereoFrame k { asCleaned (in.key.ch1), c.key == Key::mono ? 0.25 : asCleaned (in.key.ch2) };

        const StereoFrame y = hostile->process (in.programme, keyOf (c.key, in.key));
        const StereoFrame r = cleaned->process (p, keyOf (c.key, k));
        ASSERT_EQ (y.ch1, r.ch1) << "sample " << i;
        ASSERT_EQ (y.ch2, r.ch2) << "sample " << i;
    }
}

// Once the input is clean again the level returns to that of a twin that only ever heard the
// clean signal. The busy settings use the fastest release (0.3 s), which leaves the reduction a
// 1e6 burst causes within a decibel of the twin's after well under a second; release times do
// not depend on the rate, so the lowest rate checks this at the least cost.
TEST_P (EngineRobustness, LevelRecoversOnceTheInputIsCleanAgain)
{
    const Config& c = GetParam();
    const double rate = 11025.0;
    const Timeline t = timelineFor (rate, 1.0);
    auto hostile = prepared (rate, c.set);
    auto twin = prepared (rate, c.set);

    const auto windowStart = t.length() - static_cast<long> (std::lround (0.05 * rate));
    std::vector<double> out1, out2, ref1, ref2;
    for (long i = 0; i < t.length(); ++i)
    {
        const Inputs in = hostileInputs (t, i);
        const StereoFrame y = hostile->process (in.programme, keyOf (c.key, in.key));
        const StereoFrame r = twin->process (cleanProgramme (t, i), keyOf (c.key, cleanKey (t, i)));
        ASSERT_TRUE (finiteAndBounded (y)) << "sample " << i;
        if (i >= windowStart)
        {
            out1.push_back (y.ch1);
            out2.push_back (y.ch2);
            ref1.push_back (r.ch1);
            ref2.push_back (r.ch2);
        }
    }

    // The clean signal is far from silent at the output, so a stuck gain cannot hide in the noise.
    ASSERT_GT (rmsDb (ref1), -60.0);
    ASSERT_GT (rmsDb (ref2), -60.0);
    EXPECT_NEAR (rmsDb (out1), rmsDb (ref1), 1.0);
    EXPECT_NEAR (rmsDb (out2), rmsDb (ref2), 1.0);
    EXPECT_TRUE (metersInRange (*hostile));
}

INSTANTIATE_TEST_SUITE_P (Configs, EngineRobustness, ::testing::ValuesIn (configs()),
                          [] (const auto& param) { return param.param.name; });

//==============================================================================
// Parameters glide from one block's set to the next; gliding to and from values that had to
// be clamped, while the input is hostile, must not produce anything either.
TEST (EngineRobustnessGlides, SetsChangingEveryBlockBetweenExtremesStayFinite)
{
    const auto table = configs();
    for (const double rate : { 11025.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const Timeline t = timelineFor (rate, 0.02);
        auto e = prepared (rate, table.front().set);
        for (long i = 0; i < t.length(); ++i)
        {
            const auto block = static_cast<std::size_t> (i / 32);
            const Config& c = table[(block * 5) % table.size()];
            if (i % 32 == 0)
                e->setParameters (c.set, block % 7 == 3);

            const Inputs in = hostileInputs (t, i);
            const StereoFrame y = e->process (in.programme, keyOf (c.key, in.key));
            // A bypassed block passes the huge input as it is, so only finiteness applies here.
            ASSERT_TRUE (std::isfinite (y.ch1) && std::isfinite (y.ch2)) << "sample " << i;
            ASSERT_TRUE (metersInRange (*e)) << "sample " << i;
        }
    }
}

} // namespace
