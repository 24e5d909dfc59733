#pragma once

#include "tools/render/InputFile.h"
#include "tools/render/SampleSource.h"

#include <memory>
#include <string>

namespace orlo::render
{

struct OpenedInput
{
    std::unique_ptr<SampleSource> source; // nullptr when refused
    std::string error;                    // why it was refused
    std::string warning;                  // rendered anyway, but not as the header says
    std::string note;                     // worth knowing, nothing wrong
};

// A WAV, AIFF or FLAC file of one or two channels at a rate the engine runs at, read as
// exact doubles for as many frames as it really holds. A file whose audio ends before
// its header says is refused, or with salvage read as far as it goes.
OpenedInput openAudioFile (const std::string& path, bool salvage);

// The same from bytes of any origin.
OpenedInput openAudioBytes (const ByteReader& bytes, bool salvage);

} // namespace orlo::render
