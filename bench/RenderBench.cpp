// What measuring loudness costs the renderer: a whole render of the demo loop at default
// settings and with every section off, with its loudness measured beside the render (on
// threads of its own, as a lone render does), in it (on the render's thread, as a batch
// that keeps every core busy does) and not at all; and the meters alone on the frames a
// render gives them (the demo as input and as output), part by part.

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
#include <tuple>
#include <vector>

namespace
{

using namespace orlo::render;

// Seconds of the whole process, every thread of it.
double processorSeconds()
{
    // CLOCK_PROCESS_CPUTIME_ID counts the processor time of all the process's threads, so loudness
    // measured on threads beside the render is charged to that render too.
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

// Only differences of this value are used, so the steady clock's arbitrary epoch does not matter,
// and it never jumps with changes to the system clock.
double wallSeconds() { return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Seconds
{
    double processor, wall;
};

// Seconds per pass over the demo: the fastest of each benchmark's runs, the one the shared
// machine disturbed least.
std::map<std::string, Seconds> perPass;

// A scoped timer built just before a benchmark's loop and destroyed just after it, so it spans the
// whole loop and, by then, state.iterations() holds the final count.
class Timed
{
public:
    Timed (std::string benchmarkName, benchmark::State& s)
        : name (std::move (benchmarkName)), state (s), processor (processorSeconds()), wall (wallSeconds())
    {
    }

    // The library may call a benchmark function several times, for example to estimate iterations
    // and then to measure. Each call's per-pass time competes, and the smaller survives. Runs of
    // 12 ms and 10 ms keep 10 ms. Processor and wall minima are taken separately, so they can come
    // from different runs.
    ~Timed()
    {
        const double n = static_cast<double> (state.iterations());
        const Seconds s { (processorSeconds() - processor) / n, (wallSeconds() - wall) / n };
        // emplace leaves an existing entry as it is and reports added as false; only then are the
        // minima compared.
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
    // Synthesised once, on first use. render() calls demo() before its Timed starts, so the
    // synthesis is never timed.
    static const auto loop = synthesiseDemoLoop();
    return loop;
}

const std::vector<double>& interleavedDemo()
{
    // Interleaved left and right pairs, frame i at 2 * i and 2 * i + 1, the layout the libebur128
    // and true-peak benchmarks feed from.
    static const auto frames = []
    {
        std::vector<double> out;
        for (std::size_t i = 0; i < demo().left.size(); ++i)
            out.insert (out.end(), { demo().left[i], demo().right[i] });
        return out;
    }();
    return frames;
}

// Items are demo frames, iterations times frames. kIsRate divides the seconds of audio by elapsed
// time, so "realtime" says how many times faster than real time a pass runs. A 10 s demo rendered
// in 0.1 s gives 100.
void setFrameCounters (benchmark::State& state)
{
    const auto frames = static_cast<double> (demo().left.size());
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (frames));
    state.counters["realtime"] = benchmark::Counter (frames / DemoLoop::kSampleRate * static_cast<double> (state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void render (benchmark::State& state, const std::string& name, const orlo::ParameterSet& values, LoudnessMeasuring loudness)
{
    // The last chunk is shorter. A total of 100000 frames gives 12 chunks of 8192 and one of 1696.
    constexpr int kChunk = 8192;
    const auto& loop = demo();
    const int total = static_cast<int> (loop.left.size());
    // Output buffers for one chunk, overwritten each call; the rendered audio itself is not kept.
    std::vector<double> outL (kChunk), outR (kChunk);
    double* out[] { outL.data(), outR.data() };

    {
        const Timed timed (name, state);
        for (auto _ : state)
        {
            // A fresh renderer each pass, so building it and preparing its meters count as part of
            // the render's cost.
            RenderSetup setup;
            setup.sampleRate = DemoLoop::kSampleRate;
            setup.values = values;
            setup.loudness = loudness;
            StreamRenderer renderer (setup);
            for (int done = 0; done < total; done += kChunk)
            {
                const int n = std::min (kChunk, total - done);
                const double* in[] { loop.left.data() + done, loop.right.data() + done };
                renderer.process (in, nullptr, n, out);
            }
            renderer.finish (out);
            // Reading a result of the analysis keeps the compiler from dropping the render as
            // unused.
            benchmark::DoNotOptimize (renderer.analysis().output.peak);
        }
    }
    setFrameCounters (state);
}

orlo::ParameterSet sectionsOff()
{
    // Defaults with the compressor, saturator and spatializer switched off.
    auto values = orlo::ParameterSet::defaults();
    values[orlo::P::compressorOn] = 0.0;
    values[orlo::P::saturatorOn] = 0.0;
    values[orlo::P::spatializerOn] = 0.0;
    return values;
}

struct Place
{
    LoudnessMeasuring where;
    const char* benchmarkName;
    const char* label;
};

// benchmarkName ends the registered benchmark's name. label, appended to a render's description,
// keys perPass. registerRenders and printShares both build keys through label(), so their keys
// match.
constexpr Place kPlaces[] { { LoudnessMeasuring::beside, "beside", ", beside" },
                            { LoudnessMeasuring::inRender, "inRender", ", in the render" },
                            { LoudnessMeasuring::off, "unmeasured", ", unmeasured" } };

// For example, label ("default settings", LoudnessMeasuring::inRender) gives "default settings, in
// the render". A place not in kPlaces leaves the description unchanged.
std::string label (const std::string& render, LoudnessMeasuring where)
{
    for (const auto& place : kPlaces)
        if (place.where == where)
            return render + place.label;
    return render;
}

// BM_RenderDefaults/beside and so on, for every place loudness can be measured.
void registerRenders()
{
    // Two renders times three places register six benchmarks, from "BM_RenderDefaults/beside" to
    // "BM_RenderSectionsOff/unmeasured".
    const std::tuple<const char*, const char*, orlo::ParameterSet> renders[] { { "BM_RenderDefaults", "default settings", orlo::ParameterSet::defaults() },
                                                                               { "BM_RenderSectionsOff", "all sections off", sectionsOff() } };
    // The lambda captures the key, settings and place by value because the array and loop
    // variables are gone when the benchmark runs. MeasureProcessCPUTime makes the library's CPU
    // column count every thread, as processorSeconds does.
    for (const auto& [benchmarkName, name, values] : renders)
        for (const auto& place : kPlaces)
            benchmark::RegisterBenchmark ((std::string (benchmarkName) + "/" + place.benchmarkName).c_str(),
                                          [name = label (name, place.where), values = values, where = place.where] (benchmark::State& state)
                                          { render (state, name, values, where); })
                ->Unit (benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
}

// The input's meter and the output's, on one thread: the processor time they take.
void BM_LoudnessOfARender (benchmark::State& state)
{
    const auto& loop = demo();
    {
        const Timed timed ("meters", state);
        for (auto _ : state)
        {
            // Two meters because a render measures both its input and its output. Both are fed the
            // demo here.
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
    // hop is a tenth of a second of frames: 4800 at a rate of 48000.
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
                // ebur128_destroy frees the state and sets st to null, so each stream starts from
                // a new state.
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

BENCHMARK (BM_LoudnessOfARender)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LibEbur128OfARender)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TruePeakOfARender)->Unit (benchmark::kMillisecond);

// Null when a benchmark did not run, for example when a filter left it out.
const Seconds* find (const std::string& name)
{
    const auto it = perPass.find (name);
    return it != perPass.end() ? &it->second : nullptr;
}

// A measured render of 120 ms against an unmeasured one of 100 ms gives 20 / 120, 16.7 %: a share
// of the render that includes the measuring.
double percent (double part, double whole) { return 100.0 * part / whole; }

void printShares()
{
    // With neither unmeasured render there is no baseline, so nothing is printed at all.
    if (find (label ("default settings", LoudnessMeasuring::off)) == nullptr
        && find (label ("all sections off", LoudnessMeasuring::off)) == nullptr)
        return;
    std::printf ("\nmeasuring loudness, as a share of the render that includes it (fastest runs):\n");
    std::printf ("  %-34s %10s %8s\n", "", "processor", "wall");
    for (const std::string render : { "default settings", "all sections off" })
        for (const auto where : { LoudnessMeasuring::beside, LoudnessMeasuring::inRender })
        {
            const auto* measured = find (label (render, where));
            const auto* unmeasured = find (label (render, LoudnessMeasuring::off));
            // A row is printed only when both the measured render and its unmeasured baseline ran.
            if (measured != nullptr && unmeasured != nullptr)
                std::printf ("  %-34s %8.1f %% %6.1f %%\n", label (render, where).c_str(),
                             percent (measured->processor - unmeasured->processor, measured->processor),
                             percent (measured->wall - unmeasured->wall, measured->wall));
        }

    // The meters benchmark runs on one thread, so it is compared with the render that measures on
    // its own thread, at default settings.
    const auto* render = find (label ("default settings", LoudnessMeasuring::inRender));
    const auto* meters = find ("meters");
    if (render == nullptr || meters == nullptr)
        return;
    std::printf ("the meters alone, as a share of the processor time of a render at default settings that measures in the render:\n");
    std::printf ("  %-52s %5.1f %%\n", "all of them", percent (meters->processor, render->processor));
    const auto* library = find ("libebur128");
    const auto* truePeak = find ("true peak");
    // The breakdown needs both parts; without either, only the total share was printed.
    if (library == nullptr || truePeak == nullptr)
        return;
    std::printf ("  %-52s %5.1f %%\n", "libebur128: K-weighting, gating, range", percent (library->processor, render->processor));
    std::printf ("  %-52s %5.1f %%\n", "true peak", percent (truePeak->processor, render->processor));
    // The remainder is the meters' processor time minus the library's and the true peak's, each
    // taken from its own fastest run.
    std::printf ("  %-52s %5.1f %%\n", "the rest: momentary and short-term windows, feeding", percent (meters->processor - library->processor - truePeak->processor, render->processor));
}

} // namespace

int main (int argc, char** argv)
{
    // The renders are registered at run time, so this must come before running, where the filter
    // chooses among them and the static BENCHMARK ones.
    registerRenders();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the library's own report, once perPass holds every benchmark's fastest pass.
    printShares();
    return 0;
}
