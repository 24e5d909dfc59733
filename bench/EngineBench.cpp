// Realtime factor of the engine in the five measured configurations, and its speed-up over the
// frozen scalar reference measured in the same run; plus a decaying tail that must not slow down.

#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"
#include "dsp/reference/ReferenceEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

// Seconds of audio per second of processing, from the last (the measured) run of each benchmark.
std::map<std::string, double> realtimeFactors;

const std::vector<orlo::reference::ProgrammeFrame>& programmeSecond()
{
    static const auto v = orlo::reference::programme (1.0, kRate);
    return v;
}

// From 0.5 down through the denormal range to zero within the second.
const std::vector<orlo::reference::ProgrammeFrame>& decayingSecond()
{
    static const auto v = [] {
        auto p = orlo::reference::programme (1.0, kRate);
        for (std::size_t n = 0; n < p.size(); ++n)
        {
            const double g = std::exp (-745.0 * static_cast<double> (n) / kRate);
            p[n].in.ch1 *= g;
            p[n].in.ch2 *= g;
            p[n].key *= g;
        }
        return p;
    }();
    return v;
}

// One iteration is one second of 48 kHz stereo audio.
template <typename Engine>
void runSeconds (benchmark::State& state, const std::string& name, const orlo::reference::Configuration& config,
                 const std::vector<orlo::reference::ProgrammeFrame>& input)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare (kRate, false);
    engine->setParameters (config.set, false);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (const auto& f : input)
            benchmark::DoNotOptimize (engine->process (f.in, orlo::KeyInput { f.key, f.key, config.externalKey, false }));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double factor = static_cast<double> (state.iterations()) / elapsed.count();
    realtimeFactors[name] = factor;
    state.counters["realtime"] = factor;
}

void registerAll()
{
    for (const auto& config : orlo::reference::configurations())
    {
        const std::string name = config.name;
        benchmark::RegisterBenchmark ((name + "/optimised").c_str(), [config, name] (benchmark::State& s) {
            runSeconds<orlo::BlockEngine> (s, name + "/optimised", config, programmeSecond());
        })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((name + "/reference").c_str(), [config, name] (benchmark::State& s) {
            runSeconds<orlo::reference::Engine> (s, name + "/reference", config, programmeSecond());
        })->Unit (benchmark::kMillisecond);
    }

    const auto classic = orlo::reference::configurations()[0];
    benchmark::RegisterBenchmark ("DecayingTail/optimised", [classic] (benchmark::State& s) {
        runSeconds<orlo::BlockEngine> (s, "DecayingTail/optimised", classic, decayingSecond());
    })->Unit (benchmark::kMillisecond);
}

void printSummary()
{
    std::printf ("\n%-32s %12s %12s %10s\n", "configuration (48 kHz stereo)", "realtime x", "reference x", "speed-up");
    for (const auto& config : orlo::reference::configurations())
    {
        const std::string name = config.name;
        const auto fast = realtimeFactors.find (name + "/optimised");
        const auto slow = realtimeFactors.find (name + "/reference");
        if (fast == realtimeFactors.end() || slow == realtimeFactors.end())
            continue;
        std::printf ("%-32s %12.1f %12.1f %10.2f\n", name.c_str(), fast->second, slow->second, fast->second / slow->second);
    }

    const auto tail = realtimeFactors.find ("DecayingTail/optimised");
    const auto steady = realtimeFactors.find (std::string (orlo::reference::configurations()[0].name) + "/optimised");
    if (tail != realtimeFactors.end() && steady != realtimeFactors.end())
        std::printf ("%-32s %12.1f %12s %10s  (%.2f of the programme's speed)\n", "DecayingTail (Classic)", tail->second, "", "",
                     tail->second / steady->second);
}

} // namespace

int main (int argc, char** argv)
{
    registerAll();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
