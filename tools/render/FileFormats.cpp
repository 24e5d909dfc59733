/*
 * Maps file names to containers and picks the sample format written into each. writable lists the
 * formats each container's writer takes, from shallowest to deepest; holds and chooseSampleFormat
 * both read that list, so its order decides which format an input falls back to when the container
 * cannot hold its own.
 */
#include "tools/render/FileFormats.h"

#include <vector>

namespace orlo::render
{

namespace
{

std::string lowerExtension (const std::string& path)
{
    // A dot before the last '/' belongs to a folder, so "dir.v2/take" has no extension, while
    // "Mix.WAV" gives "wav". Only '/' counts as a separator.
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    // A trailing dot gives an empty extension, which maps to unknown.
    std::string ext = path.substr (dot + 1);
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return ext;
}

// What JUCE's writers take, shallowest first; only WAV stores float.
std::vector<SampleFormat> writable (FileFormat f)
{
    switch (f)
    {
        case FileFormat::wav:  return { SampleFormat::int8, SampleFormat::int16, SampleFormat::int24, SampleFormat::float32 };
        case FileFormat::aiff: return { SampleFormat::int8, SampleFormat::int16, SampleFormat::int24 };
        case FileFormat::flac: return { SampleFormat::int16, SampleFormat::int24 };
        case FileFormat::unknown: break;
    }
    return {};
}

bool holds (FileFormat f, SampleFormat s)
{
    for (const auto w : writable (f))
        if (w == s)
            return true;
    return false;
}

} // namespace

FileFormat formatFromName (const std::string& path) noexcept
{
    const auto ext = lowerExtension (path);
    if (ext == "wav" || ext == "wave")
        return FileFormat::wav;
    if (ext == "aif" || ext == "aiff" || ext == "aifc")
        return FileFormat::aiff;
    if (ext == "flac")
        return FileFormat::flac;
    return FileFormat::unknown;
}

const char* formatName (FileFormat f) noexcept
{
    switch (f)
    {
        case FileFormat::wav: return "WAV";
        case FileFormat::aiff: return "AIFF";
        case FileFormat::flac: return "FLAC";
        case FileFormat::unknown: break;
    }
    return "unknown";
}

int bitsOf (SampleFormat s) noexcept
{
    switch (s)
    {
        case SampleFormat::int8: return 8;
        case SampleFormat::int16: return 16;
        case SampleFormat::int24: return 24;
        case SampleFormat::float32: return 32;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

std::string sampleFormatName (SampleFormat s)
{
    return s == SampleFormat::float32 ? "32-bit float" : std::to_string (bitsOf (s)) + "-bit";
}

SampleFormatChoice chooseSampleFormat (FileFormat out, BitDepth requested, int inputBits, bool inputFloat)
{
    SampleFormatChoice c;
    const auto options = writable (out);
    if (options.empty())
    {
        c.error = "no known output format";
        return c;
    }

    if (requested != BitDepth::followInput)
    {
        c.format = requested == BitDepth::int16 ? SampleFormat::int16
                 : requested == BitDepth::int24 ? SampleFormat::int24
                                                : SampleFormat::float32;
        if (! holds (out, c.format))
        {
            c.error = std::string (formatName (out)) + " cannot hold " + sampleFormatName (c.format) + " samples; use --bits 16 or 24";
            return c;
        }
        c.ok = true;
        return c;
    }

    c.ok = true;
    // A float input keeps float only where the container holds it (WAV); into AIFF or FLAC it
    // takes the deepest integer format.
    if (inputFloat && holds (out, SampleFormat::float32))
    {
        c.format = SampleFormat::float32;
        return c;
    }

    // A 20-bit input into FLAC skips 16 and takes int24, the first format of at least 20 bits. A
    // 32-bit integer input finds no integer format deep enough and keeps this fallback, which in
    // WAV is float32.
    c.format = options.back(); // the deepest, when nothing else fits
    if (! inputFloat)
    {
        for (const auto s : options)
        {
            if (s != SampleFormat::float32 && bitsOf (s) >= inputBits)
            {
                c.format = s;
                break;
            }
        }
    }
    return c;
}

} // namespace orlo::render
