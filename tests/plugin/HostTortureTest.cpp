// The built bundles under the kind of treatment a busy host gives them: block sizes
// from 1 to 4096 and random ones, the rate changing between preparations, automation
// from a second thread and state restores from the message thread while audio runs,
// the host's bypass switching, and (VST3) the sidechain and the main layout changing.
// Random with a fixed seed, so a failure reproduces.

#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using orlo::testing::PluginFormat;
using Set = juce::AudioChannelSet;

constexpr int kMaxBlock = 4096;
constexpr double kRates[] { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int kFixedBlockSizes[] { 1, 2, 3, 31, 64, 511, 4096 };

struct Layout
{
    const char* name;
    Set main;
    Set sidechain;
};

// An LV2 plug-in's ports are fixed; only VST3 lets the host change the layout.
const Layout kVst3Layouts[] {
    { "stereo", Set::stereo(), Set::disabled() },
    { "stereo with stereo sidechain", Set::stereo(), Set::stereo() },
    { "stereo with mono sidechain", Set::stereo(), Set::mono() },
    { "mono with mono sidechain", Set::mono(), Set::mono() },
    { "mono", Set::mono(), Set::disabled() },
};

std::vector<juce::AudioProcessorParameter*> registryParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> params;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            params.push_back (p);
    return params;
}

// A normalised value the host can set and get back unchanged: any float for a
// continuous parameter, a step position for a stepped one.
float exactValueFor (const juce::AudioProcessorParameter& p, juce::Random& random)
{
    const int steps = p.getNumSteps();
    if (p.isDiscrete() && steps >= 2 && steps <= 1024)
        return static_cast<float> (random.nextInt (steps)) / static_cast<float> (steps - 1);
    return random.nextFloat();
}

std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : registryParameters (plugin))
        values.push_back (p->getValue());
    return values;
}

int bufferChannels (juce::AudioPluginInstance& plugin)
{
    return std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
}

void processSilence (juce::AudioPluginInstance& plugin, int samples = 64)
{
    juce::AudioBuffer<float> buffer (bufferChannels (plugin), samples);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

juce::MemoryBlock savedState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// The span of the longest run of JUCE's base64 alphabet ("<size>.<digits>") in text.
juce::Range<int> longestBase64Run (const juce::String& text)
{
    juce::Range<int> best;
    int start = -1;
    for (int i = 0; i <= text.length(); ++i)
    {
        const juce::juce_wchar c = i < text.length() ? text[i] : 0;
        const bool inAlphabet = juce::CharacterFunctions::isLetterOrDigit (c) || c == '.' || c == '+';
        if (inAlphabet && start < 0)
            start = i;
        if (! inAlphabet && start >= 0)
        {
            if (i - start > best.getLength())
                best = { start, i };
            start = -1;
        }
    }
    return best;
}

// The plug-in's own document travels inside the host's state: JUCE base64 in an XML
// element for VST3, in a Turtle literal for LV2. Damaged documents have to go in there,
// or the host's wrapper refuses them before the plug-in sees anything.
//
// JUCE's VST3 wrapper appends data of its own to the component state:
//   [document][u64 n][n bytes][u64 n]["JUCEPrivateData"]
// and trusts those lengths when reading it back (a damaged one crashes it inside the
// wrapper, before the plug-in is reached), so only the document in front is damaged.
constexpr const char* kJuceTrailerMagic = "JUCEPrivateData";

size_t juceTrailerSize (const juce::MemoryBlock& component)
{
    const auto magicSize = std::strlen (kJuceTrailerMagic);
    const auto size = component.getSize();
    if (size < magicSize + 16
        || std::memcmp (static_cast<const char*> (component.getData()) + size - magicSize, kJuceTrailerMagic, magicSize) != 0)
        return 0;
    std::uint64_t privateSize = 0;
    std::memcpy (&privateSize, static_cast<const char*> (component.getData()) + size - magicSize - 8, 8);
    const auto trailer = static_cast<size_t> (privateSize) + 16 + magicSize;
    return trailer <= size ? trailer : 0;
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText().trim());
    return component;
}

juce::MemoryBlock pluginDocument (PluginFormat format, const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock document;
    if (format == PluginFormat::VST3)
    {
        const auto component = vst3ComponentState (hostState);
        document.append (component.getData(), component.getSize() - juceTrailerSize (component));
        return document;
    }

    const auto text = hostState.toString();
    const auto payload = longestBase64Run (text);
    document.fromBase64Encoding (text.substring (payload.getStart(), payload.getEnd()));
    return document;
}

juce::MemoryBlock withPluginDocument (PluginFormat format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& document)
{
    juce::MemoryBlock result;
    if (format == PluginFormat::VST3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return hostState;
        const auto original = vst3ComponentState (hostState);
        const auto trailer = juceTrailerSize (original);
        juce::MemoryBlock replaced (document);
        replaced.append (static_cast<const char*> (original.getData()) + original.getSize() - trailer, trailer);
        component->deleteAllTextElements();
        component->addTextElement (replaced.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    const auto text = hostState.toString();
    const auto payload = longestBase64Run (text);
    const auto replaced = text.replaceSection (payload.getStart(), payload.getLength(), document.toBase64Encoding());
    result.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
    return result;
}

// Plug-in documents a host might hand back: garbage, cut-off and damaged copies of
// real ones, and well-formed ones full of values out of range.
juce::MemoryBlock invalidDocument (const juce::MemoryBlock& valid, juce::Random& random)
{
    juce::MemoryBlock bad;
    switch (random.nextInt (4))
    {
        case 0:
            bad.setSize (static_cast<size_t> (1 + random.nextInt (2048)));
            random.fillBitsRandomly (bad.getData(), bad.getSize());
            break;
        case 1: bad.append (valid.getData(), valid.getSize() / 2); break;
        case 2:
        {
            bad = valid;
            for (int i = 0; i < 8 && bad.getSize() > 0; ++i)
                static_cast<char*> (bad.getData())[random.nextInt (static_cast<int> (bad.getSize()))] = static_cast<char> (random.nextInt (256));
            break;
        }
        default:
        {
            auto text = valid.toString();
            text = text.replace ("0.", "-7.").replace ("1,", "1e308,");
            bad.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            break;
        }
    }
    return bad;
}

struct AudioFindings
{
    std::atomic<long> blocks { 0 };
    std::atomic<long> badSamples { 0 };
    std::atomic<long> wrongLatency { 0 };
};

// The audio thread: blocks of every awkward size, the host's bypass switching now and
// then, every output sample checked.
void processUntilStopped (juce::AudioPluginInstance& plugin, const std::atomic<bool>& stop, juce::int64 seed, AudioFindings& findings)
{
    juce::Random random (seed);
    const int channels = bufferChannels (plugin);
    const int outputs = plugin.getMainBusNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, kMaxBlock);
    juce::MidiBuffer midi;
    auto* bypass = plugin.getBypassParameter();
    double phase = 0.0;

    for (int block = 0; ! stop.load() || block < static_cast<int> (std::size (kFixedBlockSizes)) + 2; ++block)
    {
        const int n = block < static_cast<int> (std::size (kFixedBlockSizes)) ? kFixedBlockSizes[block] : 1 + random.nextInt (kMaxBlock);
        buffer.setSize (channels, n, false, false, true);

        // Loud programme with a sidechain of its own on the extra channels.
        for (int i = 0; i < n; ++i, phase += 0.031)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, static_cast<float> (1.5 * std::sin (phase * (1.0 + 0.3 * ch))));

        if (bypass != nullptr && random.nextInt (8) == 0)
            bypass->setValue (bypass->getValue() < 0.5f ? 1.0f : 0.0f);

        plugin.processBlock (buffer, midi);
        findings.blocks.fetch_add (1);

        for (int ch = 0; ch < outputs; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float s = buffer.getSample (ch, i);
                if (! std::isfinite (s) || std::abs (s) > 1.0e6f)
                    findings.badSamples.fetch_add (1);
            }

        if (plugin.getLatencySamples() != 64)
            findings.wrongLatency.fetch_add (1);
    }

    if (bypass != nullptr)
        bypass->setValue (0.0f);
}

// Host automation from a thread of its own.
void automateUntilStopped (juce::AudioPluginInstance& plugin, const std::atomic<bool>& stop, juce::int64 seed)
{
    juce::Random random (seed);
    const auto params = registryParameters (plugin);
    while (! stop.load())
    {
        auto* p = params[static_cast<size_t> (random.nextInt (static_cast<int> (params.size())))];
        p->setValue (exactValueFor (*p, random));
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
}

class HostTorture : public ::testing::TestWithParam<PluginFormat>
{
};

TEST_P (HostTorture, SurvivesAndKeepsItsValues)
{
    const auto format = GetParam();
    auto hosted = orlo::testing::loadBuiltPlugin (format, 48000.0, kMaxBlock);
    ASSERT_TRUE (hosted) << hosted.error;
    auto& plugin = *hosted.instance;

    juce::Random random (0x6b6f72);
    std::vector<juce::MemoryBlock> validStates { savedState (plugin) };
    // The damaged documents below only reach the plug-in if this finds its document.
    ASSERT_TRUE (pluginDocument (format, validStates[0]).toString().trimStart().startsWith ("{"));
    constexpr int kRounds = 10;

    for (int round = 0; round < kRounds; ++round)
    {
        const double rate = kRates[round % std::size (kRates)];
        // The second pass pairs each rate with another layout.
        const auto& layoutCase = kVst3Layouts[(round + round / std::size (kRates)) % std::size (kVst3Layouts)];
        SCOPED_TRACE ("round " + std::to_string (round) + " at " + std::to_string (static_cast<int> (rate)) + " Hz"
                      + (format == PluginFormat::VST3 ? std::string (", ") + layoutCase.name : std::string()));

        if (format == PluginFormat::VST3)
        {
            // A host changes the layout only while the plug-in is released.
            plugin.releaseResources();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses = { layoutCase.main, layoutCase.sidechain };
            layout.outputBuses = { layoutCase.main };
            ASSERT_TRUE (plugin.setBusesLayout (layout));
        }
        plugin.prepareToPlay (rate, kMaxBlock);

        std::atomic<bool> stop { false };
        AudioFindings findings;
        std::thread audio ([&] { processUntilStopped (plugin, stop, 1000 + round, findings); });
        std::thread automation ([&] { automateUntilStopped (plugin, stop, 2000 + round); });

        // The message thread meanwhile saves and restores, valid states and broken ones.
        const auto until = juce::Time::getMillisecondCounter() + 250;
        while (juce::Time::getMillisecondCounter() < until)
        {
            if (format == PluginFormat::VST3 && random.nextInt (6) == 0)
            {
                // Bytes that are not even the host's own wrapper. (JUCE's LV2 host hands
                // such text to lilv's Turtle reader, which can crash on it: a host fault.)
                juce::MemoryBlock garbage (static_cast<size_t> (1 + random.nextInt (2048)));
                random.fillBitsRandomly (garbage.getData(), garbage.getSize());
                plugin.setStateInformation (garbage.getData(), static_cast<int> (garbage.getSize()));
            }
            else if (random.nextBool())
            {
                const auto& state = validStates[static_cast<size_t> (random.nextInt (static_cast<int> (validStates.size())))];
                plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            }
            else
            {
                const auto& host = validStates.back();
                const auto bad = withPluginDocument (format, host, invalidDocument (pluginDocument (format, host), random));
                plugin.setStateInformation (bad.getData(), static_cast<int> (bad.getSize()));
            }
            if (validStates.size() < 16)
                validStates.push_back (savedState (plugin));
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        stop = true;
        automation.join();
        audio.join();

        EXPECT_GT (findings.blocks.load(), 0);
        EXPECT_EQ (findings.badSamples.load(), 0);
        EXPECT_EQ (findings.wrongLatency.load(), 0);
    }

    // JUCE's VST3 host keeps values set off the message thread for the edit controller
    // until its next timer tick or state call, and the controller then passes them on to
    // the processor; a save now hands over what the automation thread left behind, so
    // that it cannot overwrite the values set below.
    savedState (plugin);
    // A restore wins over host values until the next block has taken it up (an LV2 host
    // sends its values only with a block), so the torture's last restore is taken up first:
    // a value set after a restore and before any block cannot be told from one set before it.
    processSilence (plugin);

    // Quiet again: values set now must read back exactly, and survive a save and a
    // restore into a fresh instance.
    std::vector<float> expected;
    for (auto* p : registryParameters (plugin))
    {
        expected.push_back (exactValueFor (*p, random));
        p->setValue (expected.back());
    }
    // LV2 hands parameter changes over in both directions while processing.
    processSilence (plugin);
    processSilence (plugin);
    EXPECT_EQ (hostValues (plugin), expected);
    EXPECT_EQ (plugin.getLatencySamples(), 64);

    const auto state = savedState (plugin);
    auto fresh = orlo::testing::loadBuiltPlugin (format, 48000.0, 512);
    ASSERT_TRUE (fresh) << fresh.error;
    fresh.instance->prepareToPlay (48000.0, 512);
    fresh.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processSilence (*fresh.instance);
    EXPECT_EQ (hostValues (*fresh.instance), expected);
    EXPECT_EQ (savedState (*fresh.instance), state);

    fresh.instance->releaseResources();
    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostTorture, ::testing::Values (PluginFormat::VST3, PluginFormat::LV2),
                          [] (const auto& info) { return std::string (orlo::testing::formatName (info.param)); });

} // namespace
