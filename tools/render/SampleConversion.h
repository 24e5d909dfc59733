#pragma once

#include "tools/render/FileFormats.h"

#include <cstdint>

namespace orlo::render
{

// A file's samples as the format readers hand them over (integers left-aligned in 32
// bits, or the bits of 32-bit floats) to doubles, exactly.
void fromReaderSamples (const int* src, double* dst, int n, bool floatData) noexcept;

// Doubles to what the format writers take for the given sample format: integers are
// rounded to the nearest step of their depth and limited to full scale, then
// left-aligned; floats are rounded to float and passed as their bits. Returns how
// many samples had to be limited.
std::int64_t toWriterSamples (const double* src, int* dst, int n, SampleFormat format) noexcept;

} // namespace orlo::render
