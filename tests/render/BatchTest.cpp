#include "tools/render/Batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using orlo::render::runBatch;
using namespace std::chrono_literals;

TEST (Batch, RunsEveryItemOnceWhateverTheThreadCount)
{
    for (const int workers : { 1, 3, 8, 64 })
    {
        std::vector<std::atomic<int>> runs (37);
        int ticks = 0;
        runBatch (runs.size(), workers, [&] (std::size_t i) { runs[i].fetch_add (1); }, [&] { ++ticks; }, 1ms);
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ (runs[i].load(), 1) << "item " << i << " with " << workers << " workers";
        EXPECT_GE (ticks, 1); // the last one, after everything
    }
}

TEST (Batch, NothingToDoStillTicksOnce)
{
    int ticks = 0;
    runBatch (0, 4, [] (std::size_t) { FAIL(); }, [&] { ++ticks; }, 1ms);
    EXPECT_EQ (ticks, 1);
}

// Four items that each wait for all four to have started finish only when four
// threads run them at once; with fewer the wait would run out.
TEST (Batch, RunsItemsAtTheSameTime)
{
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> metAll { 0 };

    runBatch (4, 4, [&] (std::size_t)
    {
        std::unique_lock<std::mutex> lock (m);
        ++arrived;
        cv.notify_all();
        if (cv.wait_for (lock, 20s, [&] { return arrived == 4; }))
            metAll.fetch_add (1);
    }, [] {}, 10ms);

    EXPECT_EQ (metAll.load(), 4);
}

TEST (Batch, TicksOnTheCallingThreadWhileWorkRuns)
{
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> release { false };
    std::atomic<int> ticksWhileRunning { 0 };
    bool allOnCaller = true;

    runBatch (1, 1, [&] (std::size_t)
    {
        while (! release.load())
            std::this_thread::sleep_for (1ms);
    }, [&]
    {
        allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
        if (ticksWhileRunning.fetch_add (1) == 2)
            release.store (true); // the work ends only once ticks have come during it
    }, 1ms);

    EXPECT_TRUE (allOnCaller);
    EXPECT_GE (ticksWhileRunning.load(), 3);
}

} // namespace
