// What measuring loudness costs the renderer: a whole render of the demo loop at default
// settings and with every section off, each with its loudness measured (as the tool does)
// and without, and the meters alone on the frames a render gives them (the demo as input
// and as output). The meters run on threads beside the render, so their cost shows in
// processor time, while the render's wall time grows by the little the render thread does
// for them, and by any wait for a meter that falls behind.

#include "tools/render/DemoLoop.h"
#include "tools/render/Loudness.h"
#include "tools/render/StreamRenderer.h"
#include "tools/render/TruePeak.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace orlo::render;

// Seconds of the whole process, every thread of it.
double processorSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

double wallSeconds() { return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Seconds
{
    double processor, wall;
};

// Seconds per pass over the demo: the fastest of each benchmark's runs, the one the shared
// machine disturbed least.
std::map<std::string, Seconds> perPass;

class Timed
{
public:
    Timed (std::string benchmarkName, benchmark::State& s)
        : name (std::move (benchmarkName)), state (s), processor (processorSeconds()), wall (wallSeconds())
    {
    }

    ~Timed()
    {
        const double n = static_cast<double> (state.iterations());
        const Seconds s { (processorSeconds() - processor) / n, (wallSeconds() - wall) / n };
        const auto [it, added] = perPass.emplace (name, s);
        if (! added)
            it->second = { std::min (it->second.processor, s.processor), std::min (it->second.wall, s.wall) };
    }

private:
    std::string name;
    benchmark::State& state;
    double processor, wall;
};

const DemoLoop& demo()
{
    static const auto loop = synthesiseDemoLoop();
    return loop;
}

const std::vector<double>& interleavedDemo()
{
    static const auto frames = []
    {
        std::vector<double> out;
        for (std::size_t i = 0; i < demo().left.size(); ++i)
            out.insert (out.end(), { demo().left[i], demo().right[i] });
        return out;
    }();
    return frames;
}

void setFrameCounters (benchmark::State& state)
{
    const auto frames = static_cast<double> (demo().left.size());
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (frames));
    state.counters["realtime"] = benchmark::Counter (frames / DemoLoop::kSampleRate * static_cast<double> (state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void render (benchmark::State& state, const std::string& name, const orlo::ParameterSet& values, bool measureLoudness)
{
    constexpr int kChunk = 8192;
    const auto& loop = demo();
    const int total = static_cast<int> (loop.left.size());
    std::vector<double> outL (kChunk), outR (kChunk);
    double* out[] { outL.data(), outR.data() };

    {
        const Timed timed (name, state);
        for (auto _ : state)
        {
            RenderSetup setup;
            setup.sampleRate = DemoLoop::kSampleRate;
            setup.values = values;
            setup.measureLoudness = measureLoudness;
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
    }
    setFrameCounters (state);
}

orlo::ParameterSet sectionsOff()
{
    auto values = orlo::ParameterSet::defaults();
    values[orlo::P::compressorOn] = 0.0;
    values[orlo::P::saturatorOn] = 0.0;
    values[orlo::P::spatializerOn] = 0.0;
    return values;
}

void BM_RenderDefaults (benchmark::State& state) { render (state, "default settings", orlo::ParameterSet::defaults(), true); }
void BM_RenderDefaultsUnmeasured (benchmark::State& state) { render (state, "default settings, unmeasured", orlo::ParameterSet::defaults(), false); }
void BM_RenderSectionsOff (benchmark::State& state) { render (state, "all sections off", sectionsOff(), true); }
void BM_RenderSectionsOffUnmeasured (benchmark::State& state) { render (state, "all sections off, unmeasured", sectionsOff(), false); }

// The input's meter and the output's, on one thread: the processor time they take.
void BM_LoudnessOfARender (benchmark::State& state)
{
    const auto& loop = demo();
    {
        const Timed timed ("meters", state);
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
    }
    setFrameCounters (state);
}

// Of those meters: libebur128 as they drive it (integrated loudness and range, fed 100 ms
// at a time), without the momentary and short-term windows read every 100 ms.
void BM_LibEbur128OfARender (benchmark::State& state)
{
    const auto& frames = interleavedDemo();
    const std::size_t total = frames.size() / 2, hop = static_cast<std::size_t> (DemoLoop::kSampleRate / 10);
    {
        const Timed timed ("libebur128", state);
        for (auto _ : state)
            for (int stream = 0; stream < 2; ++stream)
            {
                ebur128_state* st = ebur128_init (2, static_cast<unsigned long> (DemoLoop::kSampleRate), EBUR128_MODE_I | EBUR128_MODE_LRA);
                for (std::size_t done = 0; done < total; done += hop)
                    ebur128_add_frames_double (st, frames.data() + 2 * done, std::min (hop, total - done));
                double lufs = 0.0, lu = 0.0;
                ebur128_loudness_global (st, &lufs);
                ebur128_loudness_range (st, &lu);
                benchmark::DoNotOptimize (lufs + lu);
                ebur128_destroy (&st);
            }
    }
    setFrameCounters (state);
}

// Of those meters: the true peak, 100 ms at a time.
void BM_TruePeakOfARender (benchmark::State& state)
{
    const auto& frames = interleavedDemo();
    const int total = static_cast<int> (frames.size() / 2), hop = static_cast<int> (DemoLoop::kSampleRate / 10);
    {
        const Timed timed ("true peak", state);
        for (auto _ : state)
            for (int stream = 0; stream < 2; ++stream)
            {
                TruePeakMeter meter;
                meter.prepare (DemoLoop::kSampleRate, 2);
                for (int done = 0; done < total; done += hop)
                    meter.add (frames.data() + 2 * done, std::min (hop, total - done));
                benchmark::DoNotOptimize (meter.peak());
            }
    }
    setFrameCounters (state);
}

BENCHMARK (BM_RenderDefaults)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (BM_RenderDefaultsUnmeasured)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (BM_RenderSectionsOff)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (BM_RenderSectionsOffUnmeasured)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK (BM_LoudnessOfARender)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LibEbur128OfARender)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TruePeakOfARender)->Unit (benchmark::kMillisecond);

const Seconds* find (const std::string& name)
{
    const auto it = perPass.find (name);
    return it != perPass.end() ? &it->second : nullptr;
}

double percent (double part, double whole) { return 100.0 * part / whole; }

void printShares()
{
    std::printf ("\nmeasuring loudness, as a share of the render that includes it (fastest runs):\n");
    std::printf ("  %-18s %10s %8s\n", "", "processor", "wall");
    for (const std::string render : { "default settings", "all sections off" })
    {
        const auto* measured = find (render);
        const auto* unmeasured = find (render + ", unmeasured");
        if (measured != nullptr && unmeasured != nullptr)
            std::printf ("  %-18s %8.1f %% %6.1f %%\n", render.c_str(), percent (measured->processor - unmeasured->processor, measured->processor),
                         percent (measured->wall - unmeasured->wall, measured->wall));
    }

    const auto* render = find ("default settings");
    const auto* meters = find ("meters");
    if (render == nullptr || meters == nullptr)
        return;
    std::printf ("the meters alone, as a share of the processor time of a render at default settings:\n");
    std::printf ("  %-52s %5.1f %%\n", "all of them", percent (meters->processor, render->processor));
    const auto* library = find ("libebur128");
    const auto* truePeak = find ("true peak");
    if (library == nullptr || truePeak == nullptr)
        return;
    std::printf ("  %-52s %5.1f %%\n", "libebur128: K-weighting, gating, range", percent (library->processor, render->processor));
    std::printf ("  %-52s %5.1f %%\n", "true peak", percent (truePeak->processor, render->processor));
    std::printf ("  %-52s %5.1f %%\n", "the rest: momentary and short-term windows, feeding", percent (meters->processor - library->processor - truePeak->processor, render->processor));
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printShares();
    return 0;
}
