/*
 * Writes and reads test audio through JUCE's format classes, picking WAV, AIFF or FLAC from the
 * file extension. It also builds planar multi-channel tones with faded ends. A round trip goes
 * writeAudio, which converts the planar doubles to a float buffer for the writer, then readAudio,
 * which decodes into a float buffer and widens it back to doubles, along with the file's rate, bit
 * depth, float flag and format name.
 */
#pragma once

// Test audio written and read with JUCE's own codecs, independent of the renderer's
// file code.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace orlo::testing
{

using Planar = std::vector<std::vector<double>>;

struct Audio
{
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    std::string format; // "WAV file", "AIFF file", "FLAC file"
    Planar samples;

    // The frame count is taken from the first channel, and is zero when there are no channels.
    std::size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

inline std::unique_ptr<juce::AudioFormat> formatFor (const std::string& path)
{
    // The extension is compared in lower case, so ".FLAC" picks FLAC. Any other extension, or none
    // at all, falls back to WAV.
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    if (ext == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (ext == ".aif" || ext == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

// Writes the samples at the given depth (32 for float WAV); the format picks from the name.
inline bool writeAudio (const std::string& path, const Planar& samples, double rate, int bits)
{
    auto format = formatFor (path);
    auto stream = std::make_unique<juce::FileOutputStream> (juce::File (path));
    if (! stream->openedOk())
        return false;
    stream->setPosition (0);
    // Truncating from position 0 means a longer file already at the path leaves no trailing bytes
    // behind the new data.
    stream->truncate();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, static_cast<unsigned int> (samples.size()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // Once a writer exists it owns the stream and will delete it. If creation failed, the early
    // return leaves the stream in the unique_ptr, which deletes it instead.
    stream.release();

    // The length comes from channel 0, so the caller must pass at least one channel, all of the
    // same length.
    const int n = static_cast<int> (samples[0].size());
    juce::AudioBuffer<float> buffer (static_cast<int> (samples.size()), n);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, static_cast<float> (samples[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)]));
    return writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

inline Audio readAudio (const std::string& path)
{
    Audio a;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    // An unreadable file gives an Audio with rate 0, no samples and a frames() of 0.
    if (reader == nullptr)
        return a;

    a.rate = reader->sampleRate;
    a.bits = static_cast<int> (reader->bitsPerSample);
    a.isFloat = reader->usesFloatingPointData;
    a.format = reader->getFormatName().toStdString();
    const int n = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), n);
    reader->read (&buffer, 0, n, 0, true, true);
    // Floats hold every sample of up to 24 bits exactly.
    a.samples.assign (reader->numChannels, std::vector<double> (static_cast<std::size_t> (n)));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            a.samples[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)] = buffer.getSample (c, i);
    return a;
}

// Sines inside the engine's flat band, with raised-cosine edges so that the start and
// the end are inside the band too.
inline Planar bandLimitedTones (int channels, double rate, double seconds, double level = 0.45)
{
    constexpr double pi = 3.14159265358979323846;
    // The frame count is truncated: for example 0.5 s at 44100 Hz gives 22050 frames. The edge is
    // 10 ms, which is 441 samples at that rate.
    const auto frames = static_cast<std::size_t> (seconds * rate);
    const double edge = 0.01 * rate;
    Planar p (static_cast<std::size_t> (channels), std::vector<double> (frames));
    for (std::size_t i = 0; i < frames; ++i)
    {
        // The ramp x climbs from 0 over the first edge samples and falls back to 0 at the last
        // frame; the fade 0.5 - 0.5 cos(pi x) turns that into 0 at both ends and 1 in the middle.
        const double x = std::min ({ 1.0, static_cast<double> (i) / edge, static_cast<double> (frames - 1 - i) / edge });
        const double fade = 0.5 - 0.5 * std::cos (pi * x);
        const double t = static_cast<double> (i) / rate;
        for (int c = 0; c < channels; ++c)
        {
            // Channel 0 gets 97 and 2750 Hz, and every other channel gets 233 and 7100 Hz, with
            // the upper tone shifted by c radians. Since 0.6 + 0.4 = 1, the peak never goes above
            // level.
            const double f1 = c == 0 ? 97.0 : 233.0, f2 = c == 0 ? 2750.0 : 7100.0;
            p[static_cast<std::size_t> (c)][i] = fade * level * (0.6 * std::sin (2 * pi * f1 * t) + 0.4 * std::sin (2 * pi * f2 * t + c));
        }
    }
    return p;
}

} // namespace orlo::testing
