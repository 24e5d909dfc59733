/*
 * Renders one generated programme through the korvane-render tool and through the built VST3
 * plug-in loaded in a JUCE host, both from the same state document, and requires their samples to
 * agree within 1e-6 once the plug-in's 64 frames of latency are taken off. programme makes the
 * signal, runHosted drives the plug-in block by block in double precision, and expectSameRender
 * writes the files, runs the tool, hosts the plug-in and compares. The test runs stereo at 44.1
 * kHz and mono at 48 kHz, the mono case switching both main buses to mono before processing.
 */
#include "tests/render/FloatWav.h"
#include "tests/render/RunTool.h"
#include "tests/render/TempDir.h"
#include "tests/support/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{

using namespace orlo::testing;

// Every section working, mid/side with unlinked channels, trimmers off centre: written
// out here, handed byte for byte to the tool and to the plug-in.
const char* const kStateDocument = R"({
  "format": "pellorin.korvane.state",
  "schema": 1,
  "params": {
    "inGain_L": 0.75, "inGain_R": 0.68, "compAmount_L": 0.6, "compAmount_R": 0.35,
    "timeConst_L": 2, "timeConst_R": 4, "outGain_L": 0.47, "outGain_R": 0.52,
    "knee": 0.3, "calibration": 0.6, "compMode": 0, "linkControls": 0, "msMode": 1,
    "compWetDry": 0.2, "scStereoLink": 0.7, "scLowCut": 0.4, "scToneShift": 0.6,
    "satWetDry": 0.3, "transformer": 0.7, "tone": 0.4, "tubeStages": 0.5,
    "air": 0.4, "width": 0.7, "monoBass": 0.3,
    "compressorOn": 1, "saturatorOn": 1, "spatializerOn": 1,
    "headroom": 0.4, "balance_L": 0.6, "balance_R": 0.45, "dcThresh_L": 0.55, "dcThresh_R": 0.4
  },
  "meta": { "preset": "Everything On" }
})";

// Frames by which the plug-in's output trails its input; the tool is expected to remove exactly
// this many, so the comparison reads the plug-in's output this far ahead.
constexpr int kLatency = 64;
constexpr int kBlock = 512;

// Drums-like bursts of noise over two tones: levels that move, so the dynamics work.
std::vector<std::vector<float>> programme (int channels, double rate, double seconds)
{
    constexpr double pi = 3.14159265358979323846;
    // A fixed seed, so the programme and therefore every figure of the test are the same on every
    // run.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto frames = static_cast<std::size_t> (seconds * rate);
    std::vector<std::vector<float>> p (static_cast<std::size_t> (channels), std::vector<float> (frames));
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        // An envelope that restarts every 0.25 s and decays with a 40 ms time constant: four
        // bursts a second. The peak of 0.5 + 0.25 + 0.1 = 0.85 stays below full scale, so the file
        // holds it without clipping.
        const double burst = std::exp (-std::fmod (t, 0.25) / 0.04);
        for (std::size_t c = 0; c < p.size(); ++c)
            p[c][i] = static_cast<float> (0.5 * burst * noise (rng) + 0.25 * std::sin (2 * pi * (110.0 + 60.0 * c) * t)
                                          + 0.1 * std::sin (2 * pi * 3300.0 * t));
    }
    return p;
}

// The plug-in's output for the input followed by the latency's worth of silence.
std::vector<std::vector<double>> runHosted (juce::AudioPluginInstance& plugin, const std::vector<std::vector<float>>& in, double rate)
{
    // Precision and preparation are set before the state is restored and before any block is
    // processed.
    plugin.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    plugin.prepareToPlay (rate, kBlock);

    // JUCE's VST3 host keeps a plug-in's state inside its own envelope; the document
    // goes in as the component's state, exactly as a project would restore it.
    juce::XmlElement envelope ("VST3PluginState");
    envelope.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (kStateDocument, std::strlen (kStateDocument)).toBase64Encoding());
    juce::MemoryBlock state;
    // copyXmlToBinary wraps the XML in JUCE's binary form, which is what setStateInformation takes
    // in.
    juce::AudioProcessor::copyXmlToBinary (envelope, state);
    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // The input plus kLatency frames of silence, so the plug-in also puts out its response to the
    // last input frames.
    const int frames = static_cast<int> (in[0].size()) + kLatency;
    const int mainChannels = static_cast<int> (in.size());
    // The buffer holds every channel the plug-in declares; channels beyond the main bus are zeroed
    // by clear() on each block and never filled.
    const int bufferChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    std::vector<std::vector<double>> out (in.size(), std::vector<double> (static_cast<std::size_t> (frames)));
    juce::AudioBuffer<double> buffer (bufferChannels, kBlock);
    juce::MidiBuffer midi;

    for (int start = 0; start < frames; start += kBlock)
    {
        // The last block is shorter: 1.5 s at 44.1 kHz is 66150 + 64 = 66214 frames, 129 full
        // blocks and one of 166.
        const int n = std::min (kBlock, frames - start);
        // With avoidReallocating set, the buffer shrinks for the last block without new memory;
        // clear() then removes what the previous block left in it.
        buffer.setSize (bufferChannels, n, false, false, true);
        buffer.clear();
        for (int c = 0; c < mainChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto at = static_cast<std::size_t> (start + i);
                // Frames past the end of the input are fed as silence.
                buffer.setSample (c, i, at < in[0].size() ? static_cast<double> (in[static_cast<std::size_t> (c)][at]) : 0.0);
            }
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < mainChannels; ++c)
            for (int i = 0; i < n; ++i)
                out[static_cast<std::size_t> (c)][static_cast<std::size_t> (start + i)] = buffer.getSample (c, i);
    }
    plugin.releaseResources();
    return out;
}

void expectSameRender (int channels, double rate)
{
    SCOPED_TRACE (testing::Message() << channels << " channel(s) at " << rate);
    TempDir dir;
    const auto in = programme (channels, rate, 1.5);
    ASSERT_TRUE (writeFloatWav (dir / "in.wav", { rate, in }));
    dir.write ("settings.korvane", kStateDocument);

    // The output is written as 32-bit float, so its own rounding stays far below the 1e-6
    // tolerance.
    const auto r = runTool (KORVANE_RENDER_BINARY, { dir / "in.wav", "-o", dir / "out.wav", "--state", dir / "settings.korvane", "--bits", "32f", "-q" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto rendered = readFloatWav (dir / "out.wav");
    ASSERT_EQ (rendered.channels.size(), in.size());
    // The tool's output has the input's length: its latency is compensated, not appended.
    ASSERT_EQ (rendered.channels[0].size(), in[0].size());

    auto hosted = loadBuiltPlugin (PluginFormat::VST3, rate, kBlock);
    ASSERT_TRUE (hosted) << hosted.error;
    ASSERT_TRUE (hosted.instance->supportsDoublePrecisionProcessing());
    if (channels == 1)
    {
        auto layout = hosted.instance->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        ASSERT_TRUE (hosted.instance->setBusesLayout (layout));
        ASSERT_EQ (hosted.instance->getMainBusNumInputChannels(), 1);
    }
    const auto plugin = runHosted (*hosted.instance, in, rate);

    // The tool compensates the latency the host would: its sample i is the plug-in's i + 64.
    double worst = 0.0, changed = 0.0;
    for (std::size_t c = 0; c < in.size(); ++c)
        for (std::size_t i = 0; i < in[0].size(); ++i)
        {
            const double p = plugin[c][i + kLatency];
            worst = std::max (worst, std::abs (static_cast<double> (rendered.channels[c][i]) - p));
            changed = std::max (changed, std::abs (p - static_cast<double> (in[c][i])));
        }
    // Both bounds are needed: the tool must match the plug-in, and the render must differ from the
    // input by more than 0.05 somewhere.
    EXPECT_LT (worst, 1e-6);
    EXPECT_GT (changed, 0.05); // the settings are at work, not a pass-through
}

TEST (RenderMatchesPlugin, SameStateSameSamplesAsTheHostedVst3)
{
    expectSameRender (2, 44100.0);
    expectSameRender (1, 48000.0);
}

} // namespace
