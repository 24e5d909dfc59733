#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation in this test binary passes through here; only those made on a thread
// that is being watched are counted.
namespace
{
thread_local bool watching = false;
std::atomic<long> allocationsSeen { 0 };

void* countedAllocation (std::size_t size)
{
    if (watching)
        allocationsSeen.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void countedFree (void* p) noexcept
{
    if (watching && p != nullptr)
        allocationsSeen.fetch_add (1, std::memory_order_relaxed);
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }

namespace
{
using orlo::P;

template <typename Sample>
long allocationsWhileProcessing (KorvaneProcessor& processor, bool bypassed)
{
    juce::AudioBuffer<Sample> buffer (2, 256);
    juce::MidiBuffer midi;
    const long before = allocationsSeen.load();

    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 256; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, static_cast<Sample> (0.5 * std::sin (0.05 * (block * 256 + i))));

        // Automation arriving between blocks makes the engine resolve and glide.
        processor.parameterValueChanged (orlo::toIndex (P::outGain_L), 0.3f + 0.02f * static_cast<float> (block));
        processor.parameterValueChanged (orlo::toIndex (P::saturatorOn), static_cast<float> (block % 2));

        watching = true;
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        watching = false;
    }
    return allocationsSeen.load() - before;
}

TEST (Realtime, ProcessingNeverAllocates)
{
    KorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // With the Harmonics drawer closed and open: the scope tap writes on the audio thread.
    for (const bool tapping : { false, true })
    {
        SCOPED_TRACE (tapping ? "scope enabled" : "scope disabled");
        if (tapping)
            processor.getScope().enable();
        EXPECT_EQ (allocationsWhileProcessing<float> (processor, false), 0);
        EXPECT_EQ (allocationsWhileProcessing<float> (processor, true), 0);
        EXPECT_EQ (allocationsWhileProcessing<double> (processor, false), 0);
        EXPECT_EQ (allocationsWhileProcessing<double> (processor, true), 0);
        EXPECT_EQ (processor.getScope().inputWritten.load() > 0, tapping);
    }
}

TEST (Realtime, TheCounterSeesAllocations)
{
    watching = true;
    const long before = allocationsSeen.load();
    auto* probe = new volatile int (3);
    delete probe;
    watching = false;
    EXPECT_EQ (allocationsSeen.load() - before, 2);
}

} // namespace
