#include "analysis/ProbeWorker.h"

#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

namespace orlo::harmonics
{

namespace
{
    // Differs from itself when either is NaN, as a fresh tone must restart the sweep.
    bool sameTone (double a, double b) noexcept { return a == b; }

    bool sameSet (const ParameterSet& a, const ParameterSet& b) noexcept
    {
        for (int i = 0; i < kNumParams; ++i)
            if (! (a[i] == b[i]))
                return false;
        return true;
    }
} // namespace

ProbeWorker::ProbeWorker()
    : ProbeWorker (MeasureFunction (&measure))
{
}

ProbeWorker::ProbeWorker (MeasureFunction measureFunction)
    : measureLevel (std::move (measureFunction))
{
    if (! measureLevel)
        measureLevel = &measure;

    try
    {
        thread = std::thread ([this] { loop(); });
    }
    catch (const std::system_error&)
    {
        // Left unjoinable: isRunning() reports it and the destructor has nothing to join.
    }
}

ProbeWorker::~ProbeWorker()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quit = true;
    }
    workCv.notify_all();
    if (thread.joinable())
        thread.join();
}

void ProbeWorker::request (const ParameterSet& set, double tone, double levelDbfs, bool mono)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (! sameTone (tone, toneHz))
        {
            // Readings of another tone would be misleading: the curve empties at once.
            results.valid.fill (false);
            ++results.version;
        }
        else if (mono == monoInput && sameSet (set, params))
        {
            return;
        }

        // Readings of the old settings stay visible until the sweep replaces them.
        params = set;
        toneHz = tone;
        monoInput = mono;
        ++generation;

        const double level = std::isfinite (levelDbfs) ? levelDbfs : -21.0;
        for (int i = 0; i < kNumLevels; ++i)
            order[static_cast<std::size_t> (i)] = i;
        // Stable, so a tie keeps the lower level first.
        for (int i = 1; i < kNumLevels; ++i)
        {
            const int moving = order[static_cast<std::size_t> (i)];
            const double distance = std::fabs (levelOf (moving) - level);
            int j = i;
            while (j > 0 && std::fabs (levelOf (order[static_cast<std::size_t> (j - 1)]) - level) > distance)
            {
                order[static_cast<std::size_t> (j)] = order[static_cast<std::size_t> (j - 1)];
                --j;
            }
            order[static_cast<std::size_t> (j)] = moving;
        }
        cursor = 0;
    }
    workCv.notify_all();
}

Curve ProbeWorker::curve() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return results;
}

std::uint64_t ProbeWorker::version() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return results.version;
}

bool ProbeWorker::waitUntilIdle (int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    return idleCv.wait_until (lock, deadline, [this] { return cursor >= kNumLevels; });
}

void ProbeWorker::loop()
{
    std::unique_lock<std::mutex> lock (mutex);
    while (! quit)
    {
        if (cursor >= kNumLevels)
        {
            workCv.wait (lock);
            continue;
        }

        const int index = order[static_cast<std::size_t> (cursor)];
        const ParameterSet set = params;
        const double tone = toneHz;
        const bool mono = monoInput;
        const auto measuredGeneration = generation;

        lock.unlock();
        const Reading r = measureLevel (set, tone, levelOf (index), kSettleSeconds, mono);
        lock.lock();

        // The owner is going away: nobody will look at the curve again.
        if (quit)
            break;

        if (sameTone (toneHz, tone))
        {
            results.readings[static_cast<std::size_t> (index)] = r;
            results.valid[static_cast<std::size_t> (index)] = true;
            ++results.version;
        }

        // A request in the meantime has already restarted the sweep from its start.
        if (generation == measuredGeneration)
        {
            ++cursor;
            if (cursor >= kNumLevels)
                idleCv.notify_all();
        }
    }
}

} // namespace orlo::harmonics
