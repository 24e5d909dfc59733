/*
 * Tests the background harmonics sweep worker by handing it a FakeMeasurement whose calls can be
 * held and released one by one, so each test can fix what is in flight when a new request arrives.
 * A sweep measures 19 levels from -48 to +6 dBFS in 3 dB steps, starting nearest the input level.
 * Tests check the call order, which requests restart a sweep, the curve's version and valid flags,
 * and what happens on destruction. The last test runs the worker's own measurement on a plain
 * engine.
 */
#include "analysis/ProbeWorker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using orlo::P;
using orlo::ParameterSet;
using orlo::harmonics::ProbeWorker;
using orlo::harmonics::Reading;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kLong = 60000; // ms: only reached when something hangs

// Stands in for the measurement: records every call and, while gated, holds each one
// until the test lets it finish. A reading carries its level and Transformer value, so
// the curve shows what was measured where.
class FakeMeasurement
{
public:
    struct Call
    {
        ParameterSet set;
        double toneHz, levelDbfs, settleSeconds;
        bool mono;
    };

    explicit FakeMeasurement (bool startGated) : gated (startGated) {}

    ProbeWorker::MeasureFunction function()
    {
        // The lambda captures `this`, so each test declares the fake before the worker; the fake
        // then outlives the worker thread that calls it.
        return [this] (const ParameterSet& set, double tone, double level, double settle, bool mono) {
            std::unique_lock<std::mutex> lock (mutex);
            calls.push_back ({ set, tone, level, settle, mono });
            // One-based number of this call; it is compared with `released` to decide when the
            // call may return.
            const auto number = calls.size();
            // Wakes waitForCall, which waits for the call count to grow.
            changed.notify_all();
            // The wait gives up the mutex, so releaseUpTo and openGate on the test thread can take
            // it and wake this call.
            changed.wait (lock, [&] { return ! gated || released >= number; });

            Reading r;
            r.fundamentalDb = level;
            // THD carries the Transformer value, so a test can tell which parameter set produced a
            // stored reading.
            r.thd = set[P::transformer];
            return r;
        };
    }

    // Lets the measurements up to number n (counted from 1) finish.
    void releaseUpTo (std::size_t n)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = n;
        changed.notify_all();
    }

    void openGate()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        gated = false;
        changed.notify_all();
    }

    // Blocks until measurement n has started and returns what it was asked.
    Call waitForCall (std::size_t n)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&] { return calls.size() >= n; });
        return calls[n - 1];
    }

    std::vector<Call> allCalls()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
    std::size_t released = 0;
    bool gated;
};

ParameterSet withTransformer (double v)
{
    auto set = ParameterSet::defaults();
    set[P::transformer] = v;
    return set;
}

// `from` skips the first calls, for example the four made before a restart.
std::vector<double> levelsOf (const std::vector<FakeMeasurement::Call>& calls, std::size_t from = 0)
{
    std::vector<double> levels;
    for (std::size_t i = from; i < calls.size(); ++i)
        levels.push_back (calls[i].levelDbfs);
    return levels;
}

//==============================================================================
TEST (ProbeWorker, IsIdleBeforeTheFirstRequest)
{
    FakeMeasurement fake (false);
    ProbeWorker worker (fake.function());
    EXPECT_TRUE (worker.isRunning());
    // A zero timeout only polls: true means no sweep is pending or running.
    EXPECT_TRUE (worker.waitUntilIdle (0));
    EXPECT_EQ (worker.version(), 0u);
}

TEST (ProbeWorker, SweepsEveryLevelNearestTheInputFirst)
{
    struct Case
    {
        double inputLevel;
        std::vector<double> order;
    };
    // Below is tried before above at each step, and once one side runs out the other continues
    // alone. At -18 the +6 end is reached first, so -45 and -48 come last. An input of 40 is
    // clamped to +6, so the whole sweep runs downward.
    const Case cases[] {
        { -18.0, { -18, -21, -15, -24, -12, -27, -9, -30, -6, -33, -3, -36, 0, -39, 3, -42, 6, -45, -48 } },
        // No usable level: ordered around -21 dBFS.
        { kNaN, { -21, -24, -18, -27, -15, -30, -12, -33, -9, -36, -6, -39, -3, -42, 0, -45, 3, -48, 6 } },
        { 40.0, { 6, 3, 0, -3, -6, -9, -12, -15, -18, -21, -24, -27, -30, -33, -36, -39, -42, -45, -48 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputLevel);
        FakeMeasurement fake (false);
        ProbeWorker worker (fake.function());
        const auto set = withTransformer (0.25);
        worker.request (set, 100.0, c.inputLevel, true);
        ASSERT_TRUE (worker.waitUntilIdle (kLong));

        const auto calls = fake.allCalls();
        EXPECT_EQ (levelsOf (calls), c.order);
        for (const auto& call : calls)
        {
            EXPECT_EQ (call.set, set);
            EXPECT_EQ (call.toneHz, 100.0);
            EXPECT_EQ (call.settleSeconds, 0.3);
            EXPECT_TRUE (call.mono);
        }

        const auto curve = worker.curve();
        EXPECT_EQ (curve.version, 1u + 19u); // the tone change, then one per reading
        for (int i = 0; i < orlo::harmonics::kNumLevels; ++i)
        {
            EXPECT_TRUE (curve.valid[static_cast<std::size_t> (i)]);
            // Storage is by level, not sweep order: index i holds -48 + 3i, so index 10 is -18
            // dBFS.
            EXPECT_EQ (curve.readings[static_cast<std::size_t> (i)].fundamentalDb, -48.0 + 3.0 * i);
        }
    }
}

TEST (ProbeWorker, RepeatedRequestsAndLevelChangesDoNotRestart)
{
    FakeMeasurement fake (false);
    ProbeWorker worker (fake.function());
    const auto set = withTransformer (0.25);

    worker.request (set, 500.0, -18.0, false);
    // An identical request during a sweep does not restart it.
    worker.request (set, 500.0, -18.0, false);
    ASSERT_TRUE (worker.waitUntilIdle (kLong));
    worker.request (set, 500.0, -18.0, false);
    // A change of input level alone starts no new sweep; only 19 calls in total.
    worker.request (set, 500.0, 3.0, false);
    EXPECT_TRUE (worker.waitUntilIdle (kLong));
    EXPECT_EQ (fake.allCalls().size(), 19u);

    // The mono flag is part of the settings.
    worker.request (set, 500.0, 3.0, true);
    ASSERT_TRUE (worker.waitUntilIdle (kLong));
    const auto calls = fake.allCalls();
    // Two full sweeps of 19.
    ASSERT_EQ (calls.size(), 38u);
    EXPECT_EQ (calls[19].levelDbfs, 3.0);
    EXPECT_TRUE (calls[19].mono);
}

TEST (ProbeWorker, ToneChangeClearsTheCurveAtOnce)
{
    FakeMeasurement fake (true);
    ProbeWorker worker (fake.function());
    const auto set = withTransformer (0.25);

    worker.request (set, 500.0, -18.0, false);
    // Lets the whole first sweep through while the gate stays closed for any later call.
    fake.releaseUpTo (19);
    ASSERT_TRUE (worker.waitUntilIdle (kLong));
    const auto before = worker.curve();
    ASSERT_EQ (before.valid[10], true);

    // The curve is cleared inside request, before any measurement of the new tone can finish.
    worker.request (set, 1000.0, -18.0, false);
    // Nothing of the new sweep can have landed: its first measurement is held.
    const auto cleared = worker.curve();
    EXPECT_EQ (cleared.version, before.version + 1);
    for (bool v : cleared.valid)
        EXPECT_FALSE (v);

    fake.openGate();
    ASSERT_TRUE (worker.waitUntilIdle (kLong));
    const auto calls = fake.allCalls();
    ASSERT_EQ (calls.size(), 38u);
    EXPECT_EQ (calls[19].toneHz, 1000.0);
    EXPECT_EQ (worker.curve().version, before.version + 1 + 19);
}

TEST (ProbeWorker, ReadingsOfAReplacedToneAreNotStored)
{
    FakeMeasurement fake (true);
    ProbeWorker worker (fake.function());
    const auto set = withTransformer (0.25);

    worker.request (set, 500.0, -18.0, false);
    // Makes sure the 500 Hz measurement is in flight before the tone changes.
    fake.waitForCall (1);
    worker.request (set, 100.0, -18.0, false);
    const auto versionAfterChange = worker.version();
    fake.releaseUpTo (1);

    // The 500 Hz reading is dropped; the sweep starts over at -18 dBFS for 100 Hz.
    const auto next = fake.waitForCall (2);
    EXPECT_EQ (next.toneHz, 100.0);
    EXPECT_EQ (next.levelDbfs, -18.0);
    // The stale reading is thrown away without raising the version.
    EXPECT_EQ (worker.version(), versionAfterChange);
    EXPECT_FALSE (worker.curve().valid[10]);
    // The second call would otherwise be held forever, and destruction waits for the call in
    // flight.
    fake.openGate();
}

TEST (ProbeWorker, ParameterChangeMidSweepRestartsFromTheNewInputLevel)
{
    FakeMeasurement fake (true);
    ProbeWorker worker (fake.function());

    worker.request (withTransformer (0.25), 500.0, -18.0, false);
    fake.releaseUpTo (3); // -18, -21 and -15 dBFS
    fake.waitForCall (4); // -24 dBFS in flight

    worker.request (withTransformer (0.75), 500.0, -3.0, false);
    // A restart is pending, so the worker is not idle.
    EXPECT_FALSE (worker.waitUntilIdle (0));
    fake.releaseUpTo (4);

    // The reading in flight still lands; the restart begins nearest -3 dBFS with the new set.
    const auto restart = fake.waitForCall (5);
    EXPECT_EQ (restart.levelDbfs, -3.0);
    EXPECT_EQ (restart.set[P::transformer], 0.75);

    const auto midway = worker.curve();
    for (const int i : { 10, 9, 11, 8 }) // -18, -21, -15, -24 dBFS: old readings stay visible
    {
        EXPECT_TRUE (midway.valid[static_cast<std::size_t> (i)]) << i;
        EXPECT_EQ (midway.readings[static_cast<std::size_t> (i)].thd, 0.25) << i;
    }
    // Index 15 is -3 dBFS, which the old sweep had not reached.
    EXPECT_FALSE (midway.valid[15]);

    fake.openGate();
    ASSERT_TRUE (worker.waitUntilIdle (kLong));
    const auto calls = fake.allCalls();
    // The restart measures all 19 levels again, including the four the old set already covered.
    ASSERT_EQ (calls.size(), 4u + 19u);
    // Around -3 the order alternates until +6 is used up, then runs down to -48.
    const std::vector<double> expected { -3, -6, 0, -9, 3, -12, 6, -15, -18, -21, -24, -27, -30, -33, -36, -39, -42, -45, -48 };
    EXPECT_EQ (levelsOf (calls, 4), expected);
    // Every old reading has been replaced, so none still carries Transformer 0.25.
    for (const auto& reading : worker.curve().readings)
        EXPECT_EQ (reading.thd, 0.75);
}

TEST (ProbeWorker, PollingDuringASweepSeesTheCurveOnlyGrow)
{
    // Like the editor's frame updates: version and curve read while readings land.
    ProbeWorker worker ([] (const ParameterSet&, double, double level, double, bool) {
        // The delay lets the polling loop run many times while readings land.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        Reading r;
        r.fundamentalDb = level;
        return r;
    });
    worker.request (withTransformer (0.25), 500.0, -18.0, false);

    std::uint64_t lastVersion = 0;
    std::size_t lastValid = 0;
    bool grew = true;
    do
    {
        const auto v = worker.version();
        const auto curve = worker.curve();
        const auto valid = static_cast<std::size_t> (std::count (curve.valid.begin(), curve.valid.end(), true));
        // A curve read after version() must be at least that version, and with the tone unchanged
        // the valid count never falls.
        grew = grew && v >= lastVersion && curve.version >= v && valid >= lastValid;
        lastVersion = curve.version;
        lastValid = valid;
    } while (! worker.waitUntilIdle (0));

    EXPECT_TRUE (grew);
    // One version step for the tone change plus one per reading.
    EXPECT_EQ (worker.curve().version, 20u);
}

TEST (ProbeWorker, WaitUntilIdleTimesOutDuringASweep)
{
    FakeMeasurement fake (true);
    ProbeWorker worker (fake.function());
    worker.request (withTransformer (0.25), 500.0, -18.0, false);
    fake.waitForCall (1);
    // Call 1 is held, so a 20 ms wait times out.
    EXPECT_FALSE (worker.waitUntilIdle (20));
    fake.openGate();
    EXPECT_TRUE (worker.waitUntilIdle (kLong));
}

TEST (ProbeWorker, NaNToneRestartsEveryTimeAndStoresNothing)
{
    FakeMeasurement fake (false);
    ProbeWorker worker (fake.function());
    const auto set = withTransformer (0.25);

    // A NaN tone gives one version step and no valid levels, yet the worker still runs the 19
    // measurements.
    worker.request (set, kNaN, -18.0, false);
    ASSERT_TRUE (worker.waitUntilIdle (kLong));
    const auto afterSweep = worker.curve();
    EXPECT_EQ (afterSweep.version, 1u);
    for (bool v : afterSweep.valid)
        EXPECT_FALSE (v);
    EXPECT_EQ (fake.allCalls().size(), 19u);

    worker.request (set, kNaN, -18.0, false);
    // NaN never equals itself, so the same request counts as a new tone and raises the version at
    // once.
    EXPECT_EQ (worker.version(), 2u);
    EXPECT_TRUE (worker.waitUntilIdle (kLong));
}

TEST (ProbeWorker, DestructionWaitsForTheMeasurementInFlightAndStartsNoOther)
{
    FakeMeasurement fake (true);
    auto worker = std::make_unique<ProbeWorker> (fake.function());
    worker->request (withTransformer (0.25), 500.0, -18.0, false);
    fake.waitForCall (1);

    std::atomic<bool> destroyed { false };
    std::thread closer ([&] {
        // Reset runs on its own thread because the destructor blocks until the held measurement
        // returns.
        worker.reset();
        destroyed = true;
    });

    // Give the destructor time to set quit and block in the join; it must still be there.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_FALSE (destroyed.load());

    fake.releaseUpTo (1);
    closer.join();
    EXPECT_TRUE (destroyed.load());
    // Only one call was ever made, so no measurement started after quitting.
    EXPECT_EQ (fake.allCalls().size(), 1u);
}

//==============================================================================
TEST (ProbeWorker, RealSweepOfACleanEngine)
{
    auto set = ParameterSet::defaults();
    // Only the compressor is switched off; the test expects under 1e-6 THD and the exact level at
    // each step.
    set[P::compressorOn] = 0.0;

    // With no function given, the worker runs the real engine measurement, so this test gets a
    // five-fold timeout.
    ProbeWorker worker;
    worker.request (set, 1000.0, -18.0, false);
    ASSERT_TRUE (worker.waitUntilIdle (kLong * 5));

    const auto curve = worker.curve();
    for (int i = 0; i < orlo::harmonics::kNumLevels; ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = curve.readings[static_cast<std::size_t> (i)];
        EXPECT_TRUE (curve.valid[static_cast<std::size_t> (i)]);
        EXPECT_NEAR (r.fundamentalDb, -48.0 + 3.0 * i, 0.05);
        EXPECT_LT (r.thd, 1e-6);
    }
}

} // namespace
