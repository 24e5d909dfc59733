#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orlo::testing
{

enum class PluginFormat { VST3, LV2 };

const char* formatName (PluginFormat format) noexcept;

// A built bundle loaded the way a host loads it. The format object outlives the
// instance it made.
struct HostedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    HostedPlugin() = default;
    HostedPlugin (HostedPlugin&&) = default;
    HostedPlugin& operator= (HostedPlugin&& other) noexcept
    {
        instance.reset();
        format = std::move (other.format);
        instance = std::move (other.instance);
        error = std::move (other.error);
        return *this;
    }
    ~HostedPlugin() { instance.reset(); }

    explicit operator bool() const noexcept { return instance != nullptr; }
};

// The folder of this build's LV2 bundle (manifest, descriptions and binary).
juce::File lv2BundleDirectory();

// This build's VST3 bundle.
juce::File vst3BundleDirectory();

// Any build's VST3 bundle, prepared-ready at sampleRate and blockSize.
HostedPlugin loadVst3Bundle (const juce::File& bundle, double sampleRate, int blockSize);

// Loads this build's bundle of the given format, prepared-ready at sampleRate and blockSize.
HostedPlugin loadBuiltPlugin (PluginFormat format, double sampleRate = 48000.0, int blockSize = 512);

} // namespace orlo::testing
