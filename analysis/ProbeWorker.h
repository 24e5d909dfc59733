#pragma once

#include "analysis/Harmonics.h"
#include "model/Registry.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace orlo::harmonics
{

// Fills a Curve on one background thread, measuring the levels nearest the current input
// level first. Every call is non-blocking apart from short critical sections: the
// measurements run without the lock, on private copies.
class ProbeWorker
{
public:
    using MeasureFunction = std::function<Reading (const ParameterSet&, double toneHz, double levelDbfs, double settleSeconds, bool monoInput)>;

    static constexpr double kSettleSeconds = 0.3;

    ProbeWorker();
    // For tests: the sweep logic with a measurement they control.
    explicit ProbeWorker (MeasureFunction measureFunction);
    // Waits for the measurement in flight, if any, and stores nothing more.
    ~ProbeWorker();

    ProbeWorker (const ProbeWorker&) = delete;
    ProbeWorker& operator= (const ProbeWorker&) = delete;

    // Restarts the sweep when the settings or the tone change; the level alone only sets
    // the order of the next sweep. A changed tone clears the curve at once.
    void request (const ParameterSet& set, double toneHz, double levelDbfs, bool monoInput);

    Curve curve() const;
    std::uint64_t version() const;

    // True once the sweep is complete; false when the time ran out first.
    bool waitUntilIdle (int milliseconds);

    // False when the system refused to start the thread; requests then never get measured.
    bool isRunning() const noexcept { return thread.joinable(); }

private:
    void loop();

    mutable std::mutex mutex;
    std::condition_variable workCv;
    std::condition_variable idleCv;

    ParameterSet params = ParameterSet::defaults();
    double toneHz = 0.0;
    bool monoInput = false;

    std::array<int, kNumLevels> order {};
    int cursor = kNumLevels;
    std::uint64_t generation = 0;
    Curve results;
    bool quit = false;

    MeasureFunction measureLevel;
    std::thread thread;
};

} // namespace orlo::harmonics
