#include "dsp/BlockEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kRate = 48000;

std::vector<orlo::StereoFrame> programme()
{
    // A busy, non-silent signal so that no stage can idle on zeros.
    std::vector<orlo::StereoFrame> v (kRate);
    for (int n = 0; n < kRate; ++n)
    {
        const double t = double (n) / kRate;
        v[static_cast<std::size_t> (n)] = { 0.5 * std::sin (2.0 * 3.141592653589793 * 110.0 * t) + 0.1 * std::sin (2.0 * 3.141592653589793 * 5100.0 * t),
                                            0.4 * std::sin (2.0 * 3.141592653589793 * 220.0 * t + 1.0) };
    }
    return v;
}

// One iteration is one second of 48 kHz stereo audio.
void runSecond (benchmark::State& state, const orlo::ParameterSet& set)
{
    const auto input = programme();
    auto engine = std::make_unique<orlo::BlockEngine>();
    engine->prepare (kRate, false);
    engine->setParameters (set, false);
    const orlo::KeyInput key {};

    for (auto _ : state)
    {
        for (const auto& frame : input)
            benchmark::DoNotOptimize (engine->process (frame, key));
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineDefaults (benchmark::State& state)
{
    runSecond (state, orlo::ParameterSet::defaults());
}

void BM_EngineAllSections (benchmark::State& state)
{
    auto set = orlo::ParameterSet::defaults();
    set[orlo::P::compressorOn] = 1.0;
    set[orlo::P::saturatorOn] = 1.0;
    set[orlo::P::spatializerOn] = 1.0;
    set[orlo::P::compAmount_L] = 0.6;
    set[orlo::P::transformer] = 0.7;
    set[orlo::P::air] = 0.5;
    set[orlo::P::monoBass] = 0.4;
    runSecond (state, set);
}

BENCHMARK (BM_EngineDefaults)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EngineAllSections)->Unit (benchmark::kMillisecond);

} // namespace
