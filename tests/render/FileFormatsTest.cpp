/*
 * Tests formatFromName, which maps a file name's final extension to a container format without
 * regard to case, and chooseSampleFormat, which picks the sample format to write from the
 * container, the requested bit depth and the input's bit count and float flag. Both are
 * table-driven; a refused choice must explain itself in its error text.
 */
#include "tools/render/FileFormats.h"

#include <gtest/gtest.h>

namespace
{

using namespace orlo::render;

TEST (FileFormats, FromTheNamesExtension)
{
    // Only the last extension of the last path part counts: "x.flac.tmp" and "dir.wav/take" are
    // unknown, while ".wav" with no stem is still WAV.
    const std::pair<const char*, FileFormat> cases[] {
        { "a.wav", FileFormat::wav },     { "B.WAV", FileFormat::wav },       { "c.wave", FileFormat::wav },
        { "d.aif", FileFormat::aiff },    { "e.AIFF", FileFormat::aiff },     { "f.Flac", FileFormat::flac },
        { "g.mp3", FileFormat::unknown }, { "noext", FileFormat::unknown },   { "dir.wav/take", FileFormat::unknown },
        { ".wav", FileFormat::wav },      { "x.flac.tmp", FileFormat::unknown },
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ (formatFromName (name), format) << name;
}

TEST (FileFormats, SampleFormatFollowsTheInputWhereTheContainerCan)
{
    struct Case
    {
        FileFormat out;
        BitDepth requested;
        int inputBits;
        bool inputFloat;
        bool ok;
        SampleFormat expected;
    };

    // Following the input rounds to a depth the container can hold: 20 bits becomes 24 in WAV, 8
    // bits stays 8 in WAV but becomes 16 in FLAC, and float input becomes 24-bit integers in AIFF
    // and FLAC. A requested depth overrides the input, except that float32 is refused for FLAC and
    // AIFF.
    const Case cases[] {
        { FileFormat::wav, BitDepth::followInput, 16, false, true, SampleFormat::int16 },
        { FileFormat::wav, BitDepth::followInput, 24, false, true, SampleFormat::int24 },
        { FileFormat::wav, BitDepth::followInput, 32, true, true, SampleFormat::float32 },
        { FileFormat::wav, BitDepth::followInput, 32, false, true, SampleFormat::float32 }, // no 32-bit integer writer
        { FileFormat::wav, BitDepth::followInput, 8, false, true, SampleFormat::int8 },
        { FileFormat::wav, BitDepth::followInput, 20, false, true, SampleFormat::int24 },
        { FileFormat::aiff, BitDepth::followInput, 32, true, true, SampleFormat::int24 },
        { FileFormat::aiff, BitDepth::followInput, 16, false, true, SampleFormat::int16 },
        { FileFormat::flac, BitDepth::followInput, 8, false, true, SampleFormat::int16 },
        { FileFormat::flac, BitDepth::followInput, 24, false, true, SampleFormat::int24 },
        { FileFormat::flac, BitDepth::followInput, 32, true, true, SampleFormat::int24 },
        { FileFormat::wav, BitDepth::int16, 24, false, true, SampleFormat::int16 },
        { FileFormat::flac, BitDepth::int16, 24, false, true, SampleFormat::int16 },
        { FileFormat::wav, BitDepth::float32, 16, false, true, SampleFormat::float32 },
        { FileFormat::aiff, BitDepth::int24, 32, true, true, SampleFormat::int24 },
        { FileFormat::flac, BitDepth::float32, 24, false, false, SampleFormat::float32 },
        { FileFormat::aiff, BitDepth::float32, 24, false, false, SampleFormat::float32 },
    };

    for (const auto& c : cases)
    {
        const auto choice = chooseSampleFormat (c.out, c.requested, c.inputBits, c.inputFloat);
        // The trace labels failures with the container and input, such as "from 32f" for 32-bit
        // float input.
        SCOPED_TRACE (testing::Message() << formatName (c.out) << " from " << c.inputBits << (c.inputFloat ? "f" : ""));
        EXPECT_EQ (choice.ok, c.ok);
        // On refusal the format is not checked; the error must name the container through
        // formatName and say it cannot hold 32-bit float.
        if (c.ok)
            EXPECT_EQ (choice.format, c.expected);
        else
            EXPECT_NE (choice.error.find (std::string (formatName (c.out)) + " cannot hold 32-bit float"), std::string::npos) << choice.error;
    }
}

} // namespace
