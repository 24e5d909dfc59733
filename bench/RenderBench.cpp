// What measuring loudness costs the renderer: a whole render of the demo loop (which
// measures the input and the output) at default settings and with every section off,
// and the two loudness meters alone on the same frames. Their ratio is the share of a
// render the measuring takes.

#include "tools/render/DemoLoop.h"
#include "tools/render/Loudness.h"
#include "tools/render/StreamRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace orlo::render;

using Clock = std::chrono::steady_clock;

// Seconds per pass over the demo: the fastest run of each benchmark, the one the shared
// machine disturbed least.
std::map<std::string, double> secondsPerPass;

void keep (const std::string& name, benchmark::State& state, Clock::time_point start)
{
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count() / static_cast<double> (state.iterations());
    const auto [it, added] = secondsPerPass.emplace (name, seconds);
    if (! added)
        it->second = std::min (it->second, seconds);
}

const DemoLoop& demo()
{
    static const auto loop = synthesiseDemoLoop();
    return loop;
}

void setFrameCounters (benchmark::State& state)
{
    const auto frames = static_cast<double> (demo().left.size());
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (frames));
    state.counters["realtime"] = benchmark::Counter (frames / DemoLoop::kSampleRate * static_cast<double> (state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void render (benchmark::State& state, const std::string& name, const orlo::ParameterSet& values)
{
    constexpr int kChunk = 8192;
    const auto& loop = demo();
    const int total = static_cast<int> (loop.left.size());
    std::vector<double> outL (kChunk), outR (kChunk);
    double* out[] { outL.data(), outR.data() };

    const auto start = Clock::now();
    for (auto _ : state)
    {
        RenderSetup setup;
        setup.sampleRate = DemoLoop::kSampleRate;
        setup.values = values;
        StreamRenderer renderer (setup);
        for (int done = 0; done < total; done += kChunk)
        {
            const int n = std::min (kChunk, total - done);
            const double* in[] { loop.left.data() + done, loop.right.data() + done };
            renderer.process (in, nullptr, n, out);
        }
        renderer.finish (out);
        benchmark::DoNotOptimize (renderer.analysis().output.peak);
    }
    keep (name, state, start);
    setFrameCounters (state);
}

void BM_RenderDefaults (benchmark::State& state) { render (state, "default settings", orlo::ParameterSet::defaults()); }

void BM_RenderSectionsOff (benchmark::State& state)
{
    auto values = orlo::ParameterSet::defaults();
    values[orlo::P::compressorOn] = 0.0;
    values[orlo::P::saturatorOn] = 0.0;
    values[orlo::P::spatializerOn] = 0.0;
    render (state, "all sections off", values);
}

// The input's meter and the output's, as a render runs them.
void BM_LoudnessOfARender (benchmark::State& state)
{
    const auto& loop = demo();
    const auto start = Clock::now();
    for (auto _ : state)
    {
        LoudnessMeter in, out;
        in.prepare (DemoLoop::kSampleRate, 2);
        out.prepare (DemoLoop::kSampleRate, 2);
        for (std::size_t i = 0; i < loop.left.size(); ++i)
        {
            in.add (loop.left[i], loop.right[i]);
            out.add (loop.left[i], loop.right[i]);
        }
        in.finish();
        out.finish();
        benchmark::DoNotOptimize (out.figures().integrated.value);
    }
    keep ("measuring", state, start);
    setFrameCounters (state);
}

BENCHMARK (BM_RenderDefaults)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderSectionsOff)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoudnessOfARender)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto measuring = secondsPerPass.find ("measuring");
    if (measuring == secondsPerPass.end())
        return 0;
    std::printf ("\nmeasuring loudness, as a share of the render that includes it (fastest runs):\n");
    for (const char* render : { "default settings", "all sections off" })
        if (const auto it = secondsPerPass.find (render); it != secondsPerPass.end())
            std::printf ("  %-18s %5.1f %%\n", render, 100.0 * measuring->second / it->second);
    return 0;
}
