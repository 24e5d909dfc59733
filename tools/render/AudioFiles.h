#pragma once

#include "tools/render/FileFormats.h"
#include "tools/render/TempFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
class AudioFormatWriter;
}

namespace orlo::render
{

// An output file under construction: written to a temporary file beside the target and
// renamed over it by commit(). Destroyed without commit(), it leaves nothing behind.
class AudioFileWriter
{
public:
    ~AudioFileWriter();

    static std::unique_ptr<AudioFileWriter> create (const std::string& target, FileFormat format, double sampleRate,
                                                    int channels, SampleFormat sampleFormat, std::string& error);

    bool write (const double* const* planar, int n);
    bool commit (std::string& error);

    // Samples beyond full scale that an integer format had to limit.
    std::int64_t limitedSamples() const noexcept { return limited; }

private:
    AudioFileWriter() = default;

    std::unique_ptr<TempFile> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    SampleFormat sampleFormat = SampleFormat::int24;
    int numChannels = 2;
    std::vector<int> scratch;
    std::int64_t limited = 0;
};

} // namespace orlo::render
