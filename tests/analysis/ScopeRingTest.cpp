#include "analysis/ScopeTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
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

TEST (ScopeRing, ReaderSeesWholeConsecutiveSamplesWhileTheWriterRuns)
{
    // Fewer samples than the ring holds, so the writer never overtakes the reader and
    // every snapshot must be exact: zeros, then a run of consecutive samples.
    auto tap = std::make_unique<ScopeTap>();
    tap->enable();
    constexpr int kBlocks = 120;
    constexpr int kBlock = 512;
    static_assert (kBlocks * kBlock <= static_cast<int> (kRing));

    std::atomic<bool> done { false };
    std::thread writer ([&] {
        std::uint64_t next = 0;
        for (int b = 0; b < kBlocks; ++b)
            appendStream (*tap, next, kBlock);
        done = true;
    });

    std::vector<float> snap (8192);
    int snapshots = 0;
    bool consistent = true;
    while (! done.load() || snapshots == 0)
    {
        tap->snapshotInput (snap.data(), snap.size());
        ++snapshots;
        std::size_t p = 0;
        while (p < snap.size() && snap[p] == 0.0f)
            ++p;
        for (++p; p < snap.size(); ++p)
            consistent = consistent && snap[p] == snap[p - 1] + 1.0f;
    }
    writer.join();
    EXPECT_TRUE (consistent);

    tap->snapshotInput (snap.data(), snap.size());
    EXPECT_EQ (snap.back(), valueOf (kBlocks * kBlock - 1));
}

} // namespace
