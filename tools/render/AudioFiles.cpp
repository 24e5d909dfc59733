#include "tools/render/AudioFiles.h"

#include "dsp/BlockEngine.h"
#include "tools/render/SampleConversion.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlo::render
{

namespace
{

constexpr int kReadBuffer = 1 << 16;
constexpr int kFlacDefaultQuality = 5; // libFLAC's own default level

// The input file through a descriptor opened once: what is checked is what is read.
class DescriptorInputStream final : public juce::InputStream
{
public:
    DescriptorInputStream (int descriptor, juce::int64 length) : fd (descriptor), size (length) {}
    ~DescriptorInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return pos >= size; }
    juce::int64 getPosition() override { return pos; }

    bool setPosition (juce::int64 newPosition) override
    {
        pos = juce::jlimit<juce::int64> (0, size, newPosition);
        return true;
    }

    int read (void* dest, int bytes) override
    {
        if (bytes <= 0)
            return 0;
        for (;;)
        {
            const ssize_t n = ::pread (fd, dest, static_cast<size_t> (bytes), static_cast<off_t> (pos));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            pos += n;
            return static_cast<int> (n);
        }
    }

private:
    int fd;
    juce::int64 size;
    juce::int64 pos = 0;
};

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
        scratch.resize (static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (n));
        int* channelPointers[2] { scratch.data(), scratch.data() + (numChannels > 1 ? n : 0) };

        if (! reader->read (channelPointers, numChannels, position, n, false))
            return false;

        for (int c = 0; c < numChannels; ++c)
            fromReaderSamples (channelPointers[c], dest[c], n, reader->usesFloatingPointData);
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

std::unique_ptr<SampleSource> openAudioFile (const std::string& path, std::string& error)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = std::strerror (errno);
        return nullptr;
    }

    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        error = S_ISDIR (st.st_mode) ? "is a folder, not a file" : "not a regular file";
        ::close (fd);
        return nullptr;
    }

    auto stream = std::make_unique<juce::BufferedInputStream> (new DescriptorInputStream (fd, static_cast<juce::int64> (st.st_size)),
                                                                kReadBuffer, true);

    // Only the three formats this tool writes: JUCE's own list may grow with its options.
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        error = "not a WAV, AIFF or FLAC file that can be read";
        return nullptr;
    }

    const auto format = formatOfReader (*reader);
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "has " + std::to_string (reader->numChannels) + " channels; only mono and stereo files can be rendered";
        return nullptr;
    }
    if (! BlockEngine::isValidRate (reader->sampleRate))
    {
        error = "sample rate " + juce::String (reader->sampleRate, 0).toStdString() + " Hz is outside the 11025 to 384000 Hz the engine runs at";
        return nullptr;
    }
    if (reader->lengthInSamples < 0 || format == FileFormat::unknown)
    {
        error = "not a WAV, AIFF or FLAC file that can be read";
        return nullptr;
    }

    return std::make_unique<FileSource> (std::move (reader), format);
}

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

    std::unique_ptr<AudioFileWriter> w (new AudioFileWriter());
    w->file = TempFile::create (target, error);
    if (w->file == nullptr)
    {
        error = "cannot write beside " + target + ": " + error;
        return nullptr;
    }

    auto stream = std::make_unique<TempFileStream> (*w->file);
    const int quality = format == FileFormat::flac ? kFlacDefaultQuality : 0;
    w->writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels),
                                               bitsOf (sampleFormat), {}, quality));
    if (w->writer == nullptr)
    {
        error = std::string (formatName (format)) + " cannot be written with " + sampleFormatName (sampleFormat) + " samples at "
                + juce::String (sampleRate, 0).toStdString() + " Hz";
        return nullptr;
    }
    stream.release(); // the writer owns it now

    w->sampleFormat = sampleFormat;
    w->numChannels = channels;
    return w;
}

bool AudioFileWriter::write (const double* const* planar, int n)
{
    if (n <= 0)
        return true;

    scratch.resize (static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (n));
    const int* channelPointers[3] { scratch.data(), numChannels > 1 ? scratch.data() + n : nullptr, nullptr };
    for (int c = 0; c < numChannels; ++c)
        limited += toWriterSamples (planar[c], scratch.data() + static_cast<std::size_t> (c) * static_cast<std::size_t> (n), n, sampleFormat);

    return writer->write (channelPointers, n) && ! file->failed();
}

bool AudioFileWriter::commit (std::string& error)
{
    writer.reset(); // completes the header
    return file->commit (error);
}

} // namespace orlo::render
