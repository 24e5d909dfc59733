// What waking costs: a path woken from idling catches up with what it missed a few entries per host
// sample, so no block should cost more than twice a steady block of the same size at the woken
// setting. For each switch and block size: the block right after the switch that costs most, as a
// multiple of the steady block, each block's cost being the median over repeated wakes (a single
// block's time is at the mercy of the machine). Switch storms, a switch every block, are included.

#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace orlo;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kRepeats = 9;

struct Switch
{
    const char* name;
    ParameterSet asleep, awake;
    bool bypassAsleep;
    bool storm; // back and forth every block
};

ParameterSet classic()
{
    auto s = ParameterSet::defaults();
    s[P::compAmount_L] = 0.6;
    s[P::compAmount_R] = 0.6;
    return s;
}

std::vector<Switch> switches()
{
    const auto on = classic();
    auto compressorOff = on;
    compressorOff[P::compressorOn] = 0.0;
    auto saturated = on;
    saturated[P::saturatorOn] = 1.0;
    saturated[P::transformer] = 0.7;
    saturated[P::tubeStages] = 0.6;
    auto spatial = on;
    spatial[P::spatializerOn] = 1.0;
    spatial[P::air] = 0.6;
    spatial[P::monoBass] = 0.4;
    auto allOff = on;
    allOff[P::compressorOn] = 0.0;
    auto allOn = saturated;
    allOn[P::spatializerOn] = 1.0;
    return {
        { "Compressor Engage", compressorOff, on, false, false },
        { "Saturator Engage", on, saturated, false, false },
        { "Spatializer Engage", on, spatial, false, false },
        { "bypass released", on, on, true, false },
        { "storm: all sections every block", allOff, allOn, false, true },
        { "storm: bypass every block", on, on, true, true },
    };
}

double median (std::vector<double> v)
{
    std::nth_element (v.begin(), v.begin() + static_cast<std::ptrdiff_t> (v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Seconds each of `blocks` blocks takes, in order, after `settle` seconds at the first setting.
std::vector<double> blockTimes (const Switch& sw, int block, int blocks, bool steady, bool idling)
{
    static const std::vector<StereoFrame> in = [] {
        std::vector<StereoFrame> v;
        for (const auto& f : reference::programme (2.0, kRate))
            v.push_back (f.in);
        return v;
    }();
    std::vector<KeyInput> keys (static_cast<std::size_t> (block));
    std::vector<StereoFrame> out (static_cast<std::size_t> (block));

    auto e = std::make_unique<BlockEngine>();
    e->setIdling (idling);
    e->prepare (kRate, false);
    e->setParameters (steady ? sw.awake : sw.asleep, steady ? false : sw.bypassAsleep);
    std::size_t n = 0;
    const auto next = [&] {
        if (n + static_cast<std::size_t> (block) > in.size())
            n = 0;
        e->process (in.data() + n, keys.data(), out.data(), block);
        n += static_cast<std::size_t> (block);
    };
    for (int i = 0; i < static_cast<int> (0.3 * kRate) / block + 1; ++i)
        next();

    std::vector<double> t (static_cast<std::size_t> (blocks));
    for (int b = 0; b < blocks; ++b)
    {
        if (! steady)
        {
            const bool awake = ! sw.storm || b % 2 == 0;
            e->setParameters (awake ? sw.awake : sw.asleep, awake ? false : sw.bypassAsleep);
        }
        const auto start = Clock::now();
        next();
        t[static_cast<std::size_t> (b)] = std::chrono::duration<double> (Clock::now() - start).count();
    }
    benchmark::DoNotOptimize (out.data());
    return t;
}

// The costliest block after the switch, as a multiple of the steady block: the median over the
// repeats of each block, then the largest of those.
double worstRatio (const Switch& sw, int block, bool idling)
{
    // The catch-up lasts well under 20 ms; storms go on for 0.2 s.
    const int blocks = std::max (2, static_cast<int> ((sw.storm ? 0.2 : 0.03) * kRate) / block + 1);
    std::vector<std::vector<double>> woken;
    std::vector<double> steady;
    for (int r = 0; r < kRepeats; ++r)
    {
        woken.push_back (blockTimes (sw, block, blocks, false, idling));
        const auto s = blockTimes (sw, block, blocks, true, idling);
        steady.insert (steady.end(), s.begin(), s.end());
    }
    double worst = 0.0;
    for (std::size_t b = 0; b < static_cast<std::size_t> (blocks); ++b)
    {
        std::vector<double> w;
        for (const auto& times : woken)
            w.push_back (times[b]);
        worst = std::max (worst, median (w));
    }
    return worst / median (steady);
}

void wakeCost (benchmark::State& state)
{
    const int sizes[] { 1, 16, 64, 512, 8192 };
    std::printf ("\nthe costliest block after the switch, in steady blocks of the same size at the woken setting:\n"
                 "idling / every path computing (a settings change costs by itself)\n%-34s", "switch");
    for (int b : sizes)
        std::printf (" %11d", b);
    std::printf ("\n");
    for (auto _ : state)
    {
        for (const Switch& sw : switches())
        {
            std::printf ("%-34s", sw.name);
            for (const int block : sizes)
                std::printf ("  %4.1f / %3.1f", worstRatio (sw, block, true), worstRatio (sw, block, false));
            std::printf ("\n");
        }
    }
}

BENCHMARK (wakeCost)->Unit (benchmark::kSecond)->Iterations (1);

} // namespace
