// Waking: a path that slept starts from a primed state. Measured against the same engine with
// idling off, which computed the path all along: no click across the switch, a saturator or
// spatializer that agrees within -60 dB from 50 ms on, and compressors (which have no true state
// to resume) that agree within -60 dB after 50 ms plus five of their release times.

#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"
#include "model/Registry.h"
#include "tests/support/EngineSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kPi = 3.14159265358979323846;

// Release times of the six Time Constant positions; on the programme-dependent positions 5 and 6
// the longest their programme can draw out, which is what their memory spans.
constexpr std::array<double, 6> kReleaseSeconds { 0.3, 0.8, 2.0, 5.0, 10.0, 25.0 };

std::vector<StereoFrame> drums (double seconds, double rate)
{
    std::vector<StereoFrame> v;
    for (const auto& f : reference::programme (seconds, rate))
        v.push_back ({ f.key, 0.9 * f.key });
    return v;
}

// Pink noise (Paul Kellet's refined filter) at about -14 dBFS RMS, independent per channel.
std::vector<StereoFrame> pinkNoise (double seconds, double rate)
{
    std::mt19937 rng (3);
    std::normal_distribution<double> white (0.0, 1.0);
    std::array<std::array<double, 7>, 2> b {};
    std::vector<StereoFrame> v (static_cast<std::size_t> (seconds * rate));
    for (auto& f : v)
    {
        double out[2];
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            auto& s = b[ch];
            const double w = white (rng);
            s[0] = 0.99886 * s[0] + w * 0.0555179;
            s[1] = 0.99332 * s[1] + w * 0.0750759;
            s[2] = 0.96900 * s[2] + w * 0.1538520;
            s[3] = 0.86650 * s[3] + w * 0.3104856;
            s[4] = 0.55000 * s[4] + w * 0.5329522;
            s[5] = -0.7616 * s[5] - w * 0.0168980;
            out[ch] = 0.05 * (s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + w * 0.5362);
            s[6] = w * 0.115926;
        }
        f = { out[0], out[1] };
    }
    return v;
}

// 1 kHz bursts of 60 ms every 150 ms, gated hard, at -6 dBFS.
std::vector<StereoFrame> sineBursts (double seconds, double rate)
{
    std::vector<StereoFrame> v (static_cast<std::size_t> (seconds * rate));
    for (std::size_t n = 0; n < v.size(); ++n)
    {
        const double t = static_cast<double> (n) / rate;
        const double x = std::fmod (t, 0.15) < 0.06 ? 0.5 * std::sin (2.0 * kPi * 1000.0 * t) : 0.0;
        v[n] = { x, 0.8 * x };
    }
    return v;
}

struct Outputs
{
    std::vector<StereoFrame> idle, full;
};

// A change of settings at a moment of the sound.
struct Step
{
    double atSeconds;
    ParameterSet set;
    bool bypassed;
};

// Both engines from the same start through the same blocks of `block` samples, cut so that each
// step lands on its sample.
Outputs runSteps (double rate, const std::vector<StereoFrame>& in, int block, const std::vector<Step>& steps)
{
    Outputs o;
    std::unique_ptr<BlockEngine> engines[2];
    for (int i = 0; i < 2; ++i)
    {
        engines[i] = std::make_unique<BlockEngine>();
        engines[i]->setIdling (i == 0);
        engines[i]->prepare (rate, false);
    }
    std::vector<KeyInput> keys (static_cast<std::size_t> (block));
    std::vector<StereoFrame> out (static_cast<std::size_t> (block));
    std::size_t step = 0;
    for (std::size_t n = 0; n < in.size();)
    {
        while (step + 1 < steps.size() && static_cast<std::size_t> (steps[step + 1].atSeconds * rate) <= n)
            ++step;
        std::size_t count = std::min<std::size_t> (static_cast<std::size_t> (block), in.size() - n);
        if (step + 1 < steps.size())
            count = std::min (count, static_cast<std::size_t> (steps[step + 1].atSeconds * rate) - n);
        for (int i = 0; i < 2; ++i)
        {
            engines[i]->setParameters (steps[step].set, steps[step].bypassed);
            engines[i]->process (in.data() + n, keys.data(), out.data(), static_cast<int> (count));
            auto& dest = i == 0 ? o.idle : o.full;
            dest.insert (dest.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t> (count));
        }
        n += count;
    }
    return o;
}

Outputs runSwitch (double rate, const std::vector<StereoFrame>& in, int block, double switchAt, const ParameterSet& before, bool bypassBefore,
                   const ParameterSet& after, bool bypassAfter)
{
    return runSteps (rate, in, block, { { 0.0, before, bypassBefore }, { switchAt, after, bypassAfter } });
}

double largestStep (const std::vector<StereoFrame>& y, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (std::size_t n = std::max<std::size_t> (from, 1); n < std::min (to, y.size()); ++n)
        largest = std::max ({ largest, std::fabs (y[n].ch1 - y[n - 1].ch1), std::fabs (y[n].ch2 - y[n - 1].ch2) });
    return largest;
}

// Seconds after `from` from which every 10 ms window of the difference stays at least 60 dB below
// the signal in the same window; infinity if the last window is still above.
double secondsToMinus60 (const Outputs& o, std::size_t from, double rate)
{
    const auto window = static_cast<std::size_t> (0.01 * rate);
    std::size_t settled = from;
    for (std::size_t start = from; start + window <= o.full.size(); start += window)
    {
        double diff = 0.0, signal = 0.0;
        for (std::size_t n = start; n < start + window; ++n)
        {
            const double d1 = o.idle[n].ch1 - o.full[n].ch1, d2 = o.idle[n].ch2 - o.full[n].ch2;
            diff += d1 * d1 + d2 * d2;
            signal += o.full[n].ch1 * o.full[n].ch1 + o.full[n].ch2 * o.full[n].ch2;
        }
        if (diff > 1.0e-6 * signal)
            settled = start + window;
    }
    if (settled + window > o.full.size())
        return std::numeric_limits<double>::infinity();
    return static_cast<double> (settled - from) / rate;
}

// Over a window across the switch: 100 ms before it to 200 ms after.
void expectNoClick (const Outputs& o, std::size_t at, double rate)
{
    const auto from = at - static_cast<std::size_t> (0.1 * rate), to = at + static_cast<std::size_t> (0.2 * rate);
    const double idle = largestStep (o.idle, from, to), full = largestStep (o.full, from, to);
    EXPECT_LE (idle, 1.05 * full + 1.0e-4) << "largest step " << idle << " against " << full;
}

struct Signal
{
    const char* name;
    std::vector<StereoFrame> (*make) (double, double);
};

const Signal kSignals[] { { "drums", drums }, { "pink noise", pinkNoise }, { "sine bursts", sineBursts } };

ParameterSet compressing (int timeConstant)
{
    auto s = ParameterSet::defaults();
    s[P::compAmount_L] = 0.7;
    s[P::compAmount_R] = 0.7;
    s[P::timeConst_L] = timeConstant;
    s[P::timeConst_R] = timeConstant;
    return s;
}

ParameterSet saturated (ParameterSet s)
{
    s[P::saturatorOn] = 1.0;
    s[P::transformer] = 0.8;
    s[P::tubeStages] = 0.7;
    s[P::tone] = 0.8;
    return s;
}

ParameterSet spatialized (ParameterSet s)
{
    s[P::spatializerOn] = 1.0;
    s[P::air] = 0.7;
    s[P::width] = 0.8;
    s[P::monoBass] = 0.3;
    return s;
}

// The saturator and the spatializer engaged on a running compressor, at the supported rates'
// ends and in blocks from one sample to 8192.
TEST (Wake, SaturatorAndSpatializerAgreeWithin60dBFrom50ms)
{
    struct Setting
    {
        double rate;
        int block;
    };
    const Setting settings[] { { 48000.0, 512 }, { 11025.0, 1 }, { 384000.0, 8192 } };
    for (const Setting& st : settings)
    {
        for (const Signal& sig : kSignals)
        {
            const auto in = sig.make (1.2, st.rate);
            const auto base = compressing (0);
            const ParameterSet engaged[] { saturated (base), spatialized (base) };
            for (int which = 0; which < 2; ++which)
            {
                SCOPED_TRACE (std::string (sig.name) + (which == 0 ? ", saturator" : ", spatializer") + " at " + std::to_string (st.rate)
                              + " Hz, blocks of " + std::to_string (st.block));
                const Outputs o = runSwitch (st.rate, in, st.block, 0.6, base, false, engaged[which], false);
                const auto at = static_cast<std::size_t> (0.6 * st.rate);
                expectNoClick (o, at, st.rate);
                EXPECT_LE (secondsToMinus60 (o, at + static_cast<std::size_t> (0.05 * st.rate), st.rate), 0.0);
            }
        }
    }
}

// Compressor Engage and the bypass's release, for every Time Constant position, as a user
// toggles them on a playing bus: compressing long enough to settle into the programme, then two
// seconds disengaged or bypassed, then back. The time to -60 dB is reported, and held under 50 ms
// plus five release times.
TEST (Wake, CompressorsSettleWithinFiveReleaseTimes)
{
    constexpr double rate = 22050.0, settle = 8.0, away = 2.0, back = settle + away;
    for (int tc = 0; tc < 6; ++tc)
    {
        const double release = kReleaseSeconds[static_cast<std::size_t> (tc)];
        // Long enough to see it settle within the limit; the longest limit is cut short, and the
        // settling must then come within that.
        const auto in = pinkNoise (back + std::min (0.05 + 5.0 * release, 40.0) + 0.5, rate);
        const auto at = static_cast<std::size_t> (back * rate);
        const auto on = compressing (tc);
        auto off = on;
        off[P::compressorOn] = 0.0;
        const Outputs engage = runSteps (rate, in, 512, { { 0.0, on, false }, { settle, off, false }, { back, on, false } });
        const Outputs released = runSteps (rate, in, 512, { { 0.0, on, false }, { settle, on, true }, { back, on, false } });
        const double limit = 0.05 + 5.0 * release;
        const double engageTime = secondsToMinus60 (engage, at, rate);
        const double releaseTime = secondsToMinus60 (released, at, rate);
        std::printf ("time constant position %d: -60 dB after %.3f s (Compressor Engage), %.3f s (bypass released); limit %.2f s\n", tc + 1,
                     engageTime, releaseTime, limit);
        EXPECT_LE (engageTime, limit) << "position " << tc + 1;
        EXPECT_LE (releaseTime, limit) << "position " << tc + 1;
        expectNoClick (engage, at, rate);
        expectNoClick (released, at, rate);
    }
}

// Settings that reach the saturator while every path sleeps, and nothing keeps a history, still
// hold once it is engaged. Woken from there the saturator hears no history, so it is given
// 100 ms rather than 50 to agree.
TEST (Wake, SettingsThatCameWhileAsleepHoldOnceEngaged)
{
    constexpr double rate = 48000.0;
    const auto in = pinkNoise (1.5, rate);
    const auto off = orlo::testing::sectionsOff();
    auto changed = off;
    changed[P::transformer] = 0.9;
    changed[P::tubeStages] = 0.8;
    changed[P::tone] = 0.2;
    auto engaged = changed;
    engaged[P::saturatorOn] = 1.0;
    const Outputs o = runSteps (rate, in, 512, { { 0.0, off, false }, { 0.4, changed, false }, { 0.8, engaged, false } });
    EXPECT_LE (secondsToMinus60 (o, static_cast<std::size_t> (0.9 * rate), rate), 0.0);
}

// Sections and the bypass switched every block for ten seconds: no click beyond the engine that
// computes everything, nothing but finite samples, and no path left asleep or half woken after.
TEST (Wake, SwitchStormsLeaveNothingStuck)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto in = drums (11.5, rate);
    const auto engaged = spatialized (saturated (compressing (1)));
    auto off = engaged;
    off[P::compressorOn] = 0.0;
    off[P::saturatorOn] = 0.0;
    off[P::spatializerOn] = 0.0;

    struct Storm
    {
        const char* name;
        bool sections, bypass;
    };
    for (const Storm storm : { Storm { "sections", true, false }, Storm { "bypass", false, true } })
    {
        SCOPED_TRACE (storm.name);
        std::vector<Step> steps;
        for (int b = 0; b * block < static_cast<int> (10.0 * rate); ++b)
        {
            const bool odd = b % 2 == 1;
            steps.push_back ({ b * block / rate, storm.sections && odd ? off : engaged, storm.bypass && odd });
        }
        steps.push_back ({ 10.0, engaged, false });
        const Outputs o = runSteps (rate, in, block, steps);

        for (const auto& f : o.idle)
            ASSERT_TRUE (std::isfinite (f.ch1) && std::isfinite (f.ch2));
        const auto end = static_cast<std::size_t> (10.0 * rate);
        const double idle = largestStep (o.idle, 1, end), full = largestStep (o.full, 1, end);
        EXPECT_LE (idle, 1.05 * full + 1.0e-4) << "largest step " << idle << " against " << full;

        // A second and a half after the storm every path is heard again, as it is from the engine
        // computing everything.
        double diff = 0.0, signal = 0.0;
        for (std::size_t n = o.full.size() - static_cast<std::size_t> (0.2 * rate); n < o.full.size(); ++n)
        {
            diff += std::pow (o.idle[n].ch1 - o.full[n].ch1, 2.0) + std::pow (o.idle[n].ch2 - o.full[n].ch2, 2.0);
            signal += o.full[n].ch1 * o.full[n].ch1 + o.full[n].ch2 * o.full[n].ch2;
        }
        EXPECT_LT (diff, 1.0e-6 * signal);
    }
}

} // namespace
