#include "tests/render/FloatWav.h"

#include "tools/render/AudioLength.h"

#include <gtest/gtest.h>


namespace
{

using namespace orlo::render;
using orlo::testing::putLe;

ByteReader over (const std::string& bytes)
{
    return memoryBytes (bytes.data(), bytes.size());
}

void putBe (std::string& s, std::uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        s += static_cast<char> ((v >> (8 * i)) & 0xffu);
}

void chunk (std::string& s, const char* tag, const std::string& body, std::uint32_t declared)
{
    s += tag;
    putLe (s, declared, 4);
    s += body;
    if (body.size() % 2 != 0)
        s += '\0';
}

// 16-bit PCM: a header declaring `declaredBytes` of data, then `presentBytes` of it, with
// an extra chunk before the data as many writers put there.
std::string wav (int channels, std::uint32_t declaredBytes, std::size_t presentBytes, std::uint32_t riffSize = 0xFFFFFFFFu)
{
    std::string fmt;
    putLe (fmt, 1, 2);
    putLe (fmt, static_cast<std::uint32_t> (channels), 2);
    putLe (fmt, 48000, 4);
    putLe (fmt, 48000u * 2u * static_cast<std::uint32_t> (channels), 4);
    putLe (fmt, 2u * static_cast<std::uint32_t> (channels), 2);
    putLe (fmt, 16, 2);

    std::string s = "RIFF";
    putLe (s, riffSize, 4);
    s += "WAVE";
    chunk (s, "fmt ", fmt, 16);
    chunk (s, "LIST", std::string ("INFOISFT\3\0\0\0ab\0", 15), 15);
    s += "data";
    putLe (s, declaredBytes, 4);
    return s + std::string (presentBytes, '\x11');
}

// Another format chunk after the data, naming two channels where the first named one.
std::string withSecondFormat (std::string s)
{
    std::string fmt;
    putLe (fmt, 1, 2);
    putLe (fmt, 2, 2);
    putLe (fmt, 48000, 4);
    putLe (fmt, 48000u * 4u, 4);
    putLe (fmt, 4, 2);
    putLe (fmt, 16, 2);
    chunk (s, "fmt ", fmt, 16);
    return s;
}

// 16-bit stereo AIFF, COMM declaring `frames`, SSND with an 8-byte offset before the frames.
std::string aiff (std::uint32_t frames, std::size_t presentFrames)
{
    std::string s = "FORM";
    putBe (s, 0x7FFFFFF0u, 4);
    s += "AIFFCOMM";
    putBe (s, 18, 4);
    putBe (s, 2, 2);
    putBe (s, frames, 4);
    putBe (s, 16, 2);
    s += std::string ("\x40\x0E\xBB\x80\0\0\0\0\0\0", 10); // 48000 Hz as an 80-bit float
    s += "SSND";
    putBe (s, static_cast<std::uint32_t> (16 + frames * 4), 4);
    putBe (s, 8, 4); // offset
    putBe (s, 0, 4); // block size
    s += std::string (8, '\0');
    return s + std::string (presentFrames * 4, '\x22');
}

std::string flac (int channels, std::uint64_t totalFrames)
{
    std::string s = "fLaC";
    s += '\x80'; // the last metadata block, STREAMINFO
    putBe (s, 34, 3);
    std::string info (34, '\0');
    info[10] = '\x0B'; // 48000 Hz in 20 bits: 0x0BB80
    info[11] = '\xB8';
    info[12] = static_cast<char> ((channels - 1) << 1); // the rate's low nibble 0; bits per sample - 1 = 15 starts in bit 0
    info[13] = static_cast<char> (0xF0 | ((totalFrames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        info[static_cast<std::size_t> (14 + i)] = static_cast<char> ((totalFrames >> (8 * (3 - i))) & 0xFF);
    return s + info;
}

TEST (AudioLength, HeadersAreReadForTheirDeclaredLengthAndChannels)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        FileFormat format;
        int channels;
        std::int64_t declared;
        bool unknown;
        std::int64_t present;
    };
    const Case cases[] {
        { "whole WAV", wav (2, 400, 400), FileFormat::wav, 2, 100, false, 100 },
        { "WAV cut in a frame", wav (2, 400, 203), FileFormat::wav, 2, 100, false, 50 },
        { "WAV with more after its data", wav (1, 40, 90), FileFormat::wav, 1, 20, false, 20 },
        { "WAV declaring nearly 4 GB", wav (2, 0xFFFFFFF0u, 1000), FileFormat::wav, 2, 0x3FFFFFFC, false, 250 },
        { "streamed WAV, size 0", wav (2, 0, 1000), FileFormat::wav, 2, 0, true, 250 },
        { "streamed WAV, size all ones", wav (1, 0xFFFFFFFFu, 1001), FileFormat::wav, 1, 0, true, 500 },
        { "WAV of 65535 channels", wav (65535, 0, 0), FileFormat::wav, 65535, 0, true, 0 },
        { "WAV whose RIFF ends before its data", wav (2, 400, 400, 20), FileFormat::unknown, 0, 0, false, 0 },
        { "WAV with a second format after its data", withSecondFormat (wav (1, 40, 40)), FileFormat::unknown, 0, 0, false, 0 },
        { "whole AIFF", aiff (300, 300), FileFormat::aiff, 2, 300, false, 300 },
        { "cut AIFF", aiff (300, 120), FileFormat::aiff, 2, 300, false, 120 },
        { "FLAC", flac (2, 0x123456789ull), FileFormat::flac, 2, 0x123456789ll, false, -1 },
        { "FLAC of open length", flac (1, 0), FileFormat::flac, 1, 0, true, -1 },
        { "text", std::string ("RIFF but not really a file"), FileFormat::unknown, 0, 0, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto facts = readHeaderFacts (over (c.bytes));
        EXPECT_EQ (facts.format, c.format);
        if (c.format == FileFormat::unknown)
            continue;
        EXPECT_EQ (facts.channels, c.channels);
        EXPECT_EQ (facts.lengthUnknown, c.unknown);
        if (! c.unknown)
        {
            EXPECT_EQ (facts.declaredFrames, c.declared);
        }
        if (c.present >= 0)
        {
            EXPECT_EQ (framesInFile (facts, static_cast<std::int64_t> (c.bytes.size())), c.present);
        }
    }
}

TEST (AudioLength, ShortFilesAreRefusedOrSalvagedAndOpenLengthsReadToTheEnd)
{
    struct Case
    {
        std::int64_t declared;
        bool unknown;
        std::int64_t present;
        bool salvage;
        bool ok;
        std::int64_t frames;
        const char* says; // in the error, warning or note
    };
    const Case cases[] {
        { 48000, false, 48000, false, true, 48000, "" },
        { 48000, false, 96000, false, true, 48000, "" }, // more than declared: the header wins
        { 480000, false, 24000, false, false, 0, "ends after 0.50 s (24000 frames) of the 10.00 s (480000 frames)" },
        { 480000, false, 24000, true, true, 24000, "ends after 0.50 s (24000 frames) of the 10.00 s (480000 frames)" },
        { 0, true, 24000, false, true, 24000, "read to the end of the file: 0.50 s (24000 frames)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.declared << " declared, " << c.present << " present, salvage " << c.salvage);
        const auto d = decideLength (c.declared, c.unknown, c.present, 48000.0, c.salvage);
        EXPECT_EQ (d.ok, c.ok);
        EXPECT_EQ (d.frames, c.frames);
        const std::string said = d.error + d.warning + d.note;
        EXPECT_NE (said.find (c.says), std::string::npos) << said;
        EXPECT_EQ (said.empty(), std::string (c.says).empty()) << said;
        if (! c.ok)
        {
            EXPECT_NE (d.error.find ("--salvage"), std::string::npos);
        }
    }
}

// The format readers trust the sizes in metadata chunks (a sampler chunk's loop count,
// a broadcast chunk's length): those chunks are shown to them as unknown ones, and an
// open data length as what the file holds. The audio is left as it is.
TEST (AudioLength, ReadersSeeNoMetadataAndTheAudioUnchanged)
{
    std::string smpl (36, '\0');
    for (int i = 0; i < 4; ++i)
        smpl[28 + static_cast<std::size_t> (i)] = '\xEF'; // 0xEFEFEFEF sample loops
    std::string file = wav (2, 0, 0); // open length, so the data is whatever follows
    file.insert (file.find ("data"), "smpl" + std::string ("\x24\0\0\0", 4) + smpl);
    const std::string audio = "smpl\x04\0\0\0LISTdata"; // chunk-like bytes inside the audio
    file += audio;

    const auto facts = readHeaderFacts (over (file));
    ASSERT_EQ (facts.format, FileFormat::wav);
    const auto view = headerView (over (file), facts);
    std::string seen (file.size(), '\0');
    ASSERT_EQ (view.readAt (0, seen.data(), seen.size()), file.size());

    const std::size_t smplAt = file.find ("smpl");
    const std::size_t listAt = file.find ("LIST");
    const std::size_t data = file.find ("data");
    EXPECT_EQ (seen.substr (smplAt, 4), "JUNK");
    EXPECT_EQ (seen.substr (listAt, 4), "JUNK");
    EXPECT_EQ (orlo::testing::getLe (seen, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ (orlo::testing::getLe (seen, data + 4, 4), audio.size());
    EXPECT_EQ (seen.substr (file.size() - audio.size()), audio);
    EXPECT_EQ (framesInFile (facts, static_cast<std::int64_t> (file.size())), static_cast<std::int64_t> (audio.size() / 4));

    // Reads that start inside a patch see it too.
    char middle[2] {};
    view.readAt (static_cast<std::int64_t> (smplAt + 1), middle, 2);
    EXPECT_EQ (std::string (middle, 2), "UN");
}

} // namespace
