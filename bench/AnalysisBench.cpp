#include "analysis/Harmonics.h"
#include "analysis/ProbeWorker.h"
#include "analysis/Spectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Every section engaged, with gain reduction: the dearest engine a measurement meets.
orlo::ParameterSet busySettings()
{
    auto set = orlo::ParameterSet::defaults();
    set[orlo::P::compressorOn] = 1.0;
    set[orlo::P::saturatorOn] = 1.0;
    set[orlo::P::spatializerOn] = 1.0;
    set[orlo::P::compAmount_L] = 0.6;
    set[orlo::P::transformer] = 0.7;
    set[orlo::P::tubeStages] = 0.6;
    set[orlo::P::air] = 0.5;
    set[orlo::P::monoBass] = 0.4;
    return set;
}

void BM_HarmonicsMeasure (benchmark::State& state, const orlo::ParameterSet& set)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (orlo::harmonics::measure (set, 500.0, -18.0, orlo::harmonics::ProbeWorker::kSettleSeconds, false));
}

// What the Harmonics drawer waits for: all 19 levels on the worker thread.
void BM_HarmonicsFullSweep (benchmark::State& state, const orlo::ParameterSet& set)
{
    for (auto _ : state)
    {
        orlo::harmonics::ProbeWorker worker;
        worker.request (set, 500.0, -18.0, false);
        if (! worker.waitUntilIdle (600000))
            state.SkipWithError ("the sweep did not finish");
        benchmark::DoNotOptimize (worker.version());
    }
}

void BM_SpectrumMagnitudes8192 (benchmark::State& state)
{
    orlo::Spectrum spectrum (8192);
    std::vector<float> samples (8192);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (auto& s : samples)
        s = dist (rng);
    std::vector<float> out;

    for (auto _ : state)
    {
        spectrum.magnitudesDb (samples.data(), out);
        benchmark::DoNotOptimize (out.data());
    }
}

// The defaults leave the compressor without gain reduction; the busy set compresses
// over most of the sweep, which is where the engine spends its time.
BENCHMARK_CAPTURE (BM_HarmonicsMeasure, defaults, orlo::ParameterSet::defaults())->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_HarmonicsMeasure, allSections, busySettings())->Unit (benchmark::kMillisecond);
// Real time: the work happens on the worker thread, not the timing one.
BENCHMARK_CAPTURE (BM_HarmonicsFullSweep, defaults, orlo::ParameterSet::defaults())->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_HarmonicsFullSweep, allSections, busySettings())->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SpectrumMagnitudes8192)->Unit (benchmark::kMicrosecond);

} // namespace
