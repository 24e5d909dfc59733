/*
 * Tests CompressorModule wrapped around DynamicsCore at 192 kHz, one behaviour per test: a fully
 * dry mix returns the input exactly, gains and the wet blend follow a simple formula, mid/side
 * round-trips at unity, the key is converted the same way as the audio, switches do not click, and
 * bad samples never reach the output. Each module is built by makeModule, which prepares it and
 * then snaps the gains, mid/side, wet and core settings so the first sample already runs at them.
 * Changes during a run go through glideTo, the smoothed path.
 */
#include "CurveReference.h"

#include "dsp/CompressorModule.h"
#include "dsp/DynamicsCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace orlo;
using orlo::test::dbToAmplitude;
using orlo::test::ReferenceCurve;

using Module = CompressorModule<DynamicsCore>;

constexpr double kRate = 192000.0;
constexpr double kPi = 3.14159265358979323846;

// Rounds to the nearest sample, so 0.3 s gives 57600 samples and 0.05 s gives 9600.
int samples (double seconds) { return static_cast<int> (std::lround (seconds * kRate)); }

// The defaults are unity gains, stereo, fully wet and default core parameters.
struct ModuleSettings
{
    double in1 = 1.0;
    double in2 = 1.0;
    double out1 = 1.0;
    double out2 = 1.0;
    bool midSide = false;
    double wet = 1.0;
    CoreParams core;
};

// The same amount on both channels with a 6 dB knee; a link of 0 lets each channel's detector
// respond only to its own level.
CoreParams compressing (double amount, bool modern)
{
    CoreParams p;
    p.amountL = p.amountR = amount;
    p.kneeDb = 6.0;
    p.stereoLink = 0.0;
    p.modern = modern;
    return p;
}

std::unique_ptr<Module> makeModule (const ModuleSettings& s)
{
    // The module must be prepared before anything is snapped.
    auto m = std::make_unique<Module>();
    m->prepare (kRate);
    m->snapTargets (s.in1, s.in2, s.out1, s.out2, s.midSide, s.wet);
    m->snapCoreParams (s.core);
    return m;
}

void glideTo (Module& m, const ModuleSettings& s)
{
    // The set* calls glide where makeModule's snap* calls jump, so this is the path the switching
    // tests exercise.
    m.setTargets (s.in1, s.in2, s.out1, s.out2, s.midSide, s.wet);
    m.setCoreParams (s.core);
}

// Uniform in plus or minus amplitude, seeded so each test sees the same samples every run.
std::vector<StereoFrame> noise (int n, double amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    std::vector<StereoFrame> v (static_cast<std::size_t> (n));
    for (auto& f : v)
        f = { d (rng), d (rng) };
    return v;
}

//==============================================================================
TEST (CompressorModule, DryIsTheInputExactlyWhateverTheSettings)
{
    ModuleSettings s;
    s.in1 = 3.0;
    s.in2 = 0.2;
    s.out1 = 0.5;
    s.out2 = 4.0;
    s.midSide = true;
    // With wet at 0 the output must equal the input bit for bit, despite extreme gains, mid/side,
    // heavy compression, full balance and a live key.
    s.wet = 0.0;
    s.core = compressing (10.0, false);
    s.core.balanceL = 1.0;
    auto m = makeModule (s);
    const KeyInput key { 0.7, -0.3, true, false };
    for (const auto& f : noise (20000, 2.0, 1))
    {
        const StereoFrame out = m->process (f, key);
        ASSERT_EQ (out.ch1, f.ch1);
        ASSERT_EQ (out.ch2, f.ch2);
    }
}

TEST (CompressorModule, GainsAndWetBlendWithoutReduction)
{
    struct Case
    {
        bool midSide;
        double wet;
    };
    const Case cases[] { { false, 1.0 }, { false, 0.3 }, { true, 1.0 }, { true, 0.6 } };
    for (const auto& c : cases)
    {
        ModuleSettings s;
        s.in1 = 2.0;
        s.in2 = 0.5;
        s.out1 = 0.25;
        s.out2 = 3.0;
        s.midSide = c.midSide;
        s.wet = c.wet;
        auto m = makeModule (s);
        for (const auto& f : noise (2000, 1.0, 2))
        {
            const StereoFrame out = m->process (f, KeyInput {});
            // The wet path is the input gain times the output gain on each channel, e.g. ch1 times
            // 2 × 0.25 = 0.5 and ch2 times 0.5 × 3 = 1.5. In mid/side, mid (half the sum) takes
            // the channel-1 gains and side (half the difference) takes the channel-2 gains, and
            // the two are then recombined as mid ± side.
            double w1 = f.ch1 * 2.0 * 0.25, w2 = f.ch2 * 0.5 * 3.0;
            if (c.midSide)
            {
                const double mid = 0.5 * (f.ch1 + f.ch2) * 2.0 * 0.25;
                const double side = 0.5 * (f.ch1 - f.ch2) * 0.5 * 3.0;
                w1 = mid + side;
                w2 = mid - side;
            }
            // The blend is linear: (1 - wet) of the dry input plus wet of the gained path. The
            // test expects no reduction on this ±1 noise.
            ASSERT_NEAR (out.ch1, (1.0 - c.wet) * f.ch1 + c.wet * w1, 1e-15) << c.midSide << " " << c.wet;
            ASSERT_NEAR (out.ch2, (1.0 - c.wet) * f.ch2 + c.wet * w2, 1e-15) << c.midSide << " " << c.wet;
        }
    }
}

TEST (CompressorModule, MidSideAtUnityIsTheInputUpToRounding)
{
    ModuleSettings s;
    s.midSide = true;
    auto m = makeModule (s);
    for (const auto& f : noise (20000, 1.0, 3))
    {
        const StereoFrame out = m->process (f, KeyInput {});
        // Halving the sum and difference and adding them back can differ from the input only by
        // rounding, hence 4e-16 rather than exact equality.
        ASSERT_NEAR (out.ch1, f.ch1, 4e-16);
        ASSERT_NEAR (out.ch2, f.ch2, 4e-16);
    }
}

// The reduction each detector settles to shows the key it heard.
TEST (CompressorModule, KeyIsConvertedToMidAndSideUnlessMono)
{
    struct Case
    {
        bool midSide;
        bool mono;
        double key1;
        double key2;
        double heard1;
        double heard2;
    };
    // In mid/side the key becomes (k1 + k2)/2 and (k1 - k2)/2, so 0.8 and 0.2 give 0.5 and 0.3;
    // swapping them gives a side of -0.3, whose magnitude is what the detector hears. With mono,
    // both detectors hear key1 alone and the 5.0 on key2 is ignored.
    const Case cases[] {
        { false, false, 0.8, 0.2, 0.8, 0.2 },
        { true, false, 0.8, 0.2, 0.5, 0.3 },
        { true, false, 0.2, 0.8, 0.5, -0.3 },
        { true, true, 0.8, 5.0, 0.8, 0.8 },
        { false, true, 0.8, 5.0, 0.8, 0.8 },
    };
    // Amount, knee and D.C. threshold match compressing (8.0) with its 6 dB knee.
    const ReferenceCurve r { 8.0, 6.0, 0.0 };
    for (const auto& c : cases)
        for (bool modern : { false, true })
        {
            ModuleSettings s;
            s.midSide = c.midSide;
            s.in1 = s.in2 = 8.0; // the input gain never scales the key
            s.core = compressing (8.0, modern);
            s.core.calibration = 0.0;
            auto m = makeModule (s);
            const KeyInput key { c.key1, c.key2, true, c.mono };
            // A tenth of a second of quiet input lets each detector settle on the key. Its applied
            // reduction must then equal the static curve at the heard level in dB, within 1e-9.
            for (int i = 0; i < samples (0.1); ++i)
                m->process ({ 1e-3, -2e-3 }, key);

            const DynamicsCore& core = m->liveCore();
            const CoreCommon& half = modern ? static_cast<const CoreCommon&> (core.modernCore()) : core.classicCore();
            const auto label = ::testing::Message() << "ms " << c.midSide << " mono " << c.mono << " modern " << modern;
            EXPECT_NEAR (half.appliedGr[0], r.reduction (20.0 * std::log10 (std::abs (c.heard1))), 1e-9) << label;
            EXPECT_NEAR (half.appliedGr[1], r.reduction (20.0 * std::log10 (std::abs (c.heard2))), 1e-9) << label;
        }
}

//==============================================================================
// Click-free switching: across a switch, the largest sample-to-sample step of a steady tone under
// real gain reduction stays within that of the same tone held in either setting.
struct SwitchCase
{
    std::string name;
    ModuleSettings from;
    ModuleSettings to;
    bool switchBack;
};

StereoFrame tone (int n)
{
    // Mostly side: the mid and side detectors see very different levels from left and right.
    // It fades in over 50 ms, so no onset overshoot is still releasing when the switch comes.
    const int fadeIn = samples (0.05);
    // A raised cosine from 0 to 1 over the fade, so the tone starts without a step.
    const double fade = n < fadeIn ? 0.5 - 0.5 * std::cos (kPi * n / fadeIn) : 1.0;
    const double w = 2.0 * kPi * 220.0 * n / kRate;
    return { fade * 0.5 * std::sin (w), fade * -0.4 * std::sin (w + 0.3) };
}

struct SwitchRun
{
    double largestStep = 0.0;
    double reductionAtSwitch = 0.0;
};

// Applies each change at its sample and records the largest applied reduction across both halves
// and channels at the switch. It measures steps from 10 ms before the switch to 100 ms after it,
// i.e. samples 55680 to 76800.
SwitchRun runAcross (const ModuleSettings& start, const std::vector<std::pair<int, ModuleSettings>>& changes)
{
    const int switchAt = samples (0.3);
    const int from = switchAt - samples (0.01), to = switchAt + samples (0.1);
    auto m = makeModule (start);
    SwitchRun run;
    StereoFrame previous;
    for (int n = 0; n < to; ++n)
    {
        for (const auto& change : changes)
            if (change.first == n)
                glideTo (*m, change.second);
        if (n == switchAt)
        {
            const DynamicsCore& core = m->liveCore();
            run.reductionAtSwitch = std::max ({ core.classicCore().appliedGr[0], core.classicCore().appliedGr[1],
                                                core.modernCore().appliedGr[0], core.modernCore().appliedGr[1] });
        }
        const StereoFrame y = m->process (tone (n), KeyInput {});
        // Starting after from ensures previous already holds a real output when the first step is
        // measured.
        if (n > from)
            run.largestStep = std::max ({ run.largestStep, std::abs (y.ch1 - previous.ch1), std::abs (y.ch2 - previous.ch2) });
        previous = y;
    }
    return run;
}

TEST (CompressorModule, SwitchesAreClickFree)
{
    ModuleSettings classic;
    classic.core = compressing (6.0, false);
    ModuleSettings modern = classic;
    modern.core.modern = true;
    ModuleSettings classicMs = classic;
    classicMs.midSide = true;
    ModuleSettings modernMs = modern;
    modernMs.midSide = true;
    ModuleSettings lowCut = classic;
    lowCut.core.lowCutHz = 300.0;

    const std::vector<SwitchCase> cases {
        { "Classic to Modern", classic, modern, false },
        { "Modern to Classic", modern, classic, false },
        { "Mode there and back within 5 ms", classic, modern, true },
        { "Mid/Side on", classic, classicMs, false },
        { "Mid/Side off", modernMs, modern, false },
        { "Mid/Side on and off within 5 ms", classic, classicMs, true },
        { "Mid/Side off and on within 5 ms", modernMs, modern, true },
        { "Low cut on", classic, lowCut, false },
        { "Low cut off", lowCut, classic, false },
    };

    const int switchAt = samples (0.3);
    for (const auto& c : cases)
    {
        // The baseline is the larger step of each setting held alone with no change, so a switch
        // may add at most 5% plus 1e-4.
        const double held = std::max (runAcross (c.from, {}).largestStep, runAcross (c.to, {}).largestStep);
        std::vector<std::pair<int, ModuleSettings>> changes { { switchAt, c.to } };
        if (c.switchBack)
            changes.emplace_back (switchAt + samples (0.003), c.from);
        const SwitchRun switched = runAcross (c.from, changes);

        // A reduction above 3 dB at the switch confirms the tone is being compressed when the
        // setting changes.
        EXPECT_GT (switched.reductionAtSwitch, 3.0) << c.name;
        EXPECT_LE (switched.largestStep, 1.05 * held + 1e-4) << c.name << ": held " << held;
    }
}

//==============================================================================
TEST (CompressorModule, NonFiniteAndHugeInputsAndKeysNeverReachTheOutput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, both infinities and ±1e300, with an ordinary 0.5 among them. The indices i % 6, (i / 6)
    // % 6, (i / 2) % 6 and (i / 3) % 6 pair each channel and key slot with different values; the
    // key is off every fourth sample and mono every fifth.
    const double bad[] { nan, inf, -inf, 1e300, -1e300, 0.5 };
    for (bool midSide : { false, true })
        for (bool modern : { false, true })
        {
            ModuleSettings s;
            s.midSide = midSide;
            s.in1 = 4.0;
            s.out2 = 2.0;
            s.wet = 0.7;
            s.core = compressing (7.0, modern);
            s.core.balanceL = -1.0;
            s.core.calibration = 1.0;
            auto m = makeModule (s);
            for (int i = 0; i < 6000; ++i)
            {
                // Halfway through, mid/side and the mode are flipped with a glide, so both
                // crossfades also run on bad input.
                if (i == 3000)
                {
                    s.midSide = ! s.midSide;
                    s.core.modern = ! s.core.modern;
                    glideTo (*m, s);
                }
                const StereoFrame in { bad[i % 6], bad[(i / 6) % 6] };
                const KeyInput key { bad[(i / 2) % 6], bad[(i / 3) % 6], i % 4 != 0, i % 5 == 0 };
                const StereoFrame out = m->process (in, key);
                ASSERT_TRUE (std::isfinite (out.ch1) && std::isfinite (out.ch2)) << i << " ms " << midSide << " modern " << modern;
            }
            // Nothing in the state was poisoned: an ordinary signal comes out ordinary.
            StereoFrame out;
            // After 50 ms of the ordinary tone, the output must be finite and below 2.0 in
            // magnitude.
            for (int i = 0; i < samples (0.05); ++i)
                out = m->process (tone (i), KeyInput {});
            EXPECT_TRUE (std::isfinite (out.ch1) && std::abs (out.ch1) < 2.0) << midSide << " " << modern;
        }
}

} // namespace
