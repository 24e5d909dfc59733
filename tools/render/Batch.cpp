/*
 * Hands item indexes to a pool of threads through a shared atomic counter, while the calling
 * thread waits on a condition variable that the last finishing thread signals, waking every
 * interval to run tick() without the lock held. The pool is joined before the final tick, so that
 * tick sees every item done.
 */
#include "tools/render/Batch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orlo::render
{

void runBatch (std::size_t count, int workers, const std::function<void (std::size_t)>& work,
               const std::function<void()>& tick, std::chrono::milliseconds interval)
{
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t running = 0;

    const auto threads = static_cast<std::size_t> (std::max (1, workers));
    // With count 0 no thread starts and running is already 0, so only the final tick runs.
    const std::size_t n = std::min (threads, count);
    std::vector<std::thread> pool;
    pool.reserve (n);
    running = n;

    for (std::size_t t = 0; t < n; ++t)
    {
        pool.emplace_back ([&]
        {
            for (std::size_t i = next.fetch_add (1); i < count; i = next.fetch_add (1))
                work (i);

            const std::lock_guard<std::mutex> lock (mutex);
            if (--running == 0)
                allDone.notify_all();
        });
    }

    {
        std::unique_lock<std::mutex> lock (mutex);
        while (running > 0)
        {
            if (! allDone.wait_for (lock, interval, [&] { return running == 0; }))
            {
                lock.unlock();
                tick();
                lock.lock();
            }
        }
    }

    for (auto& t : pool)
        t.join();
    tick();
}

} // namespace orlo::render
