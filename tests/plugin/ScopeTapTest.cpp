/*
 * Checks the processor's scope tap: two fixed-size rings of atomics that, while enabled, receive
 * the mono mix of the main input and output of each processed block, plus written counters and a
 * stored rate. The fixture's runBlock pushes one block through processBlock with two different
 * sines, and it records input and output as doubles already rounded to the block's sample type, so
 * mono mixes match the rings exactly. The newestInput and newestOutput helpers read the most
 * recent n ring values through the tap's snapshot calls. Each test enables the tap itself, so the
 * counters and rings show only what that test wrote.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using Set = juce::AudioChannelSet;

// The values are kept as doubles, but each one already holds exactly what the buffer held,
// whatever the sample type was.
struct Channels
{
    std::vector<double> left, right;
};

class ScopeTap : public ::testing::Test
{
protected:
    // One block of two different signals; returns the input as given and fills `output`
    // with what the processor left in the buffer.
    template <typename Sample>
    Channels runBlock (int n, Channels& output, int channels = 2)
    {
        juce::AudioBuffer<Sample> buffer (channels, n);
        Channels input;
        for (int i = 0; i < n; ++i)
        {
            // The sample count continues across calls, so consecutive blocks join into one signal.
            const double t = static_cast<double> (sampleCount++);
            input.left.push_back (static_cast<double> (static_cast<Sample> (0.6 * std::sin (0.031 * t))));
            input.right.push_back (static_cast<double> (static_cast<Sample> (0.3 * std::sin (0.17 * t + 1.0))));
            buffer.setSample (0, i, static_cast<Sample> (input.left.back()));
            if (channels > 1)
                buffer.setSample (1, i, static_cast<Sample> (input.right.back()));
        }
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // The output is cleared before refilling, so it holds only this block, while the input
        // returned is always new.
        output = {};
        for (int i = 0; i < n; ++i)
        {
            output.left.push_back (static_cast<double> (buffer.getSample (0, i)));
            if (channels > 1)
                output.right.push_back (static_cast<double> (buffer.getSample (1, i)));
        }
        return input;
    }

    static std::vector<float> mono (const Channels& c)
    {
        std::vector<float> m;
        for (std::size_t i = 0; i < c.left.size(); ++i)
            m.push_back (static_cast<float> ((c.right[i] + c.left[i]) * 0.5));
        return m;
    }

    std::vector<float> newestInput (std::size_t n) const
    {
        // The vector is pre-filled with -1 so that any slot the snapshot failed to fill would
        // stand out rather than pass for silence.
        std::vector<float> v (n, -1.0f);
        processor.getScope().snapshotInput (v.data(), n);
        return v;
    }

    std::vector<float> newestOutput (std::size_t n) const
    {
        std::vector<float> v (n, -1.0f);
        processor.getScope().snapshotOutput (v.data(), n);
        return v;
    }

    KorvaneProcessor processor;
    int sampleCount = 0;
};

TEST_F (ScopeTap, NothingIsWrittenWhileDisabled)
{
    processor.prepareToPlay (48000.0, 256);
    Channels out;
    for (int b = 0; b < 6; ++b)
        runBlock<float> (256, out);

    auto& tap = processor.getScope();
    EXPECT_EQ (tap.inputWritten.load(), 0u);
    EXPECT_EQ (tap.outputWritten.load(), 0u);
    for (std::size_t i = 0; i < orlo::ScopeTap::kRingSize; ++i)
    {
        ASSERT_EQ (tap.inputRing[i].load(), 0.0f) << i;
        ASSERT_EQ (tap.outputRing[i].load(), 0.0f) << i;
    }

    // And again after a spell of being enabled.
    tap.enable();
    runBlock<float> (256, out);
    tap.disable();
    runBlock<double> (256, out);
    // Only the one enabled block of 256 was counted; the double-precision block that ran after
    // disable added nothing.
    EXPECT_EQ (tap.inputWritten.load(), 256u);
    EXPECT_EQ (tap.outputWritten.load(), 256u);
}

TEST_F (ScopeTap, HoldsTheMonoInputAndOutputInEitherPrecision)
{
    processor.prepareToPlay (48000.0, 100);
    processor.getScope().enable();

    Channels out1, out2;
    const auto in1 = runBlock<float> (100, out1);
    const auto in2 = runBlock<double> (100, out2);

    auto expectedIn = mono (in1), expectedOut = mono (out1);
    const auto in2Mono = mono (in2), out2Mono = mono (out2);
    expectedIn.insert (expectedIn.end(), in2Mono.begin(), in2Mono.end());
    expectedOut.insert (expectedOut.end(), out2Mono.begin(), out2Mono.end());

    // Two hundred newest values cover both blocks, oldest first: the float block, then the double
    // block.
    EXPECT_EQ (newestInput (200), expectedIn);
    EXPECT_EQ (newestOutput (200), expectedOut);
    // The processed output is not the input, so the rings cannot have been swapped.
    EXPECT_NE (expectedIn, expectedOut);
}

TEST_F (ScopeTap, FirstSnapshotAfterEnablingReadsZerosForEarlierAudio)
{
    processor.prepareToPlay (48000.0, 64);
    auto& tap = processor.getScope();
    Channels out;

    tap.enable();
    runBlock<float> (64, out);
    runBlock<float> (64, out);
    tap.disable();
    runBlock<float> (64, out);
    tap.enable();
    const auto in = runBlock<float> (64, out);

    // Only 64 samples were written since the tap was re-enabled, so the 192 older positions in a
    // 256-sample snapshot must read as zero, even though 128 samples were written during the first
    // enabled spell.
    auto expectedIn = std::vector<float> (192, 0.0f), expectedOut = expectedIn;
    const auto inMono = mono (in), outMono = mono (out);
    expectedIn.insert (expectedIn.end(), inMono.begin(), inMono.end());
    expectedOut.insert (expectedOut.end(), outMono.begin(), outMono.end());
    EXPECT_EQ (newestInput (256), expectedIn);
    EXPECT_EQ (newestOutput (256), expectedOut);
}

TEST_F (ScopeTap, NonFiniteInputIsStoredAsSilence)
{
    processor.prepareToPlay (48000.0, 8);
    processor.getScope().enable();

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    juce::AudioBuffer<float> buffer (2, 4);
    const float left[] { 0.5f, nan, inf, 0.25f };
    const float right[] { 0.25f, 0.5f, 0.0f, -inf };
    for (int i = 0; i < 4; ++i)
    {
        buffer.setSample (0, i, left[i]);
        buffer.setSample (1, i, right[i]);
    }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // The first value is (0.5 + 0.25) / 2 = 0.375. The others mix with NaN or an infinity,
    // including the 0.25 + -inf pair, and each must be stored as 0.
    EXPECT_EQ (newestInput (4), (std::vector<float> { 0.375f, 0.0f, 0.0f, 0.0f }));
    for (float v : newestOutput (4))
        EXPECT_TRUE (std::isfinite (v));
}

TEST_F (ScopeTap, MonoLayoutTapsTheOneMainChannel)
{
    // By default the main input is stereo.
    EXPECT_FALSE (processor.isMainInputMono());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::mono());
    layout.inputBuses.add (Set::mono());
    layout.outputBuses.add (Set::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    EXPECT_TRUE (processor.isMainInputMono());

    processor.prepareToPlay (48000.0, 64);
    processor.getScope().enable();
    // Channel 2 of the buffer is the sidechain: it must stay out of both rings.
    Channels out;
    // Two buffer channels are passed, but only channel 0 is a main channel here, so both rings
    // must hold that channel alone rather than an average with channel 1.
    const auto in = runBlock<float> (64, out, 2);

    const auto asFloats = [] (const std::vector<double>& v) { return std::vector<float> (v.begin(), v.end()); };
    EXPECT_EQ (newestInput (64), asFloats (in.left));
    EXPECT_EQ (newestOutput (64), asFloats (out.left));
}

TEST_F (ScopeTap, TakesTheHostRateUnclampedFromEveryPrepare)
{
    // Before any prepare the tap reports 48000. Later it must take each rate as given, including
    // 8000.
    EXPECT_EQ (processor.getScope().sampleRate.load(), 48000.0);
    for (const double rate : { 96000.0, 8000.0, 44100.0 })
    {
        processor.prepareToPlay (rate, 64);
        EXPECT_EQ (processor.getScope().sampleRate.load(), rate);
    }
}

} // namespace
