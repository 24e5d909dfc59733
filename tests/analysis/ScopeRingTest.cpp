#include "analysis/ScopeTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using orlo::ScopeTap;

constexpr std::size_t kRing = ScopeTap::kRingSize;

// Sample i of a test stream: never zero, exact in float.
float valueOf (std::uint64_t i) { return static_cast<float> (i % 1000000 + 1); }

void appendStream (ScopeTap& tap, std::uint64_t& next, int count)
{
    std::vector<float> block (static_cast<std::size_t> (count));
    for (auto& v : block)
        v = valueOf (next++);
    tap.appendInput (block.data(), static_cast<const float*> (nullptr), count);
}

TEST (ScopeRing, SnapshotHasTheNewestSamplesAndZerosFromBeforeEnabling)
{
    auto tap = std::make_unique<ScopeTap>();
    std::uint64_t next = 0;
    appendStream (*tap, next, 100);
    tap->enable();
    appendStream (*tap, next, 10);

    std::vector<float> snap (20, -1.0f);
    tap->snapshotInput (snap.data(), snap.size());
    for (std::size_t p = 0; p < 10; ++p)
        EXPECT_EQ (snap[p], 0.0f) << p;
    for (std::size_t p = 10; p < 20; ++p)
        EXPECT_EQ (snap[p], valueOf (100 + p - 10)) << p;

    // Past the ring's end: the newest 65536 survive, in order; older ages read zero.
    appendStream (*tap, next, 70000);
    std::vector<float> longer (kRing + 100);
    tap->snapshotInput (longer.data(), longer.size());
    for (std::size_t p = 0; p < 100; ++p)
        ASSERT_EQ (longer[p], 0.0f) << p;
    for (std::size_t p = 100; p < longer.size(); ++p)
        ASSERT_EQ (longer[p], valueOf (next - kRing + (p - 100))) << p;

    // The output ring has its own counter and was never written.
    std::vector<float> output (10, -1.0f);
    tap->snapshotOutput (output.data(), output.size());
    EXPECT_EQ (output, std::vector<float> (10, 0.0f));
}

TEST (ScopeRing, StoresTheMeanOfTwoChannelsAndSilenceForNonFiniteValues)
{
    auto tap = std::make_unique<ScopeTap>();
    tap->enable();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double left[] { 0.5, 1.0, std::numeric_limits<double>::quiet_NaN(), 1e300, 1e300, -inf, 0.25 };
    const double right[] { -0.25, 1.0, 0.5, -1e300, 1e300, 1.0, 0.75 };
    tap->appendOutput (left, right, 7);
    tap->appendOutput (left, static_cast<const double*> (nullptr), 7);

    const float expected[] {
        0.125f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f,  // (l + r) / 2; 1e300 is beyond float
        0.5f,   1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, // left alone
    };
    std::vector<float> snap (14);
    tap->snapshotOutput (snap.data(), snap.size());
    for (std::size_t p = 0; p < snap.size(); ++p)
        EXPECT_EQ (snap[p], expected[p]) << p;
    EXPECT_EQ (tap->outputWritten.load(), 14u);
    EXPECT_EQ (tap->inputWritten.load(), 0u);
}

// The audio thread writes a running count (sample i holds i + 1, exact in float below
// 2^24) while the message thread takes snapshots. The rule for what a snapshot may hold,
// with w the written count it read: the sample of age a (1 for the newest) is the one
// written at w - a, or zero where nothing was written yet; except that where the writer
// lapped the reader during the copy (more than ring size - n samples on top of w), the
// oldest places may already hold samples from a whole number of laps later. Never an
// older sample, never one not yet written.
struct ConcurrentCase
{
    const char* name;
    std::size_t snapshotSize;
    std::uint64_t samplesToWrite;
};

constexpr ConcurrentCase kConcurrentCases[] {
    { "within one lap: nothing can tear", 8192, 120 * 512 },
    { "spectrum size over many laps", 8192, 16 * kRing },
    { "whole ring over many laps: any concurrent block tears the oldest end", kRing, 16 * kRing },
};

constexpr float kLargestCount = 16777216.0f; // 2^24: every count up to here is exact in float

// Empty when `snap` keeps the rule for some written count between w0 and w1 (the counts
// read just before and after the snapshot, less than a lap apart), else the first fault.
// The writer fills a whole block of `inFlight` samples before it publishes the count, so up
// to that many samples beyond w1 may already stand in the ring where it is lapping the reader.
std::string checkSnapshot (const std::vector<float>& snap, std::uint64_t w0, std::uint64_t w1, std::uint64_t inFlight, bool& torn)
{
    const std::size_t n = snap.size();
    // Every sample written so far pins w modulo the ring size; they must agree.
    std::uint64_t w = 0;
    bool pinned = false;
    for (std::size_t p = 0; p < n && ! pinned; ++p)
        if (snap[p] >= 1.0f && snap[p] <= kLargestCount)
        {
            const std::uint64_t index = static_cast<std::uint64_t> (snap[p]) - 1;
            const std::uint64_t residue = (index + (n - p)) & ScopeTap::kRingMask;
            w = w0 + ((residue - w0) & ScopeTap::kRingMask);
            pinned = true;
        }
    if (! pinned)
        w = w0;
    if (w > w1)
        return "the samples fit no written count between " + std::to_string (w0) + " and " + std::to_string (w1);

    for (std::size_t p = 0; p < n; ++p)
    {
        const std::uint64_t age = n - p;
        const auto where = [&] { return "place " + std::to_string (p) + " (count " + std::to_string (w) + "): "; };
        if (snap[p] == 0.0f)
        {
            if (age <= w)
                return where() + "zero where sample " + std::to_string (w - age) + " was written";
            continue;
        }
        if (! (snap[p] >= 1.0f && snap[p] <= kLargestCount))
            return where() + "a value never written: " + std::to_string (snap[p]);
        const std::uint64_t index = static_cast<std::uint64_t> (snap[p]) - 1;
        if (static_cast<float> (index + 1) != snap[p] || index >= w1 + inFlight)
            return where() + "a value never written: " + std::to_string (snap[p]);
        if (age <= w && index < w - age)
            return where() + "older than its place: sample " + std::to_string (index) + " for " + std::to_string (w - age);
        if (((index + age - w) & ScopeTap::kRingMask) != 0)
            return where() + "sample " + std::to_string (index) + " out of order";
        torn = torn || age > w || index != w - age;
    }
    return {};
}

TEST (ScopeRing, SnapshotsWhileTheWriterRunsHoldWhatWasWrittenInOrder)
{
    for (const auto& c : kConcurrentCases)
    {
        SCOPED_TRACE (c.name);
        auto tap = std::make_unique<ScopeTap>();
        tap->enable();

        // The writer stays less than a lap ahead of the count the reader last saw, so each
        // snapshot has one written count its samples can fit.
        std::atomic<std::uint64_t> readerSaw { 0 };
        std::atomic<bool> stop { false };
        constexpr int kBlock = 512;
        std::thread writer ([&] {
            std::vector<float> block (kBlock);
            for (std::uint64_t next = 0; next < c.samplesToWrite && ! stop.load();)
            {
                while (next + kBlock - readerSaw.load() >= kRing && ! stop.load())
                    std::this_thread::yield();
                for (auto& v : block)
                    v = static_cast<float> (++next);
                tap->appendInput (block.data(), static_cast<const float*> (nullptr), kBlock);
            }
        });

        std::vector<float> snap (c.snapshotSize);
        int snapshots = 0, tornSnapshots = 0;
        std::string fault;
        for (;;)
        {
            const std::uint64_t w0 = tap->inputWritten.load();
            readerSaw = w0;
            tap->snapshotInput (snap.data(), snap.size());
            const std::uint64_t w1 = tap->inputWritten.load();
            bool torn = false;
            fault = checkSnapshot (snap, w0, w1, kBlock, torn);
            ++snapshots;
            tornSnapshots += torn ? 1 : 0;
            if (! fault.empty() || w0 >= c.samplesToWrite)
                break;
        }
        stop = true;
        writer.join();

        EXPECT_EQ (fault, "") << "snapshot " << snapshots;
        RecordProperty ("torn_" + std::to_string (c.snapshotSize) + "_" + std::to_string (c.samplesToWrite),
                        std::to_string (tornSnapshots) + " of " + std::to_string (snapshots));

        if (! fault.empty())
            continue; // the writer was stopped early

        // At rest the newest sample is the last one written.
        tap->snapshotInput (snap.data(), snap.size());
        EXPECT_EQ (snap.back(), static_cast<float> (c.samplesToWrite));
    }
}

} // namespace
