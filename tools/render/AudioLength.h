#pragma once

#include "tools/render/FileFormats.h"
#include "tools/render/InputFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlo::render
{

// What a WAV, AIFF or FLAC header says about the audio it holds, read the way JUCE's
// readers read it, so that the two agree on where the frames are.
struct HeaderFacts
{
    FileFormat format = FileFormat::unknown; // unknown: no header of the three understood
    int channels = 0;                        // as declared, the field's full width
    std::int64_t bytesPerFrame = 0;          // WAV and AIFF; 0 for FLAC
    std::int64_t dataStart = 0;              // WAV and AIFF: the first frame's byte
    std::int64_t declaredFrames = 0;
    bool lengthUnknown = false; // the header leaves the length open, as streaming writers do
    bool tooManyChunks = false; // more than kMaxChunks before the audio: not measured

    // Four bytes to show in place of the file's own at `offset` (see headerView).
    struct Patch
    {
        std::int64_t offset;
        char bytes[4];
    };
    std::vector<Patch> patches; // by offset
};

constexpr int kMaxChunks = 10000;

HeaderFacts readHeaderFacts (const ByteReader& bytes);

// The file as the format readers should see it: every chunk but the few that say where
// the audio is and what it is becomes an unknown one, and an open WAV data length
// becomes what the file holds. The readers then parse no metadata (whose declared sizes
// they trust, to the point of allocating gigabytes or looping for minutes over a small
// file) and find the audio where the length check did. The audio itself is never
// changed: every patch lies in a chunk header.
ByteReader headerView (const ByteReader& bytes, const HeaderFacts& facts);

// How many whole frames of a WAV or AIFF file lie between its first frame and the end
// of the file, at most the declared number unless that is unknown.
std::int64_t framesInFile (const HeaderFacts& facts, std::int64_t fileSize) noexcept;

struct LengthDecision
{
    bool ok = false;
    std::int64_t frames = 0; // what to render
    std::string error;       // when refused
    std::string warning;     // a shortened file rendered anyway
    std::string note;        // a length read from the file itself
};

// Given what the header declares and how many frames are really there: all of them
// when the two agree or the header leaves the length open; a refusal naming both
// lengths when the data ends early, unless salvage asks for what is there.
LengthDecision decideLength (std::int64_t declared, bool unknown, std::int64_t present, double sampleRate, bool salvage);

// "0.50 s (24000 frames)"
std::string lengthText (std::int64_t frames, double sampleRate);

} // namespace orlo::render
