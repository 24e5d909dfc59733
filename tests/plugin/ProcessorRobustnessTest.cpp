// The processor at the extremes of what a host may hand it: one-sample and 8192-sample blocks,
// float and double, a stereo or a mono key on the sidechain bus, and hostile sample values.

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using orlo::P;
using Set = juce::AudioChannelSet;

constexpr double kPi = 3.14159265358979323846;
constexpr int kLength = 16384;

orlo::ParameterSet keyedBusySet()
{
    auto s = orlo::ParameterSet::defaults();
    s[P::compressorOn] = 1.0;
    s[P::saturatorOn] = 1.0;
    s[P::spatializerOn] = 1.0;
    s[P::scExternal] = 1.0;
    s[P::compMode] = 1.0;
    s[P::compAmount_L] = 0.8;
    s[P::transformer] = 0.9;
    s[P::tubeStages] = 0.8;
    s[P::air] = 0.8;
    s[P::width] = 0.9;
    s[P::monoBass] = 0.4;
    s[P::scLowCut] = 0.5;
    s[P::headroom] = 0.1;
    s[P::balance_L] = 1.0;
    return s;
}

// Programme and key: sines with hostile values sprinkled in and a stretch of denormals.
template <typename Sample>
Sample inputSample (int channel, int i)
{
    using L = std::numeric_limits<Sample>;
    const Sample hostile[] { L::quiet_NaN(), L::infinity(), -L::infinity(), L::max(), -L::max(), L::denorm_min() };
    if (i % 97 == 13 + channel)
        return hostile[(i / 97 + channel) % 6];
    if (i >= 9000 && i < 9500)
        return static_cast<Sample> (channel % 2 == 0 ? 1 : -1) * L::denorm_min();
    const double hz = channel < 2 ? 997.0 : 211.0;
    return static_cast<Sample> (0.3 * std::sin (2.0 * kPi * hz / 48000.0 * i + channel));
}

struct Output
{
    std::vector<double> left, right;
};

// A fresh processor with the sidechain bus on and the given key layout, run over the whole
// input in blocks of blockSize.
template <typename Sample>
Output render (const Set& key, int blockSize)
{
    KorvaneProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::stereo());
    layout.inputBuses.add (key);
    layout.outputBuses.add (Set::stereo());
    EXPECT_TRUE (processor.setBusesLayout (layout));
    EXPECT_EQ (processor.getChannelCountOfBus (true, 1), key.size());

    processor.applyStoredSet (keyedBusySet(), false);
    processor.prepareToPlay (48000.0, blockSize);

    const int channels = 2 + key.size();
    juce::AudioBuffer<Sample> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    Output out;
    for (int start = 0; start < kLength; start += blockSize)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, inputSample<Sample> (ch, start + i));
        processor.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            out.left.push_back (static_cast<double> (buffer.getSample (0, i)));
            out.right.push_back (static_cast<double> (buffer.getSample (1, i)));
        }
    }
    return out;
}

template <typename Sample>
void expectFiniteAndIndependentOfBlockSize()
{
    for (const auto& key : { Set::stereo(), Set::mono() })
    {
        SCOPED_TRACE (key.getDescription());
        const Output single = render<Sample> (key, 1);
        const Output large = render<Sample> (key, 8192);
        ASSERT_EQ (single.left.size(), static_cast<std::size_t> (kLength));
        ASSERT_EQ (large.left.size(), static_cast<std::size_t> (kLength));

        double loudest = 0.0;
        for (std::size_t i = 0; i < single.left.size(); ++i)
        {
            for (const double v : { single.left[i], single.right[i], large.left[i], large.right[i] })
                ASSERT_TRUE (std::isfinite (v)) << "sample " << i;
            // With the parameters constant the engine runs the same per-sample path whatever
            // the host's block size.
            ASSERT_NEAR (single.left[i], large.left[i], 1e-6) << "sample " << i;
            ASSERT_NEAR (single.right[i], large.right[i], 1e-6) << "sample " << i;
            loudest = std::fmax (loudest, std::fabs (large.left[i]));
        }
        // The comparison means something only if the processor let sound through.
        EXPECT_GT (loudest, 0.01);
    }
}

TEST (ProcessorRobustness, FloatBlocksOfOneAnd8192WithAKeyGiveTheSameFiniteOutput)
{
    expectFiniteAndIndependentOfBlockSize<float>();
}

TEST (ProcessorRobustness, DoubleBlocksOfOneAnd8192WithAKeyGiveTheSameFiniteOutput)
{
    expectFiniteAndIndependentOfBlockSize<double>();
}

} // namespace
