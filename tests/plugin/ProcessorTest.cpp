/*
 * Drives the audio processor directly, as a host would, and checks its fixed answers, its bus
 * layout rule, its latency, how host parameter values and gestures become stored values and undo
 * steps, and what its audio paths do with empty, bypassed, mono and non-finite blocks. Gtest
 * builds a fresh fixture for each test, so no test sees another's parameter changes or undo
 * history. Tests that process audio call prepareToPlay first. The runRamp helper keeps one
 * continuous signal running across blocks by growing the caller's input vector, so output index i
 * can be compared with input index i - 64.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using orlo::P;
using Set = juce::AudioChannelSet;

// The main bus is added before the key, so the key becomes input bus 1, the one the host-facing
// test expects to be named Sidechain; the output side has only the main bus.
juce::AudioProcessor::BusesLayout layoutOf (Set in, Set out, Set key)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.inputBuses.add (key);
    layout.outputBuses.add (out);
    return layout;
}

class Processor : public ::testing::Test
{
protected:
    float normalisedOf (P p) const { return processor.parameter (p).getValue(); }

    // Feeds `blocks` blocks of `blockSize` samples of a ramp through the processor and
    // returns the first output channel, with the input kept for comparison.
    template <typename Sample>
    std::vector<Sample> runRamp (int blocks, int blockSize, bool bypassed, std::vector<Sample>& input)
    {
        std::vector<Sample> output;
        juce::MidiBuffer midi;
        // A new buffer is made for each block, but the signal continues because n is the total
        // count of samples pushed so far. For example, the first sample of all is 0.3 * sin(0) +
        // 0.1 = 0.1.
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<Sample> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = static_cast<int> (input.size());
                const auto x = static_cast<Sample> (0.3 * std::sin (0.01 * n) + 0.1);
                input.push_back (x);
                buffer.setSample (0, i, x);
                // The right channel carries the negated ramp, so a path that mixed or swapped
                // channels would not leave channel 0 matching the input.
                buffer.setSample (1, i, -x);
            }
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                output.push_back (buffer.getSample (0, i));
        }
        return output;
    }

    KorvaneProcessor processor;
};

// The program index 3 is past the single program and is expected to give an empty name. The
// sidechain bus exists but starts disabled.
TEST_F (Processor, AnswersTheHostsFixedQuestions)
{
    EXPECT_EQ (processor.getName(), "Ildra's Korvane");
    EXPECT_EQ (processor.getProgramName (0), "Init");
    EXPECT_EQ (processor.getProgramName (3), "");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
}

TEST_F (Processor, AcceptsMatchingStereoOrMonoMainBusesWithAnyKey)
{
    struct Case
    {
        Set in, out, key;
        bool accepted;
    };
    // The rule these cases encode: the main input and output must be the same set and be mono or
    // stereo, and the key may be disabled, mono or stereo whatever the main bus is. A 5.1 set
    // anywhere is refused.
    const Case cases[] {
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out, c.key)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << " key " << c.key.getDescription();
}

TEST_F (Processor, ReportsLatencyOf64AfterEveryPrepare)
{
    EXPECT_EQ (processor.getLatencySamples(), 64);
    // A NaN rate is included to show that latency does not depend on the rate at all, including
    // before the first prepare.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 8000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), 64) << rate;
    }
}

TEST_F (Processor, HostValuesBecomeStoredValues)
{
    struct Case
    {
        P param;
        float normalised;
        double stored;
    };
    // Stepped parameters are expected to land on a whole step, so 0.4 gives 0 and 0.6 gives 1,
    // while knee keeps 0.25 as given.
    const Case cases[] {
        { P::timeConst_L, 0.7f, 4.0 },  // floor(0.7 * 5 + 0.5)
        { P::timeConst_R, 1.0f, 5.0 },
        { P::linkControls, 0.4f, 0.0 },
        { P::compMode, 0.6f, 1.0 },
        { P::knee, 0.25f, 0.25 },
    };
    for (const auto& c : cases)
    {
        // The host's listener callback is called directly with the registry index, the same route
        // automation takes.
        processor.parameterValueChanged (orlo::toIndex (c.param), c.normalised);
        EXPECT_EQ (processor.currentValues()[c.param], c.stored) << orlo::def (c.param).id;
    }
}

TEST_F (Processor, NonFiniteHostValuesResetToTheDefault)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        // Moving knee away first means the reset to the default of 0.5 shows up as a change rather
        // than as a value that was never touched.
        processor.parameterValueChanged (orlo::toIndex (P::knee), 0.9f);
        processor.parameterValueChanged (orlo::toIndex (P::knee), bad);
        EXPECT_EQ (processor.currentValues()[P::knee], 0.5);
    }
}

TEST_F (Processor, HostEchoKeepsTheExactStoredDouble)
{
    ASSERT_NE (static_cast<double> (0.7f), 0.7);
    processor.parameterValueChanged (orlo::toIndex (P::inGain_L), 0.7f);
    EXPECT_EQ (processor.currentValues()[P::inGain_L], 0.7);
}

TEST_F (Processor, IgnoresIndicesOutsideTheRegistry)
{
    const auto before = processor.currentValues();
    // A negative index and indices from 33 up, which the test treats as past the registry's end,
    // must leave every stored value as it was and must not start or end a gesture.
    for (const int index : { -1, 33, 34, 1000 })
    {
        processor.parameterValueChanged (index, 0.3f);
        processor.parameterGestureChanged (index, true);
        processor.parameterGestureChanged (index, false);
    }
    EXPECT_EQ (processor.currentValues(), before);
}

TEST_F (Processor, AGestureBecomesOneStepFromItsFirstStartToItsEnd)
{
    auto& knee = processor.parameter (P::knee);

    knee.beginChangeGesture();
    knee.beginChangeGesture(); // a second start keeps the first start value
    for (const float v : { 0.6f, 0.7f, 0.8f })
        knee.setValueNotifyingHost (v);
    knee.endChangeGesture();
    knee.endChangeGesture(); // an end without a start records nothing

    ASSERT_TRUE (processor.canUndo());
    processor.undo();
    // Undo returns to the default, which is the value knee held when the first gesture started.
    EXPECT_EQ (processor.currentValues()[P::knee], 0.5);
    // Only one step was recorded, so nothing is left to undo.
    EXPECT_FALSE (processor.canUndo());
    processor.redo();
    EXPECT_EQ (processor.currentValues()[P::knee], static_cast<double> (0.8f));
}

TEST_F (Processor, AGestureThatChangesNothingRecordsNothing)
{
    auto& knee = processor.parameter (P::knee);
    knee.beginChangeGesture();
    knee.endChangeGesture();
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (Processor, UnreadableHostTextGivesTheDefault)
{
    auto& out = processor.parameter (P::outGain_L);
    // Text that cannot be parsed maps to the normalised default. The test also expects "-6 dB" to
    // map to 0.35, and 0.35 to print back as "-6.0 dB", so text and value round-trip.
    EXPECT_FLOAT_EQ (out.getValueForText ("garbage"), 0.5f);
    EXPECT_FLOAT_EQ (out.getValueForText ("-6 dB"), 0.35f);
    EXPECT_EQ (out.getText (0.35f, 64), "-6.0 dB");
}

TEST_F (Processor, EmptyBlocksDoNothing)
{
    // Against a twin that never sees them, straight after prepare and before every
    // block: an empty block would show itself by using up the first block's snap, by
    // latching the bypass it was called with, or by advancing a ramp or a delay.
    KorvaneProcessor twin;
    for (auto* p : { &processor, &twin })
    {
        // Both instances get the same parameter change before prepare, so they start in identical
        // states and any later difference can only come from the empty calls.
        p->parameterValueChanged (orlo::toIndex (P::outGain_L), 0.8f);
        p->prepareToPlay (48000.0, 64);
    }
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> emptyFloat (2, 0);
    juce::AudioBuffer<double> emptyDouble (2, 0);
    // The phase carries over from block to block, so the sine runs on without a jump between
    // blocks.
    double phase = 0.0;
    for (int block = 0; block < 12; ++block)
    {
        processor.processBlockBypassed (emptyFloat, midi);
        processor.processBlock (emptyFloat, midi);
        processor.processBlockBypassed (emptyDouble, midi);
        processor.processBlock (emptyDouble, midi);

        juce::AudioBuffer<float> without (2, 64), withEmpties;
        for (int i = 0; i < 64; ++i, phase += 0.05)
            for (int ch = 0; ch < 2; ++ch)
                without.setSample (ch, i, static_cast<float> (0.5 * std::sin (phase + ch)));
        // The two instances get byte-identical input, which is why the comparison below can demand
        // exact equality rather than a tolerance.
        withEmpties.makeCopyOf (without);
        processor.processBlock (withEmpties, midi);
        twin.processBlock (without, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (withEmpties.getSample (ch, i), without.getSample (ch, i)) << "block " << block << " channel " << ch << " sample " << i;
    }
}

TEST_F (Processor, BypassGivesTheInputDelayedBy64)
{
    processor.prepareToPlay (48000.0, 128);
    std::vector<float> input;
    // With 20 blocks of 128 the run is 2560 samples long. Because of the 64-sample delay,
    // output[64] should equal input[0], which is 0.1.
    const auto output = runRamp<float> (20, 128, true, input);
    // From the first block after prepare the bypass snaps, so every sample from 64 on
    // is the input 64 samples earlier.
    for (size_t i = 64; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - 64]) << i;
}

TEST_F (Processor, InvalidRateGivesTheInputDelayedBy64InDoublePrecision)
{
    // The test's name treats 8000 Hz as an invalid rate; with it, the unbypassed double path is
    // expected to act as a plain 64-sample delay. A block size of 100 makes that delay straddle
    // block boundaries.
    processor.prepareToPlay (8000.0, 100);
    std::vector<double> input;
    const auto output = runRamp<double> (10, 100, false, input);
    for (size_t i = 64; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - 64]) << i;
}

TEST_F (Processor, MonoLayoutWritesOnlyTheMainChannel)
{
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::mono(), Set::mono(), Set::mono())));
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);  // main channel, then the key
    juce::MidiBuffer midi;
    // Four blocks give 256 samples of constant input, well past the 64-sample latency, so the last
    // sample checked comes from the held input and not from the delay's initial contents.
    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, 0.5f);
            buffer.setSample (1, i, 0.25f);
        }
        processor.processBlock (buffer, midi);
    }

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.25f) << "the key channel was written at " << i;
    EXPECT_NEAR (buffer.getSample (0, 63), 0.5f, 1e-4f);
}

TEST_F (Processor, NonFiniteInputNeverReachesTheOutput)
{
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;
    // 3.0e38f is finite but close to the float limit, so any gain or sum applied to it can
    // overflow to infinity.
    const float specials[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3.0e38f };
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, specials[(i + ch + b) % 4]);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << b << ":" << ch << ":" << i;
    }
}

} // namespace
