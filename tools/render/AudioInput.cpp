/*
 * Opens WAV, AIFF or FLAC bytes for rendering and serves their frames as doubles. openAudioBytes
 * first runs the header check, then has a JUCE reader parse a patched view of the same bytes
 * through a buffered stream. The result is accepted only when both agree on format and channel
 * count and the bit depth and rate are usable. The frame count comes from decideLength, which
 * weighs the declared length against the frames really present, and is forced onto the reader
 * before FileSource wraps it and reads from a position it advances itself.
 */
#include "tools/render/AudioInput.h"

#include "dsp/BlockEngine.h"
#include "tools/render/AudioLength.h"
#include "tools/render/FlacFrames.h"
#include "tools/render/SampleConversion.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orlo::render
{

namespace
{

constexpr int kReadBuffer = 1 << 16;

class ByteReaderStream final : public juce::InputStream
{
public:
    explicit ByteReaderStream (ByteReader r) : bytes (std::move (r)) {}

    juce::int64 getTotalLength() override { return bytes.size; }
    bool isExhausted() override { return pos >= bytes.size; }
    juce::int64 getPosition() override { return pos; }

    // Seeks outside the data are clamped to 0 through size and still report success.
    bool setPosition (juce::int64 newPosition) override
    {
        pos = juce::jlimit<juce::int64> (0, bytes.size, newPosition);
        return true;
    }

    // The position advances by what readAt actually delivered, so a short read near the end leaves
    // pos just past the last byte returned.
    int read (void* dest, int n) override
    {
        if (n <= 0)
            return 0;
        const auto got = static_cast<juce::int64> (bytes.readAt (pos, dest, static_cast<std::size_t> (n)));
        pos += got;
        return static_cast<int> (got);
    }

private:
    ByteReader bytes;
    juce::int64 pos = 0;
};

// Matched on the start of the reader's format name; any other name maps to unknown, which then
// fails the comparison with the header check.
FileFormat formatOfReader (const juce::AudioFormatReader& r)
{
    const auto name = r.getFormatName();
    if (name.startsWithIgnoreCase ("WAV"))
        return FileFormat::wav;
    if (name.startsWithIgnoreCase ("AIFF"))
        return FileFormat::aiff;
    if (name.startsWithIgnoreCase ("FLAC"))
        return FileFormat::flac;
    return FileFormat::unknown;
}

class FileSource final : public SampleSource
{
public:
    FileSource (std::unique_ptr<juce::AudioFormatReader> r, FileFormat f)
        : reader (std::move (r)), fileFormat (f), numChannels (static_cast<int> (reader->numChannels))
    {
    }

    double sampleRate() const override { return reader->sampleRate; }
    int channels() const override { return numChannels; }
    std::int64_t frames() const override { return reader->lengthInSamples; }
    FileFormat format() const override { return fileFormat; }
    int bits() const override { return static_cast<int> (reader->bitsPerSample); }
    bool isFloat() const override { return reader->usesFloatingPointData; }

    bool read (double* const* dest, int n) override
    {
        // In stereo the right channel lies n ints after the left; in mono both entries point at
        // the start.
        scratch.resize (static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (n));
        int* channelPointers[2] { scratch.data(), scratch.data() + (numChannels > 1 ? n : 0) };

        // Reading starts at this source's own position, and false asks the reader not to fill
        // unused channels with copies.
        if (! reader->read (channelPointers, numChannels, position, n, false))
            return false;

        for (int c = 0; c < numChannels; ++c)
            fromReaderSamples (channelPointers[c], dest[c], n, reader->usesFloatingPointData);
        // Advanced only after a successful read, so a failed call can be retried from the same
        // frame.
        position += n;
        return true;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    FileFormat fileFormat;
    int numChannels;
    std::vector<int> scratch;
    juce::int64 position = 0;
};

OpenedInput refused (std::string why)
{
    OpenedInput r;
    r.error = std::move (why);
    return r;
}

} // namespace

// Each refusal returns an OpenedInput with no source and only its error set.
OpenedInput openAudioBytes (const ByteReader& bytes, bool salvage)
{
    const std::string unreadable = "not a WAV, AIFF or FLAC file that can be read";
    const HeaderFacts facts = readHeaderFacts (bytes);
    // The chunk walk stopped early, so its facts are incomplete and the file is refused before any
    // reader sees it.
    if (facts.tooManyChunks)
        return refused ("more than " + std::to_string (kMaxChunks) + " chunks before the audio; not read");
    // The readers only see what the length check understood, and only one or two channels:
    // JUCE's layouts of more channels than that go wrong on odd channel masks.
    if (facts.format == FileFormat::unknown)
        return refused (unreadable);
    // channels is the header's field as declared, so a file declaring 0 or 6 channels is refused
    // with that number.
    if (facts.channels < 1 || facts.channels > 2)
        return refused ("has " + std::to_string (facts.channels) + " channels; only mono and stereo files can be rendered");

    // Only the three formats this tool writes: JUCE's own list may grow with its options.
    juce::AudioFormatManager formats;
    // true makes WAV the manager's default format; AIFF and FLAC are only added.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    // The reader parses the patched view, not the raw bytes, through a buffer of kReadBuffer
    // (65536) bytes; true lets the buffered stream delete the ByteReaderStream.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::BufferedInputStream> (new ByteReaderStream (headerView (bytes, facts)), kReadBuffer, true)));
    if (reader == nullptr)
        return refused (unreadable);

    // The reader and the length check must agree on what they read, or neither is trusted.
    const auto format = formatOfReader (*reader);
    // A reader that found a different format or channel count than the header check would be
    // reading different frames.
    if (format != facts.format || static_cast<int> (reader->numChannels) != facts.channels)
        return refused (unreadable);
    // JUCE's WAV and AIFF readers convert these depths only; others would come out as noise.
    const auto bits = reader->bitsPerSample;
    // FLAC is exempt from this depth check; WAV and AIFF must be 8, 16, 24 or 32 bits.
    if (format != FileFormat::flac && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refused ("has " + std::to_string (bits) + "-bit samples; only 8, 16, 24 and 32-bit ones can be read");
    if (! BlockEngine::isValidRate (reader->sampleRate))
        return refused ("sample rate " + juce::String (reader->sampleRate, 0).toStdString()
                        + " Hz is outside the 11025 to 384000 Hz the engine runs at");

    // For FLAC the frames present are counted from the stream itself; for WAV and AIFF they follow
    // from the bytes between dataStart and the end of the file.
    const std::int64_t present = format == FileFormat::flac ? countFlacFrames (bytes) : framesInFile (facts, bytes.size);
    // For example, 48000 declared and 24000 present: without salvage the file is refused, with
    // salvage 24000 frames are rendered and a warning is set.
    const auto length = decideLength (facts.declaredFrames, facts.lengthUnknown, present, reader->sampleRate, salvage);
    if (! length.ok)
        return refused (length.error);

    // The readers stop here and never pad: what is rendered is what the file holds.
    reader->lengthInSamples = length.frames;

    OpenedInput r;
    // FileSource takes over the reader and starts reading at frame 0.
    r.source = std::make_unique<FileSource> (std::move (reader), format);
    r.warning = length.warning;
    r.note = length.note;
    return r;
}

OpenedInput openAudioFile (const std::string& path, bool salvage)
{
    std::string error;
    std::shared_ptr<InputFile> file = InputFile::open (path, error);
    // The error filled in by InputFile::open becomes the refusal unchanged.
    if (file == nullptr)
        return refused (error);
    return openAudioBytes (InputFile::reader (std::move (file)), salvage);
}

} // namespace orlo::render
