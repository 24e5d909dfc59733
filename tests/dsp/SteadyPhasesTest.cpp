#include "dsp/BusGraph.h"
#include "dsp/CompressorLanes.h"
#include "dsp/DynamicsCore.h"
#include "dsp/TransformerStage.h"
#include "dsp/TubeStage.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace orlo;

using Graph = BusGraph<DynamicsCore, TransformerStage, TubeStage, detail::PassThroughStage>;

// A rate whose 10 ms and 20 ms ramps (1920 and 3839 samples) end between the phases of a host sample.
constexpr double kRate = 191970.0;
constexpr double kTolerance = 1.0e-12;

// A tabulated reduction is certified within 2.5e-13 dB of the root and a searched one within
// 1e-12, so where one graph reads tables and the other searches their answers differ by up to
// that each sample, not by rounding alone; the detector's slow high-pass state gathers such
// differences over a few thousand samples before it forgets them.
double toleranceFor (bool withTables)
{
    return withTables ? 5.0 * kTolerance : kTolerance;
}

// Noise bursts under a slow envelope with silent gaps, four phases to a host sample.
struct Programme
{
    std::vector<double> ch1, ch2, key1, key2;
};

Programme programme (int hostSamples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    Programme p;
    for (int n = 0; n < 4 * hostSamples; ++n)
    {
        const double t = n / kRate;
        const double cycle = std::fmod (t, 0.1);
        const double envelope = cycle < 0.015 ? 0.0 : 0.9 * std::exp (-14.0 * (cycle - 0.015)) * (1.0 + 0.5 * std::sin (37.0 * t));
        p.ch1.push_back (envelope * noise (rng));
        p.ch2.push_back (0.6 * envelope * noise (rng));
        // The key swells where the programme's gaps are, so keyed and unkeyed detection differ.
        const double keyEnvelope = 0.8 * (0.6 + 0.4 * std::sin (9.0 * t));
        p.key1.push_back (keyEnvelope * noise (rng));
        p.key2.push_back (0.5 * keyEnvelope * noise (rng));
    }
    return p;
}

GraphSettings compressing()
{
    GraphSettings s;
    s.compressorOn = true;
    s.core.amountL = 7.0;
    s.core.amountR = 7.0;
    s.core.timeConstantL = 1;
    s.core.timeConstantR = 1;
    return s;
}

struct Change
{
    int hostSample;
    std::function<void (GraphSettings&)> apply;
};

// Everything a caller can read from one core half, against the same from the other graph.
void expectSameHalf (const CoreCommon& steady, const CoreCommon& phased, const char* what, int hostSample, double tolerance)
{
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        ASSERT_NEAR (steady.appliedGr[ch], phased.appliedGr[ch], tolerance) << what << " channel " << ch << " host sample " << hostSample;
        ASSERT_NEAR (steady.appliedGain[ch], phased.appliedGain[ch], tolerance) << what << " channel " << ch << " host sample " << hostSample;
        ASSERT_NEAR (steady.smoothedGr[ch], phased.smoothedGr[ch], tolerance) << what << " channel " << ch << " host sample " << hostSample;
        ASSERT_NEAR (steady.pdPower[ch], phased.pdPower[ch], tolerance) << what << " channel " << ch << " host sample " << hostSample;
        ASSERT_NEAR (steady.detector[ch].highPassFilter().s1, phased.detector[ch].highPassFilter().s1, tolerance) << what;
        ASSERT_NEAR (steady.detector[ch].lowShelfFilter().s2, phased.detector[ch].lowShelfFilter().s2, tolerance) << what;
        ASSERT_NEAR (steady.detector[ch].highShelfFilter().s1, phased.detector[ch].highShelfFilter().s1, tolerance) << what;
    }
}

// Where the steady graph reads reductions from its tables it has no search to remember, so only
// a graph without them can be held to the other's search memory.
void expectSameModule (const CompressorModule<DynamicsCore>& steady, const CompressorModule<DynamicsCore>& phased, int hostSample,
                       bool sameSearchMemory, double tolerance)
{
    const DynamicsCore& a = steady.liveCore();
    const DynamicsCore& b = phased.liveCore();
    expectSameHalf (a.classicCore(), b.classicCore(), "classic", hostSample, tolerance);
    expectSameHalf (a.modernCore(), b.modernCore(), "modern", hostSample, tolerance);
    ASSERT_NEAR (a.classicCore().previousOutput.ch1, b.classicCore().previousOutput.ch1, tolerance) << hostSample;
    if (sameSearchMemory)
    {
        ASSERT_NEAR (a.classicCore().lastInversion[1].inputDb, b.classicCore().lastInversion[1].inputDb, 1.0e-9) << hostSample;
    }
}

struct Outcome
{
    int steadyHostSamples = 0;
    double largestDifference = 0.0;
    double largestReduction = 0.0;
    bool tablesComplete = false; // at the end
};

struct KeyGap
{
    int from = -1;
    int to = -1;
};

// The same programme through a graph free to run its phases together and one held to the
// phase-by-phase path, with settings changed between host samples as listed; the host sends no
// key during the gap.
Outcome compareSteadyWithPhased (GraphSettings s, bool keyPresent, bool keyMono, int hostSamples, bool withTables,
                                 const std::vector<Change>& changes = {}, KeyGap gap = {})
{
    auto steady = std::make_unique<Graph>();
    auto phased = std::make_unique<Graph>();
    phased->allowSteadyPath (false);
    for (Graph* g : { steady.get(), phased.get() })
    {
        g->prepare (kRate);
        g->snapTo (s);
    }

    const Programme p = programme (hostSamples, 11u);
    Outcome run;
    for (int n = 0; n < hostSamples; ++n)
    {
        for (const Change& c : changes)
        {
            if (c.hostSample == n)
            {
                c.apply (s);
                steady->setSettings (s);
                phased->setSettings (s);
            }
        }

        const auto i = static_cast<std::size_t> (4 * n);
        double out[2][2][4];
        for (int g = 0; g < 2; ++g)
        {
            Graph& graph = g == 0 ? *steady : *phased;
            const bool keyNow = keyPresent && ! (n >= gap.from && n < gap.to);
            graph.process4 (&p.ch1[i], &p.ch2[i], &p.key1[i], &p.key2[i], keyNow, keyMono, out[g][0], out[g][1]);
        }
        // Every 4 host samples, more often than the engine's meters tick, so that the tables fill
        // early in the run: the steady path reads the Classic reductions from them as they
        // fill, the phased one searches for them.
        if (withTables && n % 4 == 3)
            steady->growCurveTables();
        EXPECT_FALSE (phased->ranSteadyPath());
        run.steadyHostSamples += steady->ranSteadyPath() ? 1 : 0;
        // Read through const references: a mutable one makes the graph reload its lanes.
        const Graph& a = *steady;
        const Graph& b = *phased;

        for (int ch = 0; ch < 2; ++ch)
            for (int phase = 0; phase < 4; ++phase)
                run.largestDifference = std::max (run.largestDifference, std::abs (out[0][ch][phase] - out[1][ch][phase]));

        run.tablesComplete = a.curveTablesComplete();
        expectSameModule (a.cleanCompressor(), b.cleanCompressor(), n, ! withTables, toleranceFor (withTables));
        expectSameModule (a.colouredCompressor(), b.colouredCompressor(), n, ! withTables, toleranceFor (withTables));
        if (::testing::Test::HasFatalFailure())
            return run;

        const DynamicsCore& core = b.cleanCompressor().liveCore();
        const CoreCommon& half = core.isModern() ? static_cast<const CoreCommon&> (core.modernCore()) : core.classicCore();
        run.largestReduction = std::max ({ run.largestReduction, half.appliedGr[0], half.appliedGr[1] });
    }
    return run;
}

// Every instruction set this machine runs, each for one test, then back to the best.
class SteadyPhases : public ::testing::TestWithParam<std::int64_t>
{
protected:
    void SetUp() override { CompressorLanes::useTarget (GetParam()); }
    void TearDown() override { CompressorLanes::useTarget (0); }
};

struct Case
{
    const char* name;
    std::function<void (GraphSettings&)> apply;
    bool keyPresent;
    bool keyMono;
};

TEST_P (SteadyPhases, MatchPhaseByPhaseInEverySetting)
{
    const Case cases[] {
        { "classic", [] (GraphSettings&) {}, false, false },
        { "modern", [] (GraphSettings& s) { s.core.modern = true; }, false, false },
        { "classic mid/side, saturated and driven",
          [] (GraphSettings& s) {
              s.midSide = true;
              s.saturatorOn = true;
              s.saturator.transformerDrive = 9.0;
              s.saturator.tubeDrive = 6.0;
              s.headroomGain = 1.7;
          },
          false, false },
        { "classic with a stereo key", [] (GraphSettings& s) { s.externalKey = true; }, true, false },
        { "classic mid/side with a mono key",
          [] (GraphSettings& s) {
              s.externalKey = true;
              s.midSide = true;
          },
          true, true },
        { "modern mid/side with a stereo key",
          [] (GraphSettings& s) {
              s.externalKey = true;
              s.midSide = true;
              s.core.modern = true;
          },
          true, false },
        { "classic with balance trims",
          [] (GraphSettings& s) {
              s.core.balanceL = 0.7;
              s.core.balanceR = -0.5;
          },
          false, false },
        { "modern with a balance trim and a stereo key",
          [] (GraphSettings& s) {
              s.core.modern = true;
              s.core.balanceR = 1.0;
              s.externalKey = true;
          },
          true, false },
        { "classic low cut and tilt",
          [] (GraphSettings& s) {
              s.core.lowCutHz = 150.0;
              s.core.tiltDb = 4.5;
          },
          false, false },
        { "modern tilt without low cut",
          [] (GraphSettings& s) {
              s.core.modern = true;
              s.core.tiltDb = -6.0;
          },
          false, false },
        { "different channels, threshold trims, loose link, half wet",
          [] (GraphSettings& s) {
              s.core.amountL = 9.5;
              s.core.amountR = 2.0;
              s.core.dcThresholdL = 0.8;
              s.core.dcThresholdR = -1.0;
              s.core.timeConstantL = 5;
              s.core.timeConstantR = 4;
              s.core.stereoLink = 0.3;
              s.core.kneeDb = 0.0;
              s.core.calibration = 1.0;
              s.inputGainL = 1.6;
              s.outputGainR = 0.7;
              s.compWet = 0.5;
          },
          false, false },
    };

    const int hostSamples = static_cast<int> (0.4 * kRate / 4.0);
    for (const Case& setup : cases)
        for (const bool withTables : { false, true })
        {
            SCOPED_TRACE (std::string (setup.name) + (withTables ? ", with tables" : ", searching"));
            GraphSettings s = compressing();
            setup.apply (s);
            const Outcome run = compareSteadyWithPhased (s, setup.keyPresent, setup.keyMono, hostSamples, withTables);
            if (HasFatalFailure())
                return;
            EXPECT_LE (run.largestDifference, toleranceFor (withTables));
            // Nothing glides here, so every host sample could go the steady way, and it worked.
            EXPECT_EQ (run.steadyHostSamples, hostSamples);
            if (withTables)
            {
                EXPECT_TRUE (run.tablesComplete);
            }
            EXPECT_GT (run.largestReduction, 6.0);
        }
}

// Glides, fades and switches hand the state between the two paths and back.
TEST_P (SteadyPhases, HandOverAcrossGlidesFadesAndSwitches)
{
    const auto at = [] (double seconds) { return static_cast<int> (seconds * kRate / 4.0); };
    const std::vector<Change> changes {
        { at (0.05), [] (GraphSettings& s) { s.core.amountL = 3.0; } },
        { at (0.09), [] (GraphSettings& s) {
             s.core.lowCutHz = 120.0;
             s.core.calibration = 0.9;
         } },
        { at (0.13), [] (GraphSettings& s) { s.core.tiltDb = 3.0; } },
        { at (0.17), [] (GraphSettings& s) { s.core.modern = true; } },
        // Reversed a few samples in: the fade back ends between the phases of a host sample.
        { at (0.171), [] (GraphSettings& s) { s.core.modern = false; } },
        { at (0.21), [] (GraphSettings& s) { s.midSide = true; } },
        { at (0.25), [] (GraphSettings& s) { s.core.balanceL = 0.8; } },
        { at (0.29), [] (GraphSettings& s) { s.core.balanceL = 0.0; } },
        { at (0.33), [] (GraphSettings& s) { s.externalKey = true; } },
        { at (0.37), [] (GraphSettings& s) { s.core.modern = true; } },
        { at (0.41), [] (GraphSettings& s) { s.compressorOn = false; } },
        { at (0.45), [] (GraphSettings& s) { s.compressorOn = true; } },
        { at (0.49), [] (GraphSettings& s) { s.core.tiltDb = 0.0; } },
        { at (0.53), [] (GraphSettings& s) {
             s.core.lowCutHz = 0.0;
             s.inputGainR = 0.5;
             s.core.dcThresholdR = 0.5;
         } },
        { at (0.555), [] (GraphSettings& s) { s.core.stereoLink = 0.4; } },
        { at (0.57), [] (GraphSettings& s) { s.midSide = false; } },
    };
    const int hostSamples = at (0.62);
    // The host drops the external key for a while with nothing else changing.
    for (const bool withTables : { false, true })
    {
        SCOPED_TRACE (withTables ? "with tables" : "searching");
        const Outcome run = compareSteadyWithPhased (compressing(), true, false, hostSamples, withTables, changes, { at (0.35), at (0.36) });
        if (HasFatalFailure())
            return;
        EXPECT_LE (run.largestDifference, toleranceFor (withTables));
        // Both paths ran: the mode fades and mid/side changes phase by phase, everything else,
        // glides included, steadily.
        EXPECT_GT (run.steadyHostSamples, hostSamples / 2);
        EXPECT_LT (run.steadyHostSamples, hostSamples - hostSamples / 40);
        EXPECT_GT (run.largestReduction, 6.0);
    }
}

// What a module does around its core, gains, wet share and Compressor Engage, glides a phase at
// a time on the steady path too, so switching a section costs no slower path.
TEST_P (SteadyPhases, ModuleGainsAndWetGlideOnTheSteadyPath)
{
    const auto at = [] (double seconds) { return static_cast<int> (seconds * kRate / 4.0); };
    const std::vector<Change> changes {
        { at (0.03), [] (GraphSettings& s) { s.compressorOn = false; } },
        // Back on before the wet share reached 0.
        { at (0.035), [] (GraphSettings& s) { s.compressorOn = true; } },
        { at (0.07), [] (GraphSettings& s) {
             s.inputGainL = 1.8;
             s.outputGainR = 0.6;
             s.compWet = 0.4;
         } },
        { at (0.11), [] (GraphSettings& s) { s.saturatorOn = true; } },
        { at (0.15), [] (GraphSettings& s) {
             s.outputGainR = 1.0;
             s.compWet = 1.0;
             s.inputGainL = 1.0;
         } },
    };
    const int hostSamples = at (0.2);
    for (const bool withTables : { false, true })
    {
        SCOPED_TRACE (withTables ? "with tables" : "searching");
        const Outcome run = compareSteadyWithPhased (compressing(), false, false, hostSamples, withTables, changes);
        if (HasFatalFailure())
            return;
        EXPECT_LE (run.largestDifference, toleranceFor (withTables));
        EXPECT_EQ (run.steadyHostSamples, hostSamples);
        EXPECT_GT (run.largestReduction, 6.0);
    }
}

// The static curve, the link, the Classic colouring and the detector filter glide a phase at a
// time on the steady path too, so a host's automation of Amount, D.C. Threshold, Knee, Link,
// Calibration, S/C Low Cut or Tone Shift costs no slower path.
TEST_P (SteadyPhases, CoreSettingsGlideOnTheSteadyPath)
{
    const auto at = [] (double seconds) { return static_cast<int> (seconds * kRate / 4.0); };
    const std::vector<Change> changes {
        { at (0.03), [] (GraphSettings& s) { s.core.amountL = 4.0; } },
        // Both channels alike, then apart again mid-glide.
        { at (0.05), [] (GraphSettings& s) { s.core.amountR = 4.0; } },
        { at (0.052), [] (GraphSettings& s) { s.core.amountR = 9.0; } },
        { at (0.08), [] (GraphSettings& s) { s.core.dcThresholdL = -0.6; } },
        { at (0.11), [] (GraphSettings& s) { s.core.kneeDb = 0.0; } },
        // The link alone, then held long enough to be read from the lanes again.
        { at (0.14), [] (GraphSettings& s) { s.core.stereoLink = 0.2; } },
        // The Classic colouring alone, likewise.
        { at (0.17), [] (GraphSettings& s) { s.core.calibration = 1.0; } },
        { at (0.20), [] (GraphSettings& s) { s.core.kneeDb = 18.0; } },
        // The detector: the low cut fading in, its corner and a tilt gliding together, the tilt
        // to flat while the amount glides (landing in a burst, where the shelves hold state),
        // the tilt back and the cut fading out.
        { at (0.23), [] (GraphSettings& s) { s.core.lowCutHz = 120.0; } },
        { at (0.26), [] (GraphSettings& s) {
             s.core.lowCutHz = 300.0;
             s.core.tiltDb = 5.0;
         } },
        { at (0.30), [] (GraphSettings& s) {
             s.core.tiltDb = 0.0;
             s.core.amountL = 8.0;
         } },
        { at (0.335), [] (GraphSettings& s) {
             s.core.tiltDb = -4.0;
             s.core.lowCutHz = 0.0;
         } },
    };
    const int hostSamples = at (0.37);
    for (const bool modern : { false, true })
        for (const bool withTables : { false, true })
        {
            SCOPED_TRACE (std::string (modern ? "modern" : "classic") + (withTables ? ", with tables" : ", searching"));
            GraphSettings s = compressing();
            s.core.modern = modern;
            // The coloured compressor hears the transformer: its settings glide as the clean
            // one's do while its states go their own way.
            s.saturator.transformerDrive = 9.0;
            const Outcome run = compareSteadyWithPhased (s, false, false, hostSamples, withTables, changes);
            if (HasFatalFailure())
                return;
            EXPECT_LE (run.largestDifference, toleranceFor (withTables));
            EXPECT_EQ (run.steadyHostSamples, hostSamples);
            EXPECT_GT (run.largestReduction, 6.0);
        }
}

INSTANTIATE_TEST_SUITE_P (CompressorLanes, SteadyPhases, ::testing::ValuesIn (CompressorLanes::availableTargets()),
                          [] (const ::testing::TestParamInfo<std::int64_t>& target) { return std::string (hwy::TargetName (target.param)); });

} // namespace
