/*
 * Loads this build's VST3 or LV2 plug-in through JUCE's hosting formats, as a host would. Both
 * loaders end in instantiate, which stores the format object in the HostedPlugin before creating
 * the instance, so the format outlives it. instantiate then looks up descriptions for an
 * identifier and creates an instance from the first one. A failure comes back as a HostedPlugin
 * with no instance and a message in error.
 */
#include "tests/support/PluginHost.h"

namespace orlo::testing
{
namespace
{
HostedPlugin instantiate (std::unique_ptr<juce::AudioPluginFormat> format, const juce::String& identifier, double sampleRate, int blockSize)
{
    HostedPlugin hosted;
    hosted.format = std::move (format);

    juce::OwnedArray<juce::PluginDescription> found;
    // The identifier is a bundle path for VST3 and a URI for LV2.
    hosted.format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        hosted.error = "no plug-in found in " + identifier;
        return hosted;
    }

    // Only the first description found is used; on failure the instance stays null and the format
    // fills hosted.error.
    hosted.instance = hosted.format->createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, hosted.error);
    return hosted;
}
} // namespace

const char* formatName (PluginFormat format) noexcept
{
    // Any value other than VST3 gives "LV2".
    return format == PluginFormat::VST3 ? "VST3" : "LV2";
}

juce::File lv2BundleDirectory()
{
    return juce::File (juce::String::fromUTF8 (KORVANE_LV2_BINARY)).getParentDirectory();
}

juce::File vst3BundleDirectory()
{
    // The binary sits in <bundle>/Contents/<arch>-linux.
    return juce::File (juce::String::fromUTF8 (KORVANE_VST3_BINARY)).getParentDirectory().getParentDirectory().getParentDirectory();
}

HostedPlugin loadVst3Bundle (const juce::File& bundle, double sampleRate, int blockSize)
{
    return instantiate (std::make_unique<juce::VST3PluginFormat>(), bundle.getFullPathName(), sampleRate, blockSize);
}

HostedPlugin loadBuiltPlugin (PluginFormat format, double sampleRate, int blockSize)
{
    if (format == PluginFormat::VST3)
        return loadVst3Bundle (vst3BundleDirectory(), sampleRate, blockSize);

    auto lv2 = std::make_unique<juce::LV2PluginFormat>();
    // LV2 finds bundles by the folder that holds them, then plug-ins by URI.
    lv2->searchPathsForPlugins (juce::FileSearchPath (lv2BundleDirectory().getParentDirectory().getFullPathName()), true, false);
    return instantiate (std::move (lv2), KORVANE_LV2_URI, sampleRate, blockSize);
}

} // namespace orlo::testing
