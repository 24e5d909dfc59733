// What idling saves: the engine's cost in the settings a user switches between, relative to the
// default setting, from one interleaved run (the machines are shared, so only ratios measured
// side by side mean much). Plus eight engines taking turns block by block, as in a real project.

#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"
#include "tests/support/EngineSets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace orlo;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Material
{
    std::vector<StereoFrame> in;
    std::vector<KeyInput> key;
};

// Seconds of programme, then seconds of digital silence.
Material material (double programmeSeconds, double silenceSeconds)
{
    Material m;
    for (const auto& f : reference::programme (programmeSeconds, kRate))
    {
        m.in.push_back (f.in);
        m.key.push_back ({});
    }
    const auto silent = static_cast<std::size_t> (silenceSeconds * kRate);
    m.in.resize (m.in.size() + silent);
    m.key.resize (m.in.size());
    return m;
}

void feed (BlockEngine& e, const Material& m, std::vector<StereoFrame>& out)
{
    for (std::size_t n = 0; n < m.in.size(); n += kBlock)
    {
        const int count = static_cast<int> (std::min<std::size_t> (kBlock, m.in.size() - n));
        e.process (m.in.data() + n, m.key.data() + n, out.data(), count);
        benchmark::DoNotOptimize (out.data());
    }
}

ParameterSet defaults() { return ParameterSet::defaults(); }

struct Case
{
    const char* name;
    ParameterSet set;
    bool bypassed;
    bool silenceAfterASecond; // else steady programme
    bool idling;
    double seconds = 0.0;     // measured, summed over the rounds
    double audio = 0.0;
};

// Each case's engine is prepared, and primed untimed with a second of its material (so the bypass
// fade is long over), then every round times each case in turn over the same 30 s of audio.
void interleaved (benchmark::State& state)
{
    std::vector<Case> cases {
        { "default", defaults(), false, false, true },
        { "default, idling off", defaults(), false, false, false },
        { "host bypass after its fade", defaults(), true, false, true },
        { "all three sections off", orlo::testing::sectionsOff(), false, false, true },
        { "a second of programme, then 29 s of silence", defaults(), false, true, true },
        { "a second of programme, then 29 s of silence, idling off", defaults(), false, true, false },
        { "compressor at 5, saturator and spatializer on", orlo::testing::allEngaged(), false, false, true },
    };
    const Material steady = material (30.0, 0.0);
    const Material silence = material (1.0, 29.0);
    std::vector<StereoFrame> out (kBlock);

    for (auto _ : state)
    {
        for (auto& c : cases)
        {
            auto e = std::make_unique<BlockEngine>();
            e->setIdling (c.idling);
            e->prepare (kRate, false);
            e->setParameters (c.set, c.bypassed);
            const Material& m = c.silenceAfterASecond ? silence : steady;
            const auto start = Clock::now();
            feed (*e, m, out);
            c.seconds += std::chrono::duration<double> (Clock::now() - start).count();
            c.audio += static_cast<double> (m.in.size()) / kRate;
        }
    }

    const double reference = cases[0].seconds / cases[0].audio;
    std::printf ("\n%-58s %11s %13s\n", "setting (48 kHz stereo, blocks of 512)", "realtime x", "cost / default");
    for (const auto& c : cases)
        std::printf ("%-58s %11.1f %13.3f\n", c.name, c.audio / c.seconds, (c.seconds / c.audio) / reference);
}

// Eight engines at the default setting taking turns block by block: each one's state has left the
// caches by its next turn. Reported as the cost per engine relative to one engine alone.
void eightInstances (benchmark::State& state)
{
    constexpr int kEngines = 8;
    const Material m = material (4.0, 0.0);
    std::vector<StereoFrame> out (kBlock);
    std::vector<std::unique_ptr<BlockEngine>> engines;
    for (int i = 0; i < kEngines; ++i)
    {
        engines.push_back (std::make_unique<BlockEngine>());
        engines.back()->prepare (kRate, false);
        engines.back()->setParameters (defaults(), false);
    }
    BlockEngine alone;
    alone.prepare (kRate, false);
    alone.setParameters (defaults(), false);

    double together = 0.0, single = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (std::size_t n = 0; n < m.in.size(); n += kBlock)
        {
            const int count = static_cast<int> (std::min<std::size_t> (kBlock, m.in.size() - n));
            for (auto& e : engines)
                e->process (m.in.data() + n, m.key.data() + n, out.data(), count);
            benchmark::DoNotOptimize (out.data());
        }
        together += std::chrono::duration<double> (Clock::now() - start).count();
        start = Clock::now();
        feed (alone, m, out);
        single += std::chrono::duration<double> (Clock::now() - start).count();
    }
    state.counters["costPerEngineRelativeToOne"] = together / kEngines / single;
    std::printf ("\neight engines interleaved block by block: %.2f times the cost per engine of one alone\n",
                 together / kEngines / single);
}

BENCHMARK (interleaved)->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK (eightInstances)->Unit (benchmark::kSecond)->Iterations (2);

} // namespace
