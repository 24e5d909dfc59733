#include "tests/support/PluginHost.h"

namespace orlo::testing
{

const char* formatName (PluginFormat format) noexcept
{
    return format == PluginFormat::VST3 ? "VST3" : "LV2";
}

juce::File lv2BundleDirectory()
{
    return juce::File (juce::String::fromUTF8 (KORVANE_LV2_BINARY)).getParentDirectory();
}

HostedPlugin loadBuiltPlugin (PluginFormat format, double sampleRate, int blockSize)
{
    HostedPlugin hosted;
    juce::String identifier;

    if (format == PluginFormat::VST3)
    {
        hosted.format = std::make_unique<juce::VST3PluginFormat>();
        // The binary sits in <bundle>/Contents/<arch>-linux.
        identifier = juce::File (juce::String::fromUTF8 (KORVANE_VST3_BINARY)).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }
    else
    {
        hosted.format = std::make_unique<juce::LV2PluginFormat>();
        // LV2 finds bundles by the folder that holds them, then plug-ins by URI.
        const auto bundleParent = lv2BundleDirectory().getParentDirectory();
        hosted.format->searchPathsForPlugins (juce::FileSearchPath (bundleParent.getFullPathName()), true, false);
        identifier = KORVANE_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    hosted.format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        hosted.error = "no plug-in found in " + identifier;
        return hosted;
    }

    hosted.instance = hosted.format->createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, hosted.error);
    return hosted;
}

} // namespace orlo::testing
