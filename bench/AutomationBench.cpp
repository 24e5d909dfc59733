// What automation costs: the engine with every section engaged while the host moves one parameter
// every block, as an automation lane does, relative to the same engine with nothing moving. Each
// move starts a glide, so a moving knob keeps its stage gliding for as long as the lane moves.
// One interleaved run; the machines are shared, so only ratios measured side by side mean much.

#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"
#include "tests/support/EngineSets.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

using namespace orlo;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

struct Lane
{
    const char* name;
    std::vector<P> moved; // the parameters the lane moves together, none for the held setting
    double centre;
    double depth;
    double seconds = 0.0;
};

void automation (benchmark::State& state)
{
    std::vector<Lane> lanes {
        { "nothing moves", {}, 0.0, 0.0 },
        { "Compression Amount, both channels", { P::compAmount_L, P::compAmount_R }, 0.5, 0.2 },
        { "D.C. Threshold, both channels", { P::dcThresh_L, P::dcThresh_R }, 0.5, 0.3 },
        { "Knee", { P::knee }, 0.5, 0.3 },
        { "S/C Stereo Link", { P::scStereoLink }, 0.6, 0.3 },
        { "S/C Low Cut", { P::scLowCut }, 0.4, 0.3 },
        { "S/C Tone Shift", { P::scToneShift }, 0.5, 0.3 },
        { "Calibration", { P::calibration }, 0.5, 0.3 },
        { "Input Gain, both channels", { P::inGain_L, P::inGain_R }, 0.7, 0.1 },
        { "Output Gain, both channels", { P::outGain_L, P::outGain_R }, 0.5, 0.1 },
        { "Balance, both channels", { P::balance_L, P::balance_R }, 0.5, 0.3 },
        { "Compressor Wet/Dry", { P::compWetDry }, 0.5, 0.4 },
        { "Headroom", { P::headroom }, 0.5, 0.3 },
        { "Saturator Wet/Dry", { P::satWetDry }, 0.5, 0.4 },
        { "Transformer", { P::transformer }, 0.5, 0.3 },
        { "Tube Stages", { P::tubeStages }, 0.5, 0.3 },
        { "Tone", { P::tone }, 0.5, 0.3 },
        { "Air", { P::air }, 0.5, 0.3 },
        { "Width", { P::width }, 0.5, 0.3 },
        { "Mono Bass", { P::monoBass }, 0.4, 0.3 },
    };
    std::vector<StereoFrame> in;
    for (const auto& f : reference::programme (3.0, kRate))
        in.push_back (f.in);
    const std::vector<KeyInput> keys (kBlock);
    std::vector<StereoFrame> out (kBlock);

    for (auto _ : state)
    {
        for (auto& lane : lanes)
        {
            auto e = std::make_unique<BlockEngine>();
            e->prepare (kRate, false);
            // Every section engaged, so that every lane moves something heard.
            auto set = orlo::testing::allEngaged();
            e->setParameters (set, false);
            const auto start = Clock::now();
            for (std::size_t n = 0; n + kBlock <= in.size(); n += kBlock)
            {
                // A slow sweep, a quarter of a cycle a second, new at every block.
                const double v = lane.centre + lane.depth * std::sin (2.0 * M_PI * 0.25 * static_cast<double> (n) / kRate);
                for (const P p : lane.moved)
                    set[p] = v;
                e->setParameters (set, false);
                e->process (in.data() + n, keys.data(), out.data(), kBlock);
                benchmark::DoNotOptimize (out.data());
            }
            lane.seconds += std::chrono::duration<double> (Clock::now() - start).count();
        }
    }

    std::printf ("\n%-40s %15s\n", "moving every block of 64 (48 kHz stereo)", "cost / held");
    for (const auto& lane : lanes)
        std::printf ("%-40s %15.2f\n", lane.name, lane.seconds / lanes[0].seconds);
}

BENCHMARK (automation)->Unit (benchmark::kSecond)->Iterations (2);

} // namespace
