/*
 * Loads the built VST3 and LV2 bundles through the test host and checks what a host sees: the
 * registry's names and order with the host's bypass kept apart, a latency of 64 at several rates,
 * finite output, exact save and restore round trips, a restore beating values queued before it,
 * and random state bytes being ignored. Each test gets a freshly loaded instance from the fixture,
 * prepares it, drives it with blocks of silence where LV2 needs a block to pass values or latency
 * over, and releases it. One test reads the LV2 bundle's description file without loading
 * anything, and a VST3-only fixture checks the product name, value text and bus layouts.
 */
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <string>

namespace
{
using orlo::testing::PluginFormat;

// The registry as a host must see it, written out here rather than read from the model.
const std::array<const char*, 33> kExpectedNames {
    "Input Gain (Left/Mid)", "Input Gain (Right/Side)", "Compression Amount (Left/Mid)",
    "Compression Amount (Right/Side)", "Time Constant (Left/Mid)", "Time Constant (Right/Side)",
    "Output Gain (Left/Mid)", "Output Gain (Right/Side)", "Knee", "Calibration", "Compressor Mode",
    "Link Controls", "Mid/Side Processing", "Compressor Wet/Dry", "S/C Stereo Link", "S/C Low Cut",
    "S/C Tone Shift", "External Sidechain", "Saturator Wet/Dry", "Transformer", "Tone", "Tube Stages",
    "Air", "Width", "Mono Bass", "Compressor Engage", "Saturator Engage", "Spatializer Engage",
    "Headroom", "Balance (Left/Mid)", "Balance (Right/Side)", "D.C. Threshold (Left/Mid)",
    "D.C. Threshold (Right/Side)"
};

// Runs every test once per format with a freshly loaded instance; a failed load assertion in SetUp
// stops the test before its body runs, so plugin() only dereferences an instance that loaded.
class HostedPlugin : public ::testing::TestWithParam<PluginFormat>
{
protected:
    void SetUp() override
    {
        hosted = orlo::testing::loadBuiltPlugin (GetParam());
        ASSERT_TRUE (hosted) << hosted.error;
    }

    juce::AudioPluginInstance& plugin() { return *hosted.instance; }

    orlo::testing::HostedPlugin hosted;
};

// Parallel to kExpectedNames index by index; used to rebuild the LV2 order and to find each
// parameter in the LV2 description file.
const std::array<const char*, 33> kExpectedIds {
    "inGain_L", "inGain_R", "compAmount_L", "compAmount_R", "timeConst_L", "timeConst_R", "outGain_L",
    "outGain_R", "knee", "calibration", "compMode", "linkControls", "msMode", "compWetDry", "scStereoLink",
    "scLowCut", "scToneShift", "scExternal", "satWetDry", "transformer", "tone", "tubeStages", "air", "width",
    "monoBass", "compressorOn", "saturatorOn", "spatializerOn", "headroom", "balance_L", "balance_R",
    "dcThresh_L", "dcThresh_R"
};

// Names in the order the host lists them, skipping the host's bypass; 1024 is a length limit large
// enough that names are not cut short.
std::vector<std::string> nonBypassNames (juce::AudioPluginInstance& plugin)
{
    std::vector<std::string> names;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            names.push_back (p->getName (1024).toStdString());
    return names;
}

TEST_P (HostedPlugin, ShowsTheRegistryParametersAndTheHostsBypass)
{
    const auto& params = plugin().getParameters();
    // 33 registry parameters plus the one bypass the host adds.
    ASSERT_EQ (params.size(), 34);
    ASSERT_NE (plugin().getBypassParameter(), nullptr);

    std::vector<std::string> expected (kExpectedNames.begin(), kExpectedNames.end());
    if (GetParam() == PluginFormat::VST3)
    {
        // VST3 keeps our order and appends the wrapper's bypass.
        EXPECT_EQ (params[33], plugin().getBypassParameter());
    }
    else
    {
        // LV2 parameters carry no order of their own; JUCE's host sorts them by URI.
        std::vector<size_t> order (33);
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // A permutation of indices sorted by plain byte order, so uppercase sorts before
        // lowercase: compAmount_L, compMode and compWetDry all come before compressorOn, because
        // 'A', 'M' and 'W' are below 'r'.
        std::sort (order.begin(), order.end(), [] (size_t a, size_t b) { return std::string (kExpectedIds[a]) < kExpectedIds[b]; });
        expected.clear();
        for (const auto i : order)
            expected.push_back (kExpectedNames[i]);
    }
    EXPECT_EQ (nonBypassNames (plugin()), expected);
}

TEST_P (HostedPlugin, ReportsLatencyOf64AtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Each rate starts from a released instance, since the loop releases at its end.
        plugin().prepareToPlay (rate, 256);
        // LV2 reports latency through an output port, which is written while processing.
        juce::AudioBuffer<float> buffer (std::max (plugin().getTotalNumInputChannels(), plugin().getTotalNumOutputChannels()), 256);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin().processBlock (buffer, midi);
        EXPECT_EQ (plugin().getLatencySamples(), 64) << rate;
        plugin().releaseResources();
    }
}

TEST_P (HostedPlugin, ProcessesAStereoBlockFinitely)
{
    plugin().prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (std::max (plugin().getTotalNumInputChannels(), plugin().getTotalNumOutputChannels()), 256);
    buffer.clear();
    // Only channel 0 carries signal; the remaining channels, sidechain included, stay silent, and
    // only the main outputs are checked.
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.25f);
    juce::MidiBuffer midi;
    plugin().processBlock (buffer, midi);

    for (int ch = 0; ch < plugin().getMainBusNumOutputChannels(); ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    plugin().releaseResources();
}

// Same order as nonBypassNames; the tests compare these floats with exact equality, so only values
// that survive unchanged may be set.
std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            values.push_back (p->getValue());
    return values;
}

void processOneBlock (juce::AudioPluginInstance& plugin)
{
    // Sized to the larger of the input and output counts so the sidechain inputs get a channel
    // too.
    juce::AudioBuffer<float> buffer (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

// Moves every control as a host does; the plug-in hears of it with the next block.
void queueFlippedValues (juce::AudioPluginInstance& plugin)
{
    // 0 and 1 are exact for every kind of parameter, so the host's values are comparable.
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            p->setValueNotifyingHost (p->getValue() < 0.5f ? 1.0f : 0.0f);
}

// One flip and one block; after the first call every value is 0 or 1, so a second call changes
// every one of them.
void flipEveryParameter (juce::AudioPluginInstance& plugin)
{
    queueFlippedValues (plugin);
    // LV2 hands parameter changes over in both directions while processing.
    processOneBlock (plugin);
}

TEST_P (HostedPlugin, RestoresItsSavedStateExactly)
{
    plugin().prepareToPlay (48000.0, 64);
    flipEveryParameter (plugin());
    const auto savedValues = hostValues (plugin());
    juce::MemoryBlock saved;
    plugin().getStateInformation (saved);

    // The second flip turns each 0 into 1 and each 1 into 0, so the values must now differ from
    // savedValues.
    flipEveryParameter (plugin());
    ASSERT_NE (hostValues (plugin()), savedValues);

    plugin().setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // The restored values reach the host's view of an LV2 plug-in only with a block.
    processOneBlock (plugin());
    EXPECT_EQ (hostValues (plugin()), savedValues);

    // Saving again gives the same bytes: the stored doubles came back bit for bit.
    juce::MemoryBlock again;
    plugin().getStateInformation (again);

    EXPECT_EQ (again, saved);
    plugin().releaseResources();
}

// A host that moves controls and then restores a state before its next block (pluginval's
// state restoration test does so) must end up with the restored values, and values set
// after that block must still apply.
TEST_P (HostedPlugin, RestoreWinsOverValuesTheHostQueuedBeforeIt)
{
    plugin().prepareToPlay (48000.0, 64);
    // A block first so the snapshot and the saved state reflect what the plug-in has taken up.
    processOneBlock (plugin());
    const auto restoredValues = hostValues (plugin());
    juce::MemoryBlock saved;
    plugin().getStateInformation (saved);

    // Flips are queued but no block runs, so they are still pending when the restore arrives.
    queueFlippedValues (plugin());
    plugin().setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    processOneBlock (plugin());

    EXPECT_EQ (hostValues (plugin()), restoredValues);
    juce::MemoryBlock restored;
    plugin().getStateInformation (restored);
    EXPECT_EQ (restored, saved);

    // Index 0 is the first parameter in the format's own order; two blocks let the change travel
    // both ways before it is read back, and a changed value must change the saved bytes.
    auto* later = plugin().getParameters()[0];
    later->setValue (later->getValue() < 0.5f ? 1.0f : 0.0f);
    const float laterValue = later->getValue();
    processOneBlock (plugin());
    processOneBlock (plugin());
    EXPECT_EQ (later->getValue(), laterValue);
    juce::MemoryBlock afterLaterEdit;
    plugin().getStateInformation (afterLaterEdit);
    EXPECT_NE (afterLaterEdit, saved);
    plugin().releaseResources();
}

TEST_P (HostedPlugin, IgnoresAStateOfRandomBytes)
{
    plugin().prepareToPlay (48000.0, 64);
    // Moves one parameter so the state compared is one the host changed, not only what loading
    // left.
    plugin().getParameters()[8]->setValueNotifyingHost (0.9f);
    processOneBlock (plugin());
    juce::MemoryBlock before;
    plugin().getStateInformation (before);

    juce::Random random (42);
    // 4096 bytes from a fixed seed, so a failure reproduces.
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    plugin().setStateInformation (noise.getData(), static_cast<int> (noise.getSize()));

    processOneBlock (plugin());
    juce::MemoryBlock after;
    plugin().getStateInformation (after);
    EXPECT_EQ (after, before);
    plugin().releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedPlugin, ::testing::Values (PluginFormat::VST3, PluginFormat::LV2),
                          [] (const auto& info) { return std::string (orlo::testing::formatName (info.param)); });

// What an LV2 host reads before loading anything.
TEST (Lv2Description, DeclaresParametersInRegistryOrderAndRequiresTheSidechainPorts)
{
    const auto ttl = orlo::testing::lv2BundleDirectory().getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (ttl.isNotEmpty());

    int lastPosition = -1;
    for (const auto* id : kExpectedIds)
    {
        // Matches a parameter subject followed by a newline and a tab before its type; indexOf
        // gives -1 when absent, which fails against lastPosition on the first id, and positions
        // must rise strictly to prove registry order.
        const int position = ttl.indexOf ("plug:" + juce::String (id) + "\n\ta lv2:Parameter");
        ASSERT_GT (position, lastPosition) << id;
        lastPosition = position;
    }

    // Every audio input port, sidechain included, must be connected by the host.
    auto ports = juce::StringArray::fromTokens (ttl, "[]", "");
    int audioInputs = 0;
    for (const auto& port : ports)
    {
        if (! port.contains ("lv2:AudioPort") || ! port.contains ("lv2:InputPort"))
            continue;
        ++audioInputs;
        EXPECT_FALSE (port.contains ("connectionOptional")) << port;
    }
    // Counts only ports that are both audio and input; four are expected.
    EXPECT_EQ (audioInputs, 4);
}

// Exists only so the VST3-only tests below can be instantiated for VST3 alone.
class HostedVst3 : public HostedPlugin
{
};

TEST_P (HostedVst3, HasTheProductName)
{
    EXPECT_EQ (plugin().getName().toStdString(), "Ildra's Korvane");
}

TEST_P (HostedVst3, ShowsValuesInTheControlsUnits)
{
    struct Case
    {
        // Index in the VST3 order, which matches kExpectedNames.
        int index;
        float normalised;
        const char* text;
    };
    const Case cases[] {
        { 0, 0.7f, "0.0 dB" },    // Input Gain at its 0 dB anchor
        { 6, 0.35f, "-6.0 dB" },  // Output Gain
        { 4, 0.4f, "3" },         // Time Constant: index 2 shows lever position 3
        { 10, 1.0f, "Modern" },   // Compressor Mode
        { 11, 0.0f, "Off" },      // Link Controls
        { 15, 0.0f, "Off" },      // S/C Low Cut
        { 23, 1.0f, "199.5%" },   // Width
        { 29, 0.5f, "Null" },     // Balance
        { 31, 0.5f, "CAL" },      // D.C. Threshold
        { 28, 1.0f, "4.0 dB" },   // Headroom
    };

    for (const auto& c : cases)
    {
        auto* p = plugin().getParameters()[c.index];
        // The text is read straight after the set, with no block in between.
        p->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (p->getCurrentValueAsText().toStdString(), c.text) << "index " << c.index;
    }
}

TEST_P (HostedVst3, AcceptsOnlyMatchingStereoOrMonoLayouts)
{
    using Set = juce::AudioChannelSet;
    // Bus order is main input, sidechain key, then output.
    auto layoutOf = [] (Set in, Set out, Set key) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.inputBuses.add (key);
        layout.outputBuses.add (out);
        return layout;
    };

    EXPECT_TRUE (plugin().checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo(), Set::disabled())));
    EXPECT_TRUE (plugin().checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin().checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono(), Set::mono())));
    // A mismatched main input and output is rejected in either direction, and so is 5.1 even when
    // it matches.
    EXPECT_FALSE (plugin().checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono(), Set::disabled())));
    EXPECT_FALSE (plugin().checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo(), Set::disabled())));
    EXPECT_FALSE (plugin().checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1(), Set::disabled())));
}

// Only VST3 lets the host change the layout or read this value text, so this suite runs for that
// format alone.
INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedVst3, ::testing::Values (PluginFormat::VST3),
                          [] (const auto& info) { return std::string (orlo::testing::formatName (info.param)); });

} // namespace
