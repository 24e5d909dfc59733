#include "ToneAnalysis.h"

#include "dsp/SaturatorLanes.h"
#include "dsp/TransformerStage.h"
#include "dsp/TubeStage.h"
#include "dsp/reference/ReferenceTransformerStage.h"
#include "dsp/reference/ReferenceTubeStage.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kRate = 192000.0;
constexpr int kLength = 48000; // a quarter of a second at the oversampled rate
constexpr double kTolerance = 1e-11;

// Absolute for signals, relative for the few clamped host samples of a million and their squares.
double allowance (double expected) { return kTolerance * std::fmax (1.0, std::fabs (expected)); }

// Loud bass under a fast envelope with noise on top, silent gaps, a vanishing stretch and a few
// samples no stage should ever see from the host: every branch of both curves.
std::vector<StereoFrame> programme()
{
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 1.0);
    std::vector<StereoFrame> v (kLength);
    for (int n = 0; n < kLength; ++n)
    {
        const double t = n / kRate;
        const double cycle = std::fmod (t, 0.05);
        double level = cycle < 0.01 ? 0.0 : 3.0 * std::exp (-40.0 * (cycle - 0.01));
        if (n > 20000 && n < 21000)
            level = 1e-31;
        const double bass = std::sin (2.0 * M_PI * 60.0 * t);
        v[static_cast<std::size_t> (n)] = { level * (bass + 0.1 * noise (rng)), level * (0.5 * bass - 0.2 * noise (rng)) };
    }
    v[30001] = { std::numeric_limits<double>::quiet_NaN(), 1e9 };
    v[30006] = { -1e9, std::numeric_limits<double>::infinity() };
    return v;
}

// Every instruction set this machine runs, each for one test, then back to the best.
class SaturatorTargets : public ::testing::TestWithParam<std::int64_t>
{
protected:
    void SetUp() override { SaturatorLanes::useTarget (GetParam()); }
    void TearDown() override { SaturatorLanes::useTarget (0); }
};

// Runs the stage in runs of one to five host samples (the four phases of one alone, or several in
// one call), with one single sample just before the settings change so that glides start and end
// inside a run, against the frozen scalar stage sample by sample.
template <typename Stage, typename Reference, typename Change>
void expectBlocksMatchReference (Stage& stage, Reference& reference, Change&& change)
{
    const auto in = programme();
    constexpr int kChanges[] { kLength / 3, 2 * kLength / 3, kLength + 1 };
    int n = 0;
    std::vector<StereoFrame> run (20);
    while (n < kLength)
    {
        const int nextChange = *std::find_if (std::begin (kChanges), std::end (kChanges), [n] (int c) { return c > n; });
        const int hostSamples = 1 + (n / 4) % 5;
        int count = std::min ({ 4 * hostSamples, kLength - n, nextChange - 1 - n });
        if (count <= 0)
            count = 1; // the single sample before a change
        else if (count > 4)
            count -= count % 4;
        std::copy (in.begin() + n, in.begin() + n + count, run.begin());
        if (count > 4)
        {
            stage.processRun (run.data(), run.data(), count / 4);
        }
        else if (count == 4)
        {
            double ch1[4], ch2[4];
            for (int p = 0; p < 4; ++p)
            {
                ch1[p] = run[static_cast<std::size_t> (p)].ch1;
                ch2[p] = run[static_cast<std::size_t> (p)].ch2;
            }
            stage.process4 (ch1, ch2);
            for (int p = 0; p < 4; ++p)
                run[static_cast<std::size_t> (p)] = { ch1[p], ch2[p] };
        }
        else
        {
            for (int p = 0; p < count; ++p)
                run[static_cast<std::size_t> (p)] = stage.process (run[static_cast<std::size_t> (p)]);
        }

        for (int p = 0; p < count; ++p)
        {
            const StereoFrame want = reference.process (in[static_cast<std::size_t> (n + p)]);
            const StereoFrame got = run[static_cast<std::size_t> (p)];
            ASSERT_NEAR (got.ch1, want.ch1, allowance (want.ch1)) << "sample " << n + p;
            ASSERT_NEAR (got.ch2, want.ch2, allowance (want.ch2)) << "sample " << n + p;
        }
        // The lamps read the level followers once the block is through.
        ASSERT_NEAR (stage.work (0), reference.work (0), allowance (reference.work (0))) << "sample " << n;
        ASSERT_NEAR (stage.work (1), reference.work (1), allowance (reference.work (1))) << "sample " << n;
        n += count;
        if (n == kLength / 3 || n == 2 * kLength / 3)
            change (n == kLength / 3);
    }
}

struct DriveChange
{
    const char* name;
    double first, second, third;
    bool snap = false; // jump to the new drives instead of gliding
};

TEST_P (SaturatorTargets, TransformerBlocksMatchTheScalarStage)
{
    const DriveChange cases[] {
        { "steady nominal", 3.0, 3.0, 3.0 },
        { "up from off and back", 0.0, 12.0, 0.0 },
        { "barely driven", 0.001, 0.5, 0.001 },
        // The blocks keep the gains of a drive at rest; a jump must not leave them stale.
        { "jumps between drives at rest", 3.0, 12.0, 0.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TransformerStage stage;
        reference::TransformerStage reference;
        stage.prepare (kRate);
        reference.prepare (kRate);
        stage.snapDrive (c.first);
        reference.snapDrive (c.first);
        expectBlocksMatchReference (stage, reference, [&] (bool firstChange) {
            const double drive = firstChange ? c.second : c.third;
            if (c.snap)
            {
                stage.snapDrive (drive);
                reference.snapDrive (drive);
            }
            else
            {
                stage.setDrive (drive);
                reference.setDrive (drive);
            }
        });
    }
}

struct TubeChange
{
    const char* name;
    SaturatorParams first, second, third;
};

TEST_P (SaturatorTargets, TubeBlocksMatchTheScalarStage)
{
    // Fields: transformer drive (unused here), tube drive, bias, residual shelf.
    const TubeChange cases[] {
        { "steady nominal", { 0, 1.5, 0, 0 }, { 0, 1.5, 0, 0 }, { 0, 1.5, 0, 0 } },
        { "tone and drive glide both ways", { 0, 1.5, 0, 0 }, { 0, 6, 0.8, -6 }, { 0, 0.5, 0.2, -1.5 } },
        { "up from off and back", { 0, 0, 0, 0 }, { 0, 3, 0.4, -3 }, { 0, 0, 0.4, -3 } },
        // With the shelf still, drive and bias glide in the vector kernel, slot by slot.
        { "drive alone glides up from off and back", { 0, 0, 0.3, -2 }, { 0, 6, 0.3, -2 }, { 0, 0, 0.3, -2 } },
        { "bias alone glides", { 0, 2, 0.1, 0 }, { 0, 2, 0.8, 0 }, { 0, 2, 0, 0 } },
        // The shelf's design moves from phase to phase in the kernel too.
        { "tone alone glides to flat and back", { 0, 2, 0.3, -4 }, { 0, 2, 0.3, 0 }, { 0, 2, 0.3, -6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TubeStage stage;
        reference::TubeStage reference;
        stage.prepare (kRate);
        reference.prepare (kRate);
        stage.snapParams (c.first);
        reference.snapParams (c.first);
        expectBlocksMatchReference (stage, reference, [&] (bool firstChange) {
            stage.setParams (firstChange ? c.second : c.third);
            reference.setParams (firstChange ? c.second : c.third);
        });
    }
}

// The kernels leave out their filters' silence test while no input is zero; where it is, the
// states must still clear as the scalar stage clears them, to exact zeros and not denormals.
TEST_P (SaturatorTargets, BlocksSettleToExactZerosInSilence)
{
    const int length = 2 * static_cast<int> (kRate);
    const auto expectSettles = [length] (auto makeStage) {
        auto silent = makeStage();
        EXPECT_LT (test::lastSoundInSilence (silent, length, true), length / 2);
        EXPECT_EQ (silent.work (0), 0.0);
        EXPECT_EQ (silent.work (1), 0.0);
        auto vanishing = makeStage();
        EXPECT_LT (test::lastChangeToVanishingInput (vanishing, length, true), length / 2);
        EXPECT_EQ (vanishing.work (0), 0.0);
    };
    {
        SCOPED_TRACE ("transformer");
        expectSettles ([] {
            TransformerStage t;
            t.prepare (kRate);
            t.snapDrive (12.0);
            return t;
        });
    }
    {
        SCOPED_TRACE ("tube");
        expectSettles ([] {
            TubeStage t;
            t.prepare (kRate);
            t.snapParams ({ 0, 3, 0.4, -3 });
            return t;
        });
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, SaturatorTargets, ::testing::ValuesIn (SaturatorLanes::availableTargets()),
                          [] (const ::testing::TestParamInfo<std::int64_t>& target) { return std::string (hwy::TargetName (target.param)); });

} // namespace
