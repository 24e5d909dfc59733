#include "dsp/BlockEngine.h"
#include "model/Resolve.h"
#include "model/ValueCurves.h"
#include "tests/support/EngineSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kPi = 3.14159265358979323846;
constexpr int kLatency = 64;

using orlo::testing::sectionsOff;

ParameterSet sectionsOn()
{
    auto s = ParameterSet::defaults();
    s[P::compressorOn] = 1.0;
    s[P::saturatorOn] = 1.0;
    s[P::spatializerOn] = 1.0;
    s[P::compAmount_L] = 0.7;
    s[P::transformer] = 0.9;
    s[P::air] = 0.8;
    s[P::width] = 0.8;
    s[P::headroom] = 0.2;
    return s;
}

std::unique_ptr<BlockEngine> makeEngine (double rate, const ParameterSet& set, bool bypassed = false, bool mono = false)
{
    auto e = std::make_unique<BlockEngine>();
    e->prepare (rate, mono);
    e->setParameters (set, bypassed);
    return e;
}

std::vector<StereoFrame> noise (std::size_t n, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<StereoFrame> v (n);
    for (auto& f : v)
        f = { d (rng), d (rng) };
    return v;
}

std::vector<StereoFrame> run (BlockEngine& e, const std::vector<StereoFrame>& in, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    std::vector<StereoFrame> out;
    for (std::size_t i = from; i < std::min (to, in.size()); ++i)
        out.push_back (e.process (in[i], KeyInput {}));
    return out;
}

// The output must be the input delayed by the latency, bit for bit, from sample `from` on.
void expectDelayedCopy (const std::vector<StereoFrame>& in, const std::vector<StereoFrame>& out, std::size_t from)
{
    for (std::size_t i = from; i < out.size(); ++i)
    {
        const StereoFrame expected = i >= kLatency ? in[i - kLatency] : StereoFrame {};
        ASSERT_EQ (out[i].ch1, expected.ch1) << i;
        ASSERT_EQ (out[i].ch2, expected.ch2) << i;
    }
}

TEST (BlockEngine, ImpulseIsCentredOnSample64AndSymmetric)
{
    auto e = makeEngine (48000.0, sectionsOff());
    std::vector<StereoFrame> in (300);
    in[0] = { 1.0, 0.0 };
    const auto out = run (*e, in);

    for (std::size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_LE (std::abs (out[i].ch1), out[kLatency].ch1) << i;
        EXPECT_EQ (out[i].ch2, 0.0);
    }
    EXPECT_NEAR (out[kLatency].ch1, 0.98, 0.01);

    double sum = 0.0;
    for (const auto& f : out)
        sum += f.ch1;
    EXPECT_NEAR (sum, 1.0, 1e-12);

    for (int k = 1; k <= kLatency; ++k)
        EXPECT_NEAR (out[kLatency - k].ch1, out[kLatency + k].ch1, 1e-15) << k;
    // The ringing at the host Nyquist frequency alternates in sign.
    EXPECT_NEAR (std::abs (out[kLatency + 1].ch1), 0.017, 0.005);
    EXPECT_LT (out[kLatency + 1].ch1 * out[kLatency + 2].ch1, 0.0);
    for (std::size_t i = 2 * kLatency + 1; i < out.size(); ++i)
        EXPECT_EQ (out[i].ch1, 0.0) << i;
}

// Steady-state gain of a sine by a direct DFT over a whole number of periods.
double sineGainDb (double freq)
{
    constexpr double rate = 48000.0;
    constexpr int settle = 300;
    constexpr int length = 4800; // whole periods for every multiple of 10 Hz
    constexpr double amp = 0.5;
    auto e = makeEngine (rate, sectionsOff());

    std::complex<double> acc;
    for (int n = 0; n < settle + length; ++n)
    {
        const double phase = 2.0 * kPi * freq * n / rate;
        const StereoFrame y = e->process ({ amp * std::sin (phase), amp * std::cos (phase) }, KeyInput {});
        if (n >= settle)
            acc += std::polar (y.ch1, -phase);
    }
    return 20.0 * std::log10 (2.0 * std::abs (acc) / length / amp);
}

TEST (BlockEngine, FlatTo20kHzAt48kHz)
{
    for (double f : { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 20000.0 })
        EXPECT_NEAR (sineGainDb (f), 0.0, 0.001) << f;

    const double at22k = sineGainDb (22000.0);
    const double at23k = sineGainDb (23000.0);
    EXPECT_LT (at22k, -0.005);
    EXPECT_GT (at22k, -0.1);
    EXPECT_LT (at23k, -1.0);
    EXPECT_GT (at23k, -2.5);
}

TEST (BlockEngine, ConstantInputKeepsItsLevel)
{
    auto e = makeEngine (48000.0, sectionsOff());
    const auto out = run (*e, std::vector<StereoFrame> (400, StereoFrame { 0.5, -0.5 }));
    for (std::size_t i = 2 * kLatency + 1; i < out.size(); ++i)
    {
        ASSERT_NEAR (out[i].ch1, 0.5, 1e-12) << i;
        ASSERT_NEAR (out[i].ch2, -0.5, 1e-12) << i;
    }
}

TEST (BlockEngine, SilenceBecomesExactZeros)
{
    for (double headroom : { 0.5, 0.0 })
    {
        auto set = sectionsOff();
        set[P::headroom] = headroom;
        auto e = makeEngine (48000.0, set);
        auto in = noise (1000);
        in.resize (1600, StereoFrame {});
        const auto out = run (*e, in);
        for (std::size_t i = 1000 + 300; i < out.size(); ++i)
        {
            ASSERT_EQ (out[i].ch1, 0.0) << i;
            ASSERT_EQ (out[i].ch2, 0.0) << i;
        }
    }
}

// A programme and key fading below -600 dB, through the denormal range, reach the stages as
// the silence they are: every section then acts exactly as on digital silence, so a fading tail
// costs no more than music (the benchmark's tails measure that).
TEST (BlockEngine, VanishingInputActsExactlyAsSilence)
{
    // The saturator's own stages already take such input as silence; with it off the clean
    // compressor's output is heard.
    auto set = sectionsOn();
    set[P::saturatorOn] = 0.0;
    set[P::scExternal] = 1.0;
    auto fading = makeEngine (48000.0, set);
    auto silent = makeEngine (48000.0, set);
    const auto music = noise (2000);
    for (std::size_t i = 0; i < 6000; ++i)
    {
        StereoFrame in {}, twin {};
        if (i < music.size())
            in = twin = music[i];
        else
        {
            // Alternating signs, from just below the vanishing level down into the denormals.
            const double level = 0.999e-30 * std::pow (10.0, -280.0 * static_cast<double> (i - music.size()) / 4000.0);
            in = { (i % 2 == 0 ? level : -level), -level };
        }
        const KeyInput key { in.ch1, in.ch2, true, false };
        const KeyInput twinKey { twin.ch1, twin.ch2, true, false };
        const StereoFrame y = fading->process (in, key);
        const StereoFrame r = silent->process (twin, twinKey);
        // The delayed dry path keeps the input as it is; it is silent here, bypass being off.
        ASSERT_EQ (y.ch1, r.ch1) << "sample " << i;
        ASSERT_EQ (y.ch2, r.ch2) << "sample " << i;
    }
}

TEST (BlockEngine, ABlockIsItsSamplesOneByOne)
{
    // Blocks of every length around the engine's runs, with settings that glide, fade modes,
    // fork mid/side and thump between blocks, and a key that comes and goes inside a block.
    struct Change
    {
        P parameter;
        double value;
    };
    const std::vector<std::vector<Change>> changes {
        {},
        { { P::compAmount_L, 0.9 } },
        { { P::compMode, 1.0 } },
        { { P::msMode, 1.0 }, { P::saturatorOn, 1.0 } },
        { { P::scExternal, 1.0 }, { P::balance_L, 0.8 } },
        { { P::compMode, 0.0 }, { P::headroom, 0.6 } },
        { { P::spatializerOn, 0.0 }, { P::msMode, 0.0 } },
        {},
    };
    const std::vector<int> lengths { 1, 15, 16, 17, 3, 700, 2, 40 };

    auto set = sectionsOn();
    auto blocks = makeEngine (48000.0, set);
    auto samples = makeEngine (48000.0, set);
    const auto music = noise (4000, 7);
    std::mt19937 rng (3);
    std::uniform_int_distribution<std::size_t> pick (0, lengths.size() - 1);

    std::size_t at = 0;
    for (std::size_t round = 0; round < 40; ++round)
    {
        for (const Change& c : changes[round % changes.size()])
            set[c.parameter] = c.value;
        blocks->setParameters (set, round == 30);
        samples->setParameters (set, round == 30);

        const auto length = static_cast<std::size_t> (lengths[pick (rng)]);
        std::vector<StereoFrame> in (length), out (length);
        std::vector<KeyInput> keys (length);
        for (std::size_t i = 0; i < length; ++i, ++at)
        {
            in[i] = music[at % music.size()];
            // Present for a while, then gone, then back, whatever the block boundaries.
            keys[i] = { 0.5 * in[i].ch2, 0.5 * in[i].ch1, (at / 23) % 3 != 1, false };
        }
        blocks->process (in.data(), keys.data(), out.data(), static_cast<int> (length));
        for (std::size_t i = 0; i < length; ++i)
        {
            const StereoFrame y = samples->process (in[i], keys[i]);
            ASSERT_EQ (out[i].ch1, y.ch1) << "round " << round << " sample " << i;
            ASSERT_EQ (out[i].ch2, y.ch2) << "round " << round << " sample " << i;
        }
        for (int m = 0; m < kNumMeters; ++m)
            ASSERT_EQ (blocks->meter (m), samples->meter (m)) << "round " << round << " meter " << m;
    }
}

// Once the settings hold still, the Classic compressors' inverted curves are tabulated between
// blocks within a fraction of a second, so the engine soon stops searching for its reductions.
TEST (BlockEngine, SettledClassicCurvesAreTabulatedWithinAFifthOfASecond)
{
    auto set = sectionsOn();
    set[P::compAmount_R] = 0.4;
    set[P::dcThresh_R] = 0.2;
    auto e = makeEngine (48000.0, set);
    const auto music = noise (9600, 5);
    std::vector<KeyInput> keys (512);
    std::vector<StereoFrame> out (512);
    for (std::size_t at = 0; at + 512 <= music.size(); at += 512)
        e->process (music.data() + at, keys.data(), out.data(), 512);
    EXPECT_TRUE (e->bus().busGraph().curveTablesComplete());
}

TEST (BlockEngine, NonFiniteInputNeverReachesTheOutput)
{
    auto e = makeEngine (48000.0, sectionsOn());
    auto in = noise (6000);
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300, -1e300 };
    for (std::size_t i = 100; i < in.size(); i += 37)
        in[i].ch1 = bad[(i / 37) % 5];
    in[200].ch2 = std::numeric_limits<double>::quiet_NaN();

    const KeyInput key { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), true, false };
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (i == 2000 || i == 4000)
            e->setParameters (sectionsOn(), i == 2000);
        const StereoFrame y = e->process (in[i], key);
        ASSERT_TRUE (std::isfinite (y.ch1) && std::isfinite (y.ch2)) << i;
    }
    for (int m = 0; m < kNumMeters; ++m)
        EXPECT_TRUE (std::isfinite (e->meter (m)));
}

//==============================================================================
TEST (BlockEngine, BypassFromTheFirstBlockIsTheDelayedInput)
{
    const auto in = noise (1000);
    auto e = makeEngine (48000.0, sectionsOn(), true);
    expectDelayedCopy (in, run (*e, in), 0);
}

TEST (BlockEngine, BypassFadesInAndOutOver10ms)
{
    const auto in = noise (6000);
    const std::size_t on = 1000, off = 3000, fade = 480;

    // Idling, a chain first catches up with what it missed and everything off is filtered at the
    // host rate, rounded differently: the idling tests follow those.
    auto reference = makeEngine (48000.0, sectionsOff());
    reference->setIdling (false);
    const auto processed = run (*reference, in);

    auto e = makeEngine (48000.0, sectionsOff());
    e->setIdling (false);
    auto out = run (*e, in, 0, on);
    e->setParameters (sectionsOff(), true);
    const auto bypassed = run (*e, in, on, off);
    e->setParameters (sectionsOff(), false);
    const auto back = run (*e, in, off);
    out.insert (out.end(), bypassed.begin(), bypassed.end());
    out.insert (out.end(), back.begin(), back.end());

    // The processed path differs from the dry one, so the comparisons below mean something.
    bool differs = false;
    for (std::size_t i = kLatency; i < on; ++i)
        differs = differs || processed[i].ch1 != in[i - kLatency].ch1;
    ASSERT_TRUE (differs);

    // Part-way through the fade the output is neither.
    EXPECT_NE (out[on + fade / 2].ch1, in[on + fade / 2 - kLatency].ch1);
    for (std::size_t i = on + fade - 1; i < off; ++i)
        ASSERT_EQ (out[i].ch1, in[i - kLatency].ch1) << i;
    for (std::size_t i = off + fade - 1; i < out.size(); ++i)
    {
        ASSERT_EQ (out[i].ch1, processed[i].ch1) << i;
        ASSERT_EQ (out[i].ch2, processed[i].ch2) << i;
    }
}

TEST (BlockEngine, UnsupportedRatesPassTheDelayedInput)
{
    const auto in = noise (800);
    for (double rate : { 8000.0, 11024.0, 384001.0, 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        auto e = makeEngine (rate, sectionsOn());
        EXPECT_FALSE (e->isRateValid()) << rate;
        // Still prepared at 48 kHz: a 10 ms bypass glide is 480 samples.
        e->setParameters (sectionsOff(), false);
        EXPECT_EQ (e->bus().bypassMixRamp().target(), 1.0);
        expectDelayedCopy (in, run (*e, in), 0);
    }
    for (double rate : { 11025.0, 44100.0, 384000.0 })
        EXPECT_TRUE (makeEngine (rate, sectionsOn())->isRateValid()) << rate;
}

//==============================================================================
TEST (BlockEngine, FirstBlockAfterPrepareSnapsLaterBlocksGlide)
{
    const double rate = 44100.0;
    const int graphGlide = static_cast<int> (std::lround (0.02 * 4.0 * rate));
    const int hostFade = static_cast<int> (std::lround (0.01 * rate));

    auto a = sectionsOff();
    a[P::headroom] = 0.0;
    auto b = a;
    b[P::headroom] = 1.0;
    b[P::spatializerOn] = 1.0;

    auto e = makeEngine (rate, a);
    // The glides are followed through the bypass, where an idling graph would sleep.
    e->setIdling (false);
    const auto& headroom = e->bus().busGraph().headroomRamp();
    EXPECT_EQ (headroom.current(), map::headroomNormToGain (0.0));
    EXPECT_EQ (headroom.remaining(), 0);

    e->setParameters (b, false);
    EXPECT_EQ (headroom.current(), map::headroomNormToGain (0.0));
    EXPECT_EQ (headroom.remaining(), graphGlide);
    EXPECT_EQ (e->bus().spatialMixRamp().remaining(), hostFade);

    for (int i = 0; i < 100; ++i)
        e->process ({}, KeyInput {});
    const double midway = headroom.current();

    // An unchanged set is a no-op: nothing restarts or jumps.
    e->setParameters (b, false);
    EXPECT_EQ (headroom.remaining(), graphGlide - 400);
    EXPECT_EQ (headroom.current(), midway);
    EXPECT_EQ (e->bus().spatialMixRamp().remaining(), hostFade - 100);

    // Bypass alone is a change.
    e->setParameters (b, true);
    EXPECT_EQ (e->bus().bypassMixRamp().remaining(), hostFade);

    for (int i = 0; i < graphGlide / 4; ++i)
        e->process ({}, KeyInput {});
    EXPECT_EQ (headroom.current(), map::headroomNormToGain (1.0));
    EXPECT_EQ (e->bus().bypassMixRamp().current(), 1.0);

    // Preparing again makes the next block snap, even to a set seen before.
    e->prepare (rate, false);
    e->setParameters (a, false);
    EXPECT_EQ (headroom.current(), map::headroomNormToGain (0.0));
    EXPECT_EQ (headroom.remaining(), 0);
    EXPECT_EQ (e->bus().bypassMixRamp().current(), 0.0);
    EXPECT_EQ (e->bus().spatialMixRamp().current(), 0.0);
}

TEST (BlockEngine, MonoInputRunsChannel2WithChannel1Settings)
{
    auto set = sectionsOn();
    set[P::linkControls] = 0.0;
    set[P::inGain_L] = 0.3;
    set[P::inGain_R] = 0.8;
    set[P::outGain_L] = 0.2;
    set[P::outGain_R] = 0.9;
    set[P::compAmount_L] = 0.4;
    set[P::compAmount_R] = 0.9;
    set[P::timeConst_L] = 2.0;
    set[P::timeConst_R] = 5.0;
    set[P::dcThresh_L] = 0.3;
    set[P::dcThresh_R] = 0.9;
    set[P::balance_L] = 0.8;
    set[P::balance_R] = 0.1;
    const ResolvedSettings r = resolve (set);

    for (bool mono : { false, true })
    {
        auto e = makeEngine (48000.0, set, false, mono);
        EXPECT_EQ (e->isMonoInput(), mono);
        const ResolvedChannel& expected = mono ? r.channel1 : r.channel2;
        const auto& graph = e->bus().busGraph();
        for (const auto* module : { &graph.cleanCompressor(), &graph.colouredCompressor() })
        {
            EXPECT_EQ (module->inputGainRamp (0).target(), r.channel1.inputGain);
            EXPECT_EQ (module->inputGainRamp (1).target(), expected.inputGain) << mono;
            EXPECT_EQ (module->outputGainRamp (1).target(), expected.outputGain) << mono;
            const DynamicsCore& core = module->liveCore();
            for (const CoreCommon* half : { static_cast<const CoreCommon*> (&core.modernCore()), static_cast<const CoreCommon*> (&core.classicCore()) })
            {
                EXPECT_EQ (half->amount[1].target(), expected.amount) << mono;
                EXPECT_EQ (half->timeConstant[1], expected.timeConstant) << mono;
                EXPECT_EQ (half->dcThreshold[1].target(), expected.dcThreshold) << mono;
            }
            EXPECT_EQ (core.balance (0).target(), r.channel1.balance);
            EXPECT_EQ (core.balance (1).target(), mono ? 0.0 : r.channel2.balance) << mono;
        }
    }
    // The set really does differ between the channels.
    EXPECT_NE (r.channel1.inputGain, r.channel2.inputGain);
    EXPECT_NE (r.channel1.timeConstant, r.channel2.timeConstant);
    EXPECT_NE (r.channel2.balance, 0.0);
}

} // namespace
