#include "model/LiveValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlo
{
namespace
{

// Whole set number k holds k * 64 + i in slot i, so every slot tells which set it came
// from. Single writes are negative and never pass for part of a set.
constexpr double kSlotsPerSet = 64.0;

ParameterSet numberedSet (std::uint64_t k)
{
    ParameterSet set;
    for (int i = 0; i < kNumParams; ++i)
        set[i] = static_cast<double> (k) * kSlotsPerSet + i;
    return set;
}

// Every slot not holding a single write belongs to one and the same numbered set.
::testing::AssertionResult isOneSet (const ParameterSet& copy)
{
    double setNumber = -1.0;
    for (int i = 0; i < kNumParams; ++i)
    {
        const double v = copy[i];
        if (v < 0.0)
            continue;
        const double k = (v - i) / kSlotsPerSet;
        if (setNumber < 0.0)
            setNumber = k;
        if (k != setNumber)
        {
            std::string values;
            for (int j = 0; j < kNumParams; ++j)
                values += std::to_string (static_cast<long long> (copy[j])) + " ";
            return ::testing::AssertionFailure() << "slot " << i << " is from set " << k << ", earlier slots from set "
                                                 << setNumber << ": " << values;
        }
    }
    return ::testing::AssertionSuccess();
}

// A writer fault that leaves the counter odd makes every blocking read wait for ever:
// end the run with a message instead of hanging it.
class Watchdog
{
public:
    explicit Watchdog (std::chrono::seconds limit)
        : thread ([this, limit] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! wake.wait_for (lock, limit, [this] { return finished; }))
              {
                  std::fprintf (stderr, "LiveValues: a read has waited %d s; the counter is stuck odd\n", static_cast<int> (limit.count()));
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread thread;
};

TEST (LiveValues, ReadsBackWholeSetsAndSingleValues)
{
    LiveValues live;
    EXPECT_EQ (live.read(), ParameterSet::defaults());

    const auto set = numberedSet (3);
    live.write (set);
    EXPECT_EQ (live.read(), set);

    live.store (toIndex (P::knee), -1.5);
    EXPECT_EQ (live.load (toIndex (P::knee)), -1.5);
    auto expected = set;
    expected[P::knee] = -1.5;

    ParameterSet copy = ParameterSet::defaults();
    ASSERT_TRUE (live.tryRead (copy));
    EXPECT_EQ (copy, expected);

    // No attempts allowed: nothing is read and the caller keeps what it had.
    ParameterSet kept = ParameterSet::defaults();
    EXPECT_FALSE (live.tryRead (kept, 0));
    EXPECT_EQ (kept, ParameterSet::defaults());
}

// Two threads write whole sets at once (a host restoring state off the message thread
// while a preset is applied), a third writes single values, and the audio thread's
// bounded read and the message thread's blocking read take copies meanwhile.
TEST (LiveValues, CopiesNeverMixTwoWholeSetsUnderConcurrentWriters)
{
    const Watchdog watchdog (std::chrono::seconds (30));
    LiveValues live (numberedSet (0));

    constexpr int kSetWriters = 2;
    constexpr int kBoundedReads = 50000;
    constexpr int kBlockingReads = 10000;
    // Readers go on until this many sets went by, so a slow start cannot leave them alone.
    constexpr std::uint64_t kMinSets = 20000;

    std::atomic<bool> go { false };
    std::atomic<int> readersLeft { 2 };
    std::atomic<std::uint64_t> setsWritten { 0 };

    std::vector<std::thread> writers;
    for (int w = 0; w < kSetWriters; ++w)
        writers.emplace_back ([&, w] {
            while (! go.load())
                std::this_thread::yield();
            // Each writer its own numbers: odd or even.
            for (std::uint64_t k = 1; readersLeft.load (std::memory_order_relaxed) > 0; ++k)
            {
                live.write (numberedSet (k * kSetWriters + static_cast<std::uint64_t> (w)));
                setsWritten.fetch_add (1, std::memory_order_relaxed);
                // Back-to-back writes would leave the counter odd nearly all the time. A short
                // spin rather than a yield: with fewer cores than threads each yield costs a
                // whole turn of the scheduler, and the run would take minutes.
                for (volatile int spin = 0; spin < 200; spin = spin + 1)
                {
                }
            }
        });

    writers.emplace_back ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (std::uint64_t k = 0; readersLeft.load (std::memory_order_relaxed) > 0; ++k)
            live.store (static_cast<int> (k % kNumParams), -1.0 - static_cast<double> (k));
    });

    // The audio thread: a failed read keeps the previous block's copy.
    int boundedMixed = 0, boundedFailed = 0, keptChanged = 0;
    std::thread audio ([&] {
        while (! go.load())
            std::this_thread::yield();
        ParameterSet block = numberedSet (0);
        for (int r = 0; r < kBoundedReads || setsWritten.load (std::memory_order_relaxed) < kMinSets; ++r)
        {
            const auto previous = block;
            if (! live.tryRead (block, LiveValues::kAudioReadAttempts))
            {
                ++boundedFailed;
                keptChanged += block != previous ? 1 : 0;
            }
            else if (! isOneSet (block))
            {
                if (boundedMixed++ == 0)
                    ADD_FAILURE() << "bounded read: " << isOneSet (block).message();
            }
        }
        --readersLeft;
    });

    go = true;
    int blockingMixed = 0;
    for (int r = 0; r < kBlockingReads || setsWritten.load (std::memory_order_relaxed) < kMinSets; ++r)
    {
        const auto copy = live.read();
        if (! isOneSet (copy) && blockingMixed++ == 0)
            ADD_FAILURE() << "blocking read: " << isOneSet (copy).message();
    }
    --readersLeft;

    audio.join();
    for (auto& t : writers)
        t.join();

    EXPECT_EQ (boundedMixed, 0);
    EXPECT_EQ (blockingMixed, 0);
    EXPECT_EQ (keptChanged, 0);
    RecordProperty ("setsWritten", std::to_string (setsWritten.load()));
    RecordProperty ("boundedReadsGivenUp", boundedFailed);

    // Writers that overlapped could leave the counter odd for good: this would hang.
    const auto last = numberedSet (1);
    live.write (last);
    EXPECT_EQ (live.read(), last);
}

} // namespace
} // namespace orlo
