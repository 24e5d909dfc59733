// The oversampled bus's own stages one by one, a tenth of a second of host samples an iteration:
// a steadier measure of each than the whole engine gives on a busy machine. Items are host samples.

#include "dsp/Oversampling.h"
#include "dsp/TransformerStage.h"
#include "dsp/TubeStage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double kHostRate = 48000.0;
constexpr int kHostSamples = 4800;

// Bass and a little treble at a lively level, four values a host sample for each channel.
struct Oversampled
{
    std::vector<double> ch1, ch2;
};

const Oversampled& programme()
{
    static const Oversampled v = [] {
        Oversampled p;
        const double rate = 4.0 * kHostRate;
        for (int n = 0; n < 4 * kHostSamples; ++n)
        {
            const double t = n / rate;
            p.ch1.push_back (0.6 * std::sin (2.0 * M_PI * 55.0 * t) + 0.2 * std::sin (2.0 * M_PI * 3100.0 * t));
            p.ch2.push_back (0.5 * std::sin (2.0 * M_PI * 82.0 * t) - 0.2 * std::sin (2.0 * M_PI * 2300.0 * t));
        }
        return p;
    }();
    return v;
}

// Chained, each host sample's input waits for the last one's output, as the stages wait for each
// other in the bus: the measure of how long a stage holds up what follows it. Unchained, the
// processor may overlap neighbouring host samples.
template <typename Stage>
void runBlocks (benchmark::State& state, Stage& stage, bool chained)
{
    const auto& in = programme();
    double last = 0.0;
    for (auto _ : state)
    {
        for (int n = 0; n < kHostSamples; ++n)
        {
            double ch1[4], ch2[4];
            for (int p = 0; p < 4; ++p)
            {
                ch1[p] = in.ch1[static_cast<std::size_t> (4 * n + p)];
                ch2[p] = in.ch2[static_cast<std::size_t> (4 * n + p)];
            }
            // Small enough to leave the input as it is.
            if (chained)
                ch1[0] += 1.0e-300 * last;
            stage.process4 (ch1, ch2);
            last = ch1[3];
            benchmark::DoNotOptimize (ch1);
            benchmark::DoNotOptimize (ch2);
        }
    }
    state.SetItemsProcessed (state.iterations() * kHostSamples);
}

void BM_TransformerStage (benchmark::State& state, bool chained)
{
    orlo::TransformerStage stage;
    stage.prepare (4.0 * kHostRate);
    stage.snapDrive (4.2);
    runBlocks (state, stage, chained);
}
BENCHMARK_CAPTURE (BM_TransformerStage, free, false);
BENCHMARK_CAPTURE (BM_TransformerStage, chained, true);

void BM_TubeStage (benchmark::State& state, bool chained)
{
    orlo::TubeStage stage;
    stage.prepare (4.0 * kHostRate);
    orlo::SaturatorParams params;
    params.tubeDrive = 1.5;
    params.tubeBias = 0.4;
    params.residualShelfDb = -3.0;
    stage.snapParams (params);
    runBlocks (state, stage, chained);
}
BENCHMARK_CAPTURE (BM_TubeStage, free, false);
BENCHMARK_CAPTURE (BM_TubeStage, chained, true);

// Both in runs of 32 host samples, as the bus takes them.
constexpr int kRun = 32;
static_assert (kHostSamples % kRun == 0);

void BM_StereoUpsampler (benchmark::State& state)
{
    orlo::StereoUpsampler4 up;
    up.bind (orlo::OversamplerKernel::get());
    const auto& in = programme();
    std::vector<double> x1, x2;
    for (int n = 0; n < kHostSamples; ++n)
    {
        x1.push_back (in.ch1[static_cast<std::size_t> (4 * n)]);
        x2.push_back (in.ch2[static_cast<std::size_t> (4 * n)]);
    }
    for (auto _ : state)
    {
        for (int n = 0; n < kHostSamples; n += kRun)
        {
            double out1[4 * kRun], out2[4 * kRun];
            up.process (x1.data() + n, x2.data() + n, kRun, out1, out2);
            benchmark::DoNotOptimize (out1);
            benchmark::DoNotOptimize (out2);
        }
    }
    state.SetItemsProcessed (state.iterations() * kHostSamples);
}
BENCHMARK (BM_StereoUpsampler);

void BM_StereoDecimator (benchmark::State& state)
{
    orlo::StereoDecimator4 down;
    down.bind (orlo::OversamplerKernel::get());
    const auto& in = programme();
    for (auto _ : state)
    {
        for (int n = 0; n < kHostSamples; n += kRun)
        {
            orlo::StereoFrame out[kRun];
            down.process (in.ch1.data() + 4 * n, in.ch2.data() + 4 * n, kRun, out);
            benchmark::DoNotOptimize (out);
        }
    }
    state.SetItemsProcessed (state.iterations() * kHostSamples);
}
BENCHMARK (BM_StereoDecimator);

} // namespace
