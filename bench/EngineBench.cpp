// Realtime factor of the engine in the five measured configurations, and its speed-up over the
// frozen scalar reference measured in the same run; plus, in every section, a minute-long decaying
// tail after a loud burst, which must cost no more per sample than the steady programme. The
// engine takes the programme in blocks of 512 frames, as a host hands it over.

#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"
#include "dsp/reference/ReferenceEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
constexpr int kTailSeconds = 60;
// The tail's input reaches the denormal range after about 38 s and is exactly zero from 40 s on,
// so the last 20 s are the engine's own states decaying in silence.
constexpr double kTailFadeSeconds = 40.0;

using Programme = std::vector<orlo::reference::ProgrammeFrame>;
using Clock = std::chrono::steady_clock;

struct Measurement
{
    double realtime = 0.0;
    // Of the tail: its slowest second, as a realtime factor.
    double slowestSecond = 0.0;
};

// From the last (the measured) run of each benchmark.
std::map<std::string, Measurement> measurements;

const Programme& programmeSecond()
{
    static const auto v = orlo::reference::programme (1.0, kRate);
    return v;
}

// The programme, repeated and faded by 745 nepers over the fade: from full level down through
// the denormal range to zero, then silence.
const Programme& decayingTail()
{
    static const auto v = [] {
        const auto& second = programmeSecond();
        const auto total = static_cast<std::size_t> (kTailSeconds * kRate);
        Programme p (total);
        for (std::size_t n = 0; n < total; ++n)
        {
            const double g = std::exp (-745.0 * static_cast<double> (n) / (kTailFadeSeconds * kRate));
            auto f = second[n % second.size()];
            f.in.ch1 *= g;
            f.in.ch2 *= g;
            f.key *= g;
            p[n] = f;
        }
        return p;
    }();
    return v;
}

struct Setting
{
    std::string name;
    orlo::ParameterSet set;
    bool externalKey;
    bool withReference;
};

// The five measured configurations, plus the spatializer on its own beside the compressor, so
// that every section gets a tail.
std::vector<Setting> settings()
{
    std::vector<Setting> v;
    for (const auto& c : orlo::reference::configurations())
        v.push_back ({ c.name, c.set, c.externalKey, true });

    auto spatial = orlo::reference::configurations()[0].set;
    spatial[orlo::P::spatializerOn] = 1.0;
    spatial[orlo::P::air] = 0.6;
    spatial[orlo::P::width] = 0.7;
    spatial[orlo::P::monoBass] = 0.4;
    v.push_back ({ "SpatializerOn", spatial, false, false });
    return v;
}

bool hasTail (const std::string& name) { return name != "EverythingOff"; }

orlo::KeyInput keyOf (const orlo::reference::ProgrammeFrame& f, bool external)
{
    return orlo::KeyInput { f.key, f.key, external, false };
}

// Frames [from, to) of a programme through an engine. The engine takes them in blocks of a
// common host size, as the plug-in hands them over; the reference takes one frame at a time.
class Feed
{
public:
    Feed (const Programme& p, bool external) : in (p.size()), keys (p.size()), out (kBlock)
    {
        for (std::size_t n = 0; n < p.size(); ++n)
        {
            in[n] = p[n].in;
            keys[n] = keyOf (p[n], external);
        }
    }

    void run (orlo::BlockEngine& engine, std::size_t from, std::size_t to)
    {
        for (std::size_t n = from; n < to; n += kBlock)
        {
            engine.process (in.data() + n, keys.data() + n, out.data(), static_cast<int> (std::min (kBlock, to - n)));
            benchmark::DoNotOptimize (out.data());
        }
    }

    void run (orlo::reference::Engine& engine, std::size_t from, std::size_t to)
    {
        for (std::size_t n = from; n < to; ++n)
            benchmark::DoNotOptimize (engine.process (in[n], keys[n]));
    }

    std::size_t size() const noexcept { return in.size(); }

private:
    static constexpr std::size_t kBlock = 512;
    std::vector<orlo::StereoFrame> in;
    std::vector<orlo::KeyInput> keys;
    std::vector<orlo::StereoFrame> out;
};

// One iteration is one second of 48 kHz stereo audio.
template <typename Engine>
void runSteady (benchmark::State& state, const std::string& name, const Setting& setting)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare (kRate, false);
    engine->setParameters (setting.set, false);
    Feed feed (programmeSecond(), setting.externalKey);

    const auto start = Clock::now();
    for (auto _ : state)
        feed.run (*engine, 0, feed.size());
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    const double factor = static_cast<double> (state.iterations()) / elapsed.count();
    measurements[name].realtime = factor;
    state.counters["realtime"] = factor;
}

// One iteration is a fresh engine, a loud second of programme (not timed), then the timed tail.
void runTail (benchmark::State& state, const std::string& name, const Setting& setting)
{
    Feed loud (programmeSecond(), setting.externalKey);
    Feed tail (decayingTail(), setting.externalKey);
    const auto second = static_cast<std::size_t> (kRate);
    double total = 0.0;
    double slowest = 0.0;
    for (auto _ : state)
    {
        auto engine = std::make_unique<orlo::BlockEngine>();
        engine->prepare (kRate, false);
        engine->setParameters (setting.set, false);
        loud.run (*engine, 0, loud.size());

        double iteration = 0.0;
        for (std::size_t begin = 0; begin < tail.size(); begin += second)
        {
            const auto start = Clock::now();
            tail.run (*engine, begin, begin + second);
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            iteration += elapsed.count();
            slowest = std::max (slowest, elapsed.count());
        }
        state.SetIterationTime (iteration);
        total += iteration;
    }
    const double factor = static_cast<double> (state.iterations()) * kTailSeconds / total;
    measurements[name] = { factor, 1.0 / slowest };
    state.counters["realtime"] = factor;
}

void registerAll()
{
    for (const auto& setting : settings())
    {
        const std::string name = setting.name;
        benchmark::RegisterBenchmark ((name + "/optimised").c_str(), [setting, name] (benchmark::State& s) {
            runSteady<orlo::BlockEngine> (s, name + "/optimised", setting);
        })->Unit (benchmark::kMillisecond);
        if (setting.withReference)
        {
            benchmark::RegisterBenchmark ((name + "/reference").c_str(), [setting, name] (benchmark::State& s) {
                runSteady<orlo::reference::Engine> (s, name + "/reference", setting);
            })->Unit (benchmark::kMillisecond);
        }
        if (hasTail (name))
        {
            benchmark::RegisterBenchmark ((name + "/tail/optimised").c_str(), [setting, name] (benchmark::State& s) {
                runTail (s, name + "/tail/optimised", setting);
            })->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
        }
    }
}

void printSummary()
{
    // Tail cost: how much more a sample of the tail costs than a sample of steady programme.
    std::printf ("\n%-32s %11s %12s %9s %11s %14s\n", "configuration (48 kHz stereo)", "realtime x", "reference x",
                 "speed-up", "tail cost", "slowest second");
    for (const auto& setting : settings())
    {
        const auto find = [] (const std::string& key) -> const Measurement* {
            const auto it = measurements.find (key);
            return it == measurements.end() ? nullptr : &it->second;
        };
        const auto* fast = find (setting.name + "/optimised");
        if (fast == nullptr)
            continue;
        const auto* slow = find (setting.name + "/reference");
        const auto* tail = find (setting.name + "/tail/optimised");

        std::printf ("%-32s %11.1f", setting.name.c_str(), fast->realtime);
        if (slow != nullptr)
            std::printf (" %12.1f %9.2f", slow->realtime, fast->realtime / slow->realtime);
        else
            std::printf (" %12s %9s", "", "");
        if (tail != nullptr)
            std::printf (" %11.2f %14.2f", fast->realtime / tail->realtime, fast->realtime / tail->slowestSecond);
        std::printf ("\n");
    }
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
