/*
 * Writes planar double samples into a WAV, AIFF or FLAC file through a JUCE format writer that
 * streams into a temporary file beside the target. create makes the temporary file, wraps it in an
 * output stream and hands that stream to the writer. write converts each block to integer samples
 * and counts those it had to limit. commit destroys the writer so that it completes its header,
 * then lets the temporary file take the target's place; the destructor keeps the same order,
 * writer before file.
 */
#include "tools/render/AudioFiles.h"

#include "tools/render/SampleConversion.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orlo::render
{

namespace
{

constexpr int kFlacDefaultQuality = 5; // libFLAC's own default level

// Forwards the writer's seeks and writes to a TempFile it does not own; flush has nothing to do
// because every write goes straight to the file.
class TempFileStream final : public juce::OutputStream
{
public:
    explicit TempFileStream (TempFile& f) : file (f) {}

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override { return file.seek (newPosition); }
    juce::int64 getPosition() override { return file.position(); }
    bool write (const void* data, size_t bytes) override { return file.write (data, bytes); }

private:
    TempFile& file;
};

std::unique_ptr<juce::AudioFormat> makeFormat (FileFormat f)
{
    switch (f)
    {
        case FileFormat::wav: return std::make_unique<juce::WavAudioFormat>();
        case FileFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case FileFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
        case FileFormat::unknown: break;
    }
    return nullptr;
}

} // namespace

AudioFileWriter::~AudioFileWriter()
{
    // The writer finishes its header into the temporary file, which then goes.
    writer.reset();
    file.reset();
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create (const std::string& target, FileFormat format, double sampleRate,
                                                          int channels, SampleFormat sampleFormat, std::string& error)
{
    auto audioFormat = makeFormat (format);
    if (audioFormat == nullptr)
    {
        error = "no known output format";
        return nullptr;
    }

    // The constructor is private, so create is the only way to get a writer, and it returns one
    // only with both file and writer in place.
    std::unique_ptr<AudioFileWriter> w (new AudioFileWriter());
    w->file = TempFile::create (target, error);
    if (w->file == nullptr)
    {
        error = "cannot write beside " + target + ": " + error;
        return nullptr;
    }

    auto stream = std::make_unique<TempFileStream> (*w->file);
    // Only FLAC takes a quality level; the other formats get 0.
    const int quality = format == FileFormat::flac ? kFlacDefaultQuality : 0;
    w->writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels),
                                               bitsOf (sampleFormat), {}, quality));
    if (w->writer == nullptr)
    {
        error = std::string (formatName (format)) + " cannot be written with " + sampleFormatName (sampleFormat) + " samples at "
                + juce::String (sampleRate, 0).toStdString() + " Hz";
        return nullptr;
    }
    // If createWriterFor fails, the stream is still held here and is deleted on return; only after
    // success does the writer take it over.
    stream.release(); // the writer owns it now

    w->sampleFormat = sampleFormat;
    w->numChannels = channels;
    return w;
}

bool AudioFileWriter::write (const double* const* planar, int n)
{
    if (n <= 0)
        return true;

    // All channels share one buffer: channel c starts at c × n, so for stereo with n = 4 the right
    // channel starts at scratch + 4.
    scratch.resize (static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (n));
    // A mono file gets nullptr as its second entry; the third entry is always nullptr.
    const int* channelPointers[3] { scratch.data(), numChannels > 1 ? scratch.data() + n : nullptr, nullptr };
    for (int c = 0; c < numChannels; ++c)
        limited += toWriterSamples (planar[c], scratch.data() + static_cast<std::size_t> (c) * static_cast<std::size_t> (n), n, sampleFormat);

    // A block counts as written only if the writer accepted it and the temporary file has recorded
    // no failure.
    return writer->write (channelPointers, n) && ! file->failed();
}

bool AudioFileWriter::commit (std::string& error)
{
    // Until the writer is gone its header is incomplete, so this order cannot be swapped.
    writer.reset(); // completes the header
    return file->commit (error);
}

} // namespace orlo::render
