/*
 * Writes and reads 32-bit float WAV files by hand, holding audio as FloatWav: a sample rate and
 * one float vector per channel. Bytes are built into and parsed from a std::string with the
 * little-endian helpers putLe and getLe, which other tests use on their own. The writer emits a
 * fixed 44-byte header followed by interleaved frames; the reader walks RIFF chunks and returns at
 * the first data chunk its last seen format allows.
 */
#pragma once

// 32-bit float WAV files written and read by hand, for tests that have no codecs
// linked in. Enough for what these tests write and what JUCE's writer produces.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orlo::testing
{

struct FloatWav
{
    double rate = 0.0;
    std::vector<std::vector<float>> channels;
};

// Appends the low `bytes` bytes of v, least significant first: putLe (s, 0x1234, 2) appends 0x34
// then 0x12.
inline void putLe (std::string& s, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char> ((v >> (8 * i)) & 0xffu);
}

// Shifts bytes in from the highest-addressed one down, so 34 12 at `at` reads back as 0x1234;
// bytes must be at most 4 and lie within s.
inline std::uint32_t getLe (const std::string& s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char> (s[at + static_cast<std::size_t> (i)]);
    return v;
}

inline bool writeFloatWav (const std::string& path, const FloatWav& wav)
{
    const auto numChannels = static_cast<std::uint32_t> (wav.channels.size());
    // The frame count comes from channel 0, so there must be at least one channel and the others
    // must be as long.
    const auto frames = static_cast<std::uint32_t> (wav.channels[0].size());
    const std::uint32_t dataBytes = frames * numChannels * 4;

    std::string s = "RIFF";
    // 36 covers "WAVE", the 24-byte fmt chunk and the 8-byte data chunk header.
    putLe (s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    putLe (s, 16, 4);
    putLe (s, 3, 2); // IEEE float
    putLe (s, numChannels, 2);
    putLe (s, static_cast<std::uint32_t> (wav.rate), 4);
    // Byte rate and block align: at 48000 Hz stereo, 384000 and 8.
    putLe (s, static_cast<std::uint32_t> (wav.rate) * numChannels * 4, 4);
    putLe (s, numChannels * 4, 2);
    putLe (s, 32, 2);
    s += "data";
    putLe (s, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (const auto& ch : wav.channels)
        {
            std::uint32_t bits;
            // memcpy takes the float's bit pattern as an integer so putLe can write it byte by
            // byte.
            std::memcpy (&bits, &ch[i], 4);
            putLe (s, bits, 4);
        }

    std::ofstream f (path, std::ios::binary);
    f << s;
    // The result is whether the stream is still good after the write.
    return static_cast<bool> (f);
}

// Empty channels unless the file is 32-bit float (plain or extensible format).
inline FloatWav readFloatWav (const std::string& path)
{
    std::ifstream f (path, std::ios::binary);
    const std::string s ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    FloatWav wav;
    if (s.size() < 12 || s.compare (0, 4, "RIFF") != 0 || s.compare (8, 4, "WAVE") != 0)
        return wav;

    std::uint32_t numChannels = 0, bits = 0, tag = 0;
    for (std::size_t at = 12; at + 8 <= s.size();)
    {
        const std::string id = s.substr (at, 4);
        const std::uint32_t size = getLe (s, at + 4, 4);
        const std::size_t body = at + 8;
        // Format values are kept for a data chunk that follows; a later fmt chunk overwrites them.
        if (id == "fmt " && size >= 16)
        {
            tag = getLe (s, body, 2);
            numChannels = getLe (s, body + 2, 2);
            wav.rate = getLe (s, body + 4, 4);
            bits = getLe (s, body + 14, 2);
        }
        else if (id == "data" && (tag == 3 || tag == 0xfffe) && bits == 32 && numChannels > 0)
        {
            // Frames come from the declared size or the bytes present, whichever is smaller,
            // dropping a partial frame: 100 bytes in stereo give 12 frames.
            const std::size_t frames = std::min<std::size_t> (size, s.size() - body) / (4 * numChannels);
            wav.channels.assign (numChannels, std::vector<float> (frames));
            for (std::size_t i = 0; i < frames; ++i)
                for (std::uint32_t c = 0; c < numChannels; ++c)
                {
                    const std::uint32_t v = getLe (s, body + 4 * (i * numChannels + c), 4);
                    std::memcpy (&wav.channels[c][i], &v, 4);
                }
            return wav;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte.
        at = body + size + (size & 1u);
    }
    return wav;
}

} // namespace orlo::testing
