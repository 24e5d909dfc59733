#pragma once

#include "tools/render/InputFile.h"

#include <cstdint>

namespace orlo::render
{

// Decodes a FLAC stream to its end and counts the frames of every block that decodes
// whole: how much audio the file really holds, whatever its header declares. A block
// cut short or damaged ends the count.
std::int64_t countFlacFrames (const ByteReader& bytes);

} // namespace orlo::render
