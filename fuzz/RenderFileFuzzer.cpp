// Feeds arbitrary bytes to the renderer's file reading: the header walk and length check,
// JUCE's WAV, AIFF and FLAC readers behind it, and the frames read back. Beyond the
// sanitizers' own checks it holds the reading to its contract:
//  - an opened file has one or two channels, and a WAV or AIFF file never more frames
//    than its bytes can hold;
//  - a file opened without salvage opens with it to the same length and no warning;
//  - a file refused without salvage is refused with it only for another reason than
//    its length;
//  - every frame it says it has reads back.

#include "tools/render/AudioInput.h"
#include "tools/render/InputFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

using namespace orlo::render;

// Reading goes this far at most: enough to pass through every kind of block, short
// enough to keep the fuzzer fast on inputs that declare a great deal of silence.
constexpr std::int64_t kMaxFramesRead = 1 << 18;
constexpr int kChunk = 4096;

[[noreturn]] void fail (const char* what, std::size_t size)
{
    std::fprintf (stderr, "\nRenderFileFuzzer: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const ByteReader bytes = memoryBytes (data, size);
    OpenedInput strict = openAudioBytes (bytes, false);
    OpenedInput lenient = openAudioBytes (bytes, true);

    if (strict.source != nullptr)
    {
        if (lenient.source == nullptr || lenient.source->frames() != strict.source->frames() || ! strict.warning.empty()
            || ! lenient.warning.empty())
            fail ("salvage changed a file that needs none", size);
    }
    else if (lenient.source == nullptr && lenient.error != strict.error)
    {
        fail ("salvage refused a file for another reason", size);
    }

    SampleSource* source = lenient.source.get();
    if (source == nullptr)
        return 0;

    const int channels = source->channels();
    const std::int64_t frames = source->frames();
    if (channels < 1 || channels > 2 || frames < 0)
        fail ("opened a file of an impossible shape", size);
    if (source->format() != FileFormat::flac
        && static_cast<std::uint64_t> (frames) * static_cast<std::uint64_t> (channels) * static_cast<std::uint64_t> (source->bits() / 8)
               > size)
        fail ("more frames than the bytes hold", size);

    std::vector<double> left (kChunk), right (kChunk);
    double* planar[2] { left.data(), right.data() };
    for (std::int64_t done = 0; done < std::min (frames, kMaxFramesRead); done += kChunk)
        if (! source->read (planar, static_cast<int> (std::min<std::int64_t> (kChunk, frames - done))))
            fail ("a frame it declared did not read", size);
    return 0;
}
