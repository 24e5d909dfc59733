#pragma once

#include "tools/render/CommandLine.h"

#include <string>

namespace orlo::render
{

enum class FileFormat
{
    unknown,
    wav,
    aiff,
    flac
};

enum class SampleFormat
{
    int8,
    int16,
    int24,
    float32
};

// By the file name's extension, ignoring case.
FileFormat formatFromName (const std::string& path) noexcept;
const char* formatName (FileFormat f) noexcept;
std::string sampleFormatName (SampleFormat s);
int bitsOf (SampleFormat s) noexcept;

struct SampleFormatChoice
{
    bool ok = false;
    SampleFormat format = SampleFormat::int24;
    std::string error;
};

// The sample format an output gets. Asked for explicitly, it must be one the container
// holds. Following the input, it is the input's own, or where the container cannot hold
// that, the nearest deeper integer format it can, else its deepest.
SampleFormatChoice chooseSampleFormat (FileFormat out, BitDepth requested, int inputBits, bool inputFloat);

} // namespace orlo::render
