#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace orlo::render
{

enum class Phase : int
{
    waiting,
    running,
    done,
    failed
};

// Written by the worker rendering a file, read by the progress display.
struct JobProgress
{
    std::atomic<std::int64_t> done { 0 };
    std::atomic<std::int64_t> total { 0 };
    std::atomic<int> phase { static_cast<int> (Phase::waiting) };

    void set (Phase p) noexcept { phase.store (static_cast<int> (p), std::memory_order_release); }
    Phase get() const noexcept { return static_cast<Phase> (phase.load (std::memory_order_acquire)); }

    double fraction() const noexcept
    {
        const auto p = get();
        if (p == Phase::done || p == Phase::failed)
            return 1.0;
        const auto t = total.load (std::memory_order_relaxed);
        return t > 0 ? static_cast<double> (done.load (std::memory_order_relaxed)) / static_cast<double> (t) : 0.0;
    }
};

// Runs work (0) .. work (count - 1) on up to `workers` threads, each item once, taking
// them in order as threads come free. Meanwhile the calling thread runs tick() every
// interval, and once more when everything has finished.
void runBatch (std::size_t count, int workers, const std::function<void (std::size_t)>& work,
               const std::function<void()>& tick, std::chrono::milliseconds interval);

} // namespace orlo::render
