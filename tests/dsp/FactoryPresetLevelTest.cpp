// Every factory preset must be usable as shipped: fed a programme-like signal at a
// typical mix level it has to come out finite and at a level a user can work with,
// neither blowing up (a runaway gain, a saturator fed far too hot) nor vanishing (a
// compressor clamping down, a channel lost in the mid/side or width paths).

#include "dsp/BlockEngine.h"
#include "model/FactoryPresets.h"
#include "model/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace orlo;

constexpr double kRate = 48000.0;
constexpr std::size_t kFrames = 10 * 48000;
constexpr std::size_t kBlock = 512;
constexpr double kInputDbfs = -18.0;
constexpr double kLowestDbfs = -60.0;
constexpr double kHighestDbfs = 3.0;

double toDbfs (double rms) { return 20.0 * std::log10 (rms); }

// Paul Kellet's refined filter: white noise through parallel first-order sections
// whose sum falls at 3 dB per octave; at 48 kHz it stays within about 0.1 dB of
// that slope from 10 Hz to 20 kHz.
class PinkNoise
{
public:
    explicit PinkNoise (std::uint64_t seed) : rng (seed) {}

    double next()
    {
        const double white = uniform (rng);
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        return pink;
    }

private:
    std::mt19937_64 rng;
    std::uniform_real_distribution<double> uniform { -1.0, 1.0 };
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
};

// Ten seconds of independent pink noise on each channel, each scaled so that its
// RMS over the whole ten seconds is exactly the input level. Built once: every
// preset hears the same signal.
const std::vector<StereoFrame>& pinkInput()
{
    static const std::vector<StereoFrame> input = [] {
        std::vector<StereoFrame> v (kFrames);
        PinkNoise left (0x4b6f7276), right (0x616e6521);
        double sumL = 0.0, sumR = 0.0;
        for (auto& f : v)
        {
            f = { left.next(), right.next() };
            sumL += f.ch1 * f.ch1;
            sumR += f.ch2 * f.ch2;
        }
        const double target = std::pow (10.0, kInputDbfs / 20.0);
        const double gainL = target / std::sqrt (sumL / kFrames);
        const double gainR = target / std::sqrt (sumR / kFrames);
        for (auto& f : v)
            f = { f.ch1 * gainL, f.ch2 * gainR };
        return v;
    }();
    return input;
}

struct Level
{
    double leftDbfs = 0.0;
    double rightDbfs = 0.0;
    std::size_t nonFinite = 0;
    std::size_t firstNonFinite = 0;
};

// Drives the engine the way the processor does: parameters once per block, then
// every sample of the block.
Level measure (const ParameterSet& set)
{
    auto engine = std::make_unique<BlockEngine>();
    engine->prepare (kRate, false);

    const auto& in = pinkInput();
    double sumL = 0.0, sumR = 0.0;
    Level level;
    for (std::size_t start = 0; start < in.size(); start += kBlock)
    {
        engine->setParameters (set, false);
        const std::size_t end = std::min (start + kBlock, in.size());
        for (std::size_t i = start; i < end; ++i)
        {
            const StereoFrame out = engine->process (in[i], KeyInput {});
            if (! std::isfinite (out.ch1) || ! std::isfinite (out.ch2))
            {
                if (level.nonFinite++ == 0)
                    level.firstNonFinite = i;
                continue;
            }
            sumL += out.ch1 * out.ch1;
            sumR += out.ch2 * out.ch2;
        }
    }

    const MeterSnapshot m = engine->meters();
    for (const double x : { m.needle1, m.needle2, m.readout1, m.readout2, m.transformerLamp, m.tubeLamp })
        if (! std::isfinite (x))
            ++level.nonFinite;

    level.leftDbfs = toDbfs (std::sqrt (sumL / static_cast<double> (in.size())));
    level.rightDbfs = toDbfs (std::sqrt (sumR / static_cast<double> (in.size())));
    return level;
}

class FactoryPresetLevel : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (FactoryPresetLevel, PinkNoiseAtMixLevelComesOutFiniteAndUsable)
{
    const FactoryPreset& preset = factoryPresets().at (GetParam());

    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamDef& d = registry()[static_cast<std::size_t> (i)];
        ASSERT_TRUE (isValidStored (d, preset.values[i])) << d.id << " = " << preset.values[i];
    }

    const Level level = measure (preset.values);

    EXPECT_EQ (level.nonFinite, 0u) << "first non-finite output at sample " << level.firstNonFinite;
    for (const double db : { level.leftDbfs, level.rightDbfs })
    {
        EXPECT_GE (db, kLowestDbfs) << "left " << level.leftDbfs << " dBFS, right " << level.rightDbfs << " dBFS";
        EXPECT_LE (db, kHighestDbfs) << "left " << level.leftDbfs << " dBFS, right " << level.rightDbfs << " dBFS";
    }
}

std::string presetTestName (const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name;
    for (const char* c = factoryPresets().at (info.param).name; *c != '\0'; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P (Factory, FactoryPresetLevel, ::testing::Range<std::size_t> (0, factoryPresets().size()),
                          presetTestName);

} // namespace
