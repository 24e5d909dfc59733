// The two compressor modules on their own, as the engine runs them (the graph's four-phase lane
// path), with the saturator stages replaced by wires. In Classic mode each oversampled sample
// waits for the one before, through the detector, the level, the inversion, the smoother, the
// gain and the wear, so this is the floor under the whole engine's time: whatever else the
// engine does can at best hide in the shadow of this chain.

#include "dsp/BlockEngine.h"
#include "dsp/BusGraph.h"
#include "dsp/DynamicsCore.h"
#include "dsp/reference/Programme.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{

constexpr double kHostRate = 48000.0;

// A saturator stage that passes its input on, with the interface the graph expects.
struct Wire
{
    void prepare (double) noexcept {}
    void snapDrive (double) noexcept {}
    void setDrive (double) noexcept {}
    void snapParams (const orlo::SaturatorParams&) noexcept {}
    void setParams (const orlo::SaturatorParams&) noexcept {}
    orlo::StereoFrame process (orlo::StereoFrame in) noexcept { return in; }
    void process4 (double*, double*) noexcept {}
    double work (int) const noexcept { return 0.0; }
};

using Graph = orlo::BusGraph<orlo::DynamicsCore, Wire, Wire, orlo::detail::PassThroughStage>;

// The engine's programme at the oversampled rate, standing in for the interpolator's output.
const std::vector<orlo::reference::ProgrammeFrame>& oversampledSecond()
{
    static const auto v = orlo::reference::programme (1.0, 4.0 * kHostRate);
    return v;
}

// One iteration is one second of 48 kHz stereo audio; the counter is the realtime factor.
void compressorsAlone (benchmark::State& state, bool modern)
{
    auto set = orlo::reference::configurations()[0].set;
    set[orlo::P::compMode] = modern ? 1.0 : 0.0;
    auto graph = std::make_unique<Graph>();
    graph->prepare (4.0 * kHostRate);
    graph->snapTo (orlo::BlockEngine::settingsFor (set, false, true));

    const auto& input = oversampledSecond();
    const double silence[4] {};
    double in1[4], in2[4], out1[4], out2[4];
    constexpr std::size_t kRun = Graph::kMaxRun;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // In runs, as the engine runs the graph.
        for (std::size_t n = 0; n + 4 * kRun <= input.size(); n += 4 * kRun)
        {
            for (std::size_t i = 0; i < kRun; ++i)
            {
                for (std::size_t p = 0; p < 4; ++p)
                {
                    in1[p] = input[n + 4 * i + p].in.ch1;
                    in2[p] = input[n + 4 * i + p].in.ch2;
                }
                graph->front (static_cast<int> (i), in1, in2, silence, silence, false, false);
            }
            graph->compress (static_cast<int> (kRun));
            for (std::size_t i = 0; i < kRun; ++i)
            {
                graph->back (static_cast<int> (i), out1, out2);
                benchmark::DoNotOptimize (out1);
                benchmark::DoNotOptimize (out2);
            }
            // Between runs, as the engine's meter ticks do.
            graph->growCurveTables();
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["realtime"] = static_cast<double> (state.iterations()) / elapsed.count();
}

BENCHMARK_CAPTURE (compressorsAlone, Classic, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (compressorsAlone, Modern, true)->Unit (benchmark::kMillisecond);

} // namespace
