// What the built VST3 costs a host, setting against setting. Each setting runs in an
// instance of its own, loaded through JUCE's hosting classes, and the instances take the
// same block in turn, the first of them changing from block to block: whatever else the
// machine does falls on all settings alike, so their ratios hold on a busy machine where
// absolute times do not. One round is 30 s of programme at 48 kHz in blocks of 512; the
// silence setting hears its first second and then digital zero. The thread stays on one
// core and only the processing is timed, in the thread's CPU time.
//
//   korvane_plugin_bench [--rounds=N] [--second=PATH.vst3]
//
// --second (or KORVANE_SECOND_VST3) loads another build's bundle and runs every setting of
// it in the same interleaving, so the two builds compare side by side. Without --rounds,
// Google Benchmark's minimum time decides how many rounds run, at least one.

#include "tests/support/PluginHost.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSecond = 48000;
constexpr int kRoundSamples = 30 * kSecond;
constexpr double kPi = 3.14159265358979323846;

struct Setting
{
    const char* label;
    const char* key;
    const char* goal;
    std::vector<std::pair<const char*, float>> hostValues; // normalised, by host parameter name
    bool bypassed;
    bool silentAfterOneSecond;
};

// The first is the default setting every other is measured against.
const std::vector<Setting> kSettings {
    { "default (compressor on, saturator off, spatializer off)", "default", "", {}, false, false },
    { "host bypass, long after its fade", "bypass", "<= 0.05", {}, true, false },
    { "all three sections off",
      "sections_off",
      "<= 0.25",
      { { "Compressor Engage", 0.0f }, { "Saturator Engage", 0.0f }, { "Spatializer Engage", 0.0f } },
      false,
      false },
    { "1 s of programme, then 29 s of digital silence", "silence", "<= 0.10", {}, false, true },
    { "compressor at 5, saturator and spatializer on",
      "all_engaged",
      "this / second <= 1",
      { { "Compression Amount (Left/Mid)", 0.5f },
        { "Compression Amount (Right/Side)", 0.5f },
        { "Saturator Engage", 1.0f },
        { "Spatializer Engage", 1.0f } },
      false,
      false },
};

struct Programme
{
    std::vector<float> left, right;
};

// Pink noise on both sides, partly shared, a kick every half second with a falling pitch,
// and a tone that swells from nothing to loud and back every six seconds: material that
// keeps a bus compressor moving.
Programme makeProgramme()
{
    std::mt19937 random (17);
    std::uniform_real_distribution<double> white (-1.0, 1.0);

    // Paul Kellet's economy filter: pink within half a decibel over the audio band.
    struct Pink
    {
        double b[3] {};
        double next (double w)
        {
            b[0] = 0.99765 * b[0] + w * 0.0990460;
            b[1] = 0.96300 * b[1] + w * 0.2965164;
            b[2] = 0.57000 * b[2] + w * 1.0526913;
            return (b[0] + b[1] + b[2] + w * 0.1848) * 0.05;
        }
    } shared, ownLeft, ownRight;

    Programme p;
    p.left.resize (kRoundSamples);
    p.right.resize (kRoundSamples);
    double kickPhase = 0.0;
    for (int i = 0; i < kRoundSamples; ++i)
    {
        const double t = i / kRate;
        const double common = shared.next (white (random));
        const double noiseLeft = 0.7 * common + 0.5 * ownLeft.next (white (random));
        const double noiseRight = 0.7 * common + 0.5 * ownRight.next (white (random));

        const double sinceKick = std::fmod (t, 0.5);
        if (sinceKick * kRate < 1.0)
            kickPhase = 0.0;
        kickPhase += 2.0 * kPi * (45.0 + 110.0 * std::exp (-sinceKick / 0.03)) / kRate;
        const double kick = 0.6 * std::exp (-sinceKick / 0.12) * std::sin (kickPhase);

        const double swell = 0.3 * (0.5 - 0.5 * std::cos (2.0 * kPi * t / 6.0));
        const double tone = swell * (std::sin (2.0 * kPi * 220.0 * t) + 0.3 * std::sin (2.0 * kPi * 440.0 * t + 0.5));

        p.left[static_cast<size_t> (i)] = static_cast<float> (noiseLeft + kick + 0.8 * tone);
        p.right[static_cast<size_t> (i)] = static_cast<float> (noiseRight + kick + 0.6 * tone);
    }
    return p;
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

struct Instance
{
    orlo::testing::HostedPlugin hosted;
    const Setting* setting = nullptr;
    juce::AudioBuffer<float> buffer;
    double seconds = 0.0;
};

class CostRun
{
public:
    // Loads every setting of every bundle; error() says why when one did not load.
    explicit CostRun (const std::vector<juce::File>& bundles) : builds (bundles.size())
    {
        for (size_t b = 0; b < bundles.size() && error.isEmpty(); ++b)
            for (const auto& setting : kSettings)
                if (! load (bundles[b], setting))
                    break;
        if (error.isEmpty())
            // The programme's last second, unmeasured: every setting has settled (the bypass
            // long past its fade, the silence setting silent) when the first round begins.
            play (kRoundSamples - kSecond, kRoundSamples, false);
    }

    juce::String error;

    void startMeasuring()
    {
        for (auto& i : instances)
            i.seconds = 0.0;
        clockSeconds = 0.0;
        rounds = 0;
    }

    void round()
    {
        play (0, kRoundSamples, true);
        ++rounds;
    }

    // What the setting cost, relative to the default setting of the given build.
    double ratio (size_t build, size_t setting, size_t againstBuild) const
    {
        return cost (build, setting) / cost (againstBuild, 0);
    }

    double realtimeFactor (size_t build) const
    {
        return rounds * (kRoundSamples / kRate) / cost (build, 0);
    }

    // The clock's own share of a timed block, which every setting's figure leaves out.
    double clockMicrosecondsPerBlock() const { return 1e6 * clockSeconds / (rounds * blocksPerRound()); }

    size_t buildCount() const { return builds; }
    int roundCount() const { return rounds; }

private:
    bool load (const juce::File& bundle, const Setting& setting)
    {
        Instance i;
        i.hosted = orlo::testing::loadVst3Bundle (bundle, kRate, kBlock);
        if (! i.hosted)
        {
            error = bundle.getFullPathName() + ": " + i.hosted.error;
            return false;
        }
        auto& plugin = *i.hosted.instance;
        plugin.prepareToPlay (kRate, kBlock);
        for (const auto& [name, value] : setting.hostValues)
        {
            auto* parameter = findParameter (plugin, name);
            if (parameter == nullptr)
            {
                error = bundle.getFullPathName() + " has no parameter \"" + name + "\"";
                return false;
            }
            parameter->setValueNotifyingHost (value);
        }
        if (setting.bypassed)
        {
            if (plugin.getBypassParameter() == nullptr)
            {
                error = bundle.getFullPathName() + " offers the host no bypass";
                return false;
            }
            plugin.getBypassParameter()->setValueNotifyingHost (1.0f);
        }
        i.setting = &setting;
        i.buffer.setSize (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), kBlock);
        instances.push_back (std::move (i));
        return true;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const char* name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (1024) == name)
                return p;
        return nullptr;
    }

    const Instance& at (size_t build, size_t setting) const { return instances[build * kSettings.size() + setting]; }

    // Every instance pays the clock once per block, as the empty timing does.
    double cost (size_t build, size_t setting) const { return at (build, setting).seconds - clockSeconds; }

    static int blocksPerRound() { return (kRoundSamples + kBlock - 1) / kBlock; }

    void play (int from, int to, bool timed)
    {
        const size_t count = instances.size();
        size_t first = 0;
        for (int start = from; start < to; start += kBlock)
        {
            const int length = std::min (kBlock, to - start);
            if (timed)
            {
                // Reading the thread's CPU time is a system call, not negligible beside
                // a bypassed block.
                const double before = threadSeconds();
                clockSeconds += threadSeconds() - before;
            }
            for (size_t k = 0; k < count; ++k)
                process (instances[(first + k) % count], start, length, timed);
            first = (first + 1) % count;
        }
    }

    void process (Instance& i, int start, int length, bool timed)
    {
        auto& buffer = i.buffer;
        buffer.setSize (buffer.getNumChannels(), length, false, false, true);
        buffer.clear();
        const int heard = i.setting->silentAfterOneSecond ? std::clamp (kSecond - start, 0, length) : length;
        buffer.copyFrom (0, 0, programme.left.data() + start, heard);
        buffer.copyFrom (1, 0, programme.right.data() + start, heard);

        const double before = timed ? threadSeconds() : 0.0;
        i.hosted.instance->processBlock (buffer, midi);
        if (timed)
            i.seconds += threadSeconds() - before;
    }

    const Programme programme = makeProgramme();
    size_t builds;
    std::vector<Instance> instances;
    juce::MidiBuffer midi;
    double clockSeconds = 0.0;
    int rounds = 0;
};

void keepToOneCore()
{
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (sched_getcpu(), &one);
    pthread_setaffinity_np (pthread_self(), sizeof one, &one);
}

void printTable (const CostRun& run, const juce::File& second)
{
    const bool two = run.buildCount() > 1;
    std::printf ("\nCost relative to the default setting, from %d interleaved round%s of 30 s (48 kHz stereo, blocks of %d)\n",
                 run.roundCount(), run.roundCount() == 1 ? "" : "s", kBlock);
    std::printf ("%-56s %10s", "setting", "this build");
    if (two)
        std::printf (" %12s %14s", "second build", "this / second");
    std::printf ("   %s\n", "goal");
    for (size_t s = 0; s < kSettings.size(); ++s)
    {
        std::printf ("%-56s %10.3f", kSettings[s].label, run.ratio (0, s, 0));
        if (two)
            std::printf (" %12.3f %14.3f", run.ratio (1, s, 1), run.ratio (0, s, 0) / run.ratio (1, s, 0));
        std::printf ("   %s\n", kSettings[s].goal);
    }
    std::printf ("The clock's own %.2f us a block is left out of every figure.\n", run.clockMicrosecondsPerBlock());
    std::printf ("The default setting runs at %.0f times real time", run.realtimeFactor (0));
    if (two)
        std::printf (" (second build: %.0f)\nthis / second: this build's cost over the second build's, setting by setting; second build: %s",
                     run.realtimeFactor (1), second.getFullPathName().toRawUTF8());
    std::printf ("\n");
}

// Takes "--name=value" out of argv, so that Google Benchmark sees only its own flags.
const char* takeFlag (int& argc, char** argv, const char* name)
{
    const auto prefix = std::string ("--") + name + "=";
    for (int a = 1; a < argc; ++a)
        if (std::strncmp (argv[a], prefix.c_str(), prefix.size()) == 0)
        {
            const char* value = argv[a] + prefix.size();
            std::memmove (argv + a, argv + a + 1, static_cast<size_t> (argc - a) * sizeof (char*));
            --argc;
            return value;
        }
    return nullptr;
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    const char* rounds = takeFlag (argc, argv, "rounds");
    const char* second = takeFlag (argc, argv, "second");
    if (second == nullptr)
        second = std::getenv ("KORVANE_SECOND_VST3");
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    std::vector<juce::File> bundles { orlo::testing::vst3BundleDirectory() };
    if (second != nullptr && *second != '\0')
        bundles.emplace_back (juce::File::getCurrentWorkingDirectory().getChildFile (second));

    CostRun run (bundles);
    if (run.error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", run.error.toRawUTF8());
        return 1;
    }
    keepToOneCore();

    auto* bench = benchmark::RegisterBenchmark ("PluginCost/interleaved_30s_rounds", [&run] (benchmark::State& state) {
        run.startMeasuring();
        for (auto _ : state)
            run.round();
        for (size_t s = 1; s < kSettings.size(); ++s)
        {
            state.counters[kSettings[s].key] = run.ratio (0, s, 0);
            if (run.buildCount() > 1)
                state.counters[std::string ("second_") + kSettings[s].key] = run.ratio (1, s, 1);
        }
    });
    bench->Unit (benchmark::kSecond);
    if (rounds != nullptr)
        bench->Iterations (std::max (1, std::atoi (rounds)));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (run.roundCount() > 0)
        printTable (run, bundles.back());
    return 0;
}
