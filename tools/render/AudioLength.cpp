/*
 * Walks WAV, RF64, AIFF and FLAC headers to learn the format, channel count, frame size, where the
 * audio starts and how many frames are declared, following the JUCE readers' walk closely enough
 * that both find the same frames. While walking it records four-byte patches: unknown chunks are
 * renamed, and an open WAV data length is replaced by the bytes present. headerView lays those
 * patches over reads of the unchanged bytes, so the readers see the simplified header.
 * framesInFile and decideLength then turn the facts and the file size into the frame count to
 * render, with any error, warning or note.
 */
#include "tools/render/AudioLength.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orlo::render
{

namespace
{

// Reads fixed-width integers and four-character tags at absolute offsets; nothing is cached, so
// every call reads the ByteReader again.
struct Cursor
{
    const ByteReader& bytes;

    std::uint32_t u32le (std::int64_t at) const { return static_cast<std::uint32_t> (le (at, 4)); }
    std::uint16_t u16le (std::int64_t at) const { return static_cast<std::uint16_t> (le (at, 2)); }
    std::int64_t i64le (std::int64_t at) const { return static_cast<std::int64_t> (le (at, 8)); }
    std::uint32_t u32be (std::int64_t at) const { return static_cast<std::uint32_t> (be (at, 4)); }
    std::uint16_t u16be (std::int64_t at) const { return static_cast<std::uint16_t> (be (at, 2)); }

    // A tag that cannot be read in full never matches.
    bool is (std::int64_t at, const char* tag) const
    {
        char got[4] {};
        return bytes.readExactly (at, got, 4) && std::memcmp (got, tag, 4) == 0;
    }

    // Past the end of the file a field reads as zeros, as JUCE's streams give them.
    std::uint64_t le (std::int64_t at, int n) const { return field (at, n, false); }
    std::uint64_t be (std::int64_t at, int n) const { return field (at, n, true); }

    // Assembles n bytes (at most 8) into one value; bytes 01 02 give 0x0201 little endian and
    // 0x0102 big endian. A negative offset reads nothing, and bytes a short read misses stay zero.
    std::uint64_t field (std::int64_t at, int n, bool bigEndian) const
    {
        unsigned char b[8] {};
        if (at >= 0)
            bytes.readAt (at, b, static_cast<std::size_t> (n));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | b[bigEndian ? i : n - 1 - i];
        return v;
    }
};

// Overwrites only the chunk's four-character id, so its length field and contents stay as they are
// while the reader treats it as unknown.
void hide (HeaderFacts& f, std::int64_t chunkAt)
{
    f.patches.push_back ({ chunkAt, { 'J', 'U', 'N', 'K' } });
}

// Stores v little endian, so 0x00012345 becomes the bytes 45 23 01 00.
void replaceLe32 (HeaderFacts& f, std::int64_t at, std::uint32_t v)
{
    HeaderFacts::Patch p { at, {} };
    for (int i = 0; i < 4; ++i)
        p.bytes[i] = static_cast<char> ((v >> (8 * i)) & 0xFF);
    f.patches.push_back (p);
}

bool isOneOf (const Cursor& c, std::int64_t at, std::initializer_list<const char*> tags)
{
    for (const char* t : tags)
        if (c.is (at, t))
            return true;
    return false;
}

HeaderFacts readWav (const Cursor& c)
{
    HeaderFacts f;
    // RF64 is noted before the WAVE check because it changes where the sizes come from and where
    // the walk starts.
    const bool rf64 = c.is (0, "RF64");
    if (! c.is (8, "WAVE"))
        return f;

    std::int64_t end = 0, pos = 12;
    std::int64_t rf64DataBytes = 0;
    if (rf64)
    {
        if (! c.is (12, "ds64"))
            return f;
        const std::uint32_t length = c.u32le (16);
        if (length < 28)
            return f;
        // In RF64 the file and data sizes are the 64-bit values in ds64, and the walk resumes
        // after ds64 padded to even length: a length of 28 gives pos 48.
        end = c.i64le (20) + 8;
        rf64DataBytes = c.i64le (28);
        pos = 20 + static_cast<std::int64_t> (length) + (length & 1);
    }
    else
    {
        // The RIFF size excludes the 8 bytes of the RIFF header, hence the + 8.
        end = static_cast<std::int64_t> (c.u32le (4)) + 8;
    }

    std::int64_t bytesPerFrame = 0;
    bool sawFormat = false, sawData = false;
    // Stops at the declared end or the real end of the file, whichever comes first, or after
    // kMaxChunks chunks.
    for (int chunks = 0; pos < end && pos < c.bytes.size; ++chunks)
    {
        if (chunks == kMaxChunks)
        {
            f.tooManyChunks = true;
            return f;
        }
        const std::uint32_t length = c.u32le (pos + 4);
        // Chunks are padded to even length: a 13-byte chunk at 12 ends at 12 + 8 + 13 + 1 = 34.
        std::int64_t chunkEnd = pos + 8 + static_cast<std::int64_t> (length) + (length & 1);

        if (c.is (pos, "fmt "))
        {
            // A second format, before or after the data, would make the reader and this
            // check each believe a different one: such a file is not read at all.
            if (sawFormat)
                return HeaderFacts {};
            const std::uint16_t tag = c.u16le (pos + 8);
            f.channels = c.u16le (pos + 10);
            const std::uint32_t rate = c.u32le (pos + 12);
            const std::uint32_t bytesPerSecond = c.u32le (pos + 16);
            const std::uint16_t bits = c.u16le (pos + 22);
            // Normally channels × bits / 8, so stereo 24-bit gives 6; above 64 bits it falls back
            // to bytes per second ÷ rate.
            bytesPerFrame = bits > 64 && rate != 0 ? bytesPerSecond / rate : static_cast<std::int64_t> (f.channels) * bits / 8;
            // A tag other than 1, 3 or 0xFFFE, or a 0xFFFE chunk shorter than 40 bytes, leaves the
            // frame size 0, so neither a declared nor a present frame count follows.
            if ((tag == 0xFFFE && length < 40) || (tag != 1 && tag != 3 && tag != 0xFFFE))
                bytesPerFrame = 0;
            sawFormat = true;
        }
        else if (c.is (pos, "data"))
        {
            std::int64_t dataBytes = length;
            // A data length of 0 or 0xFFFFFFFF marks the length as open.
            bool open = length == 0 || length == 0xFFFFFFFFu;
            if (rf64)
            {
                dataBytes = rf64DataBytes;
                // In RF64 only the ds64 data size decides, and a positive one also moves the chunk
                // end to the end of the real data.
                open = dataBytes <= 0;
                if (dataBytes > 0)
                    chunkEnd = pos + 8 + dataBytes + (dataBytes & 1);
            }
            f.dataStart = pos + 8;
            f.bytesPerFrame = bytesPerFrame;
            f.lengthUnknown = open;
            // For example, 96000 data bytes at 6 bytes per frame declare 16000 frames; an open
            // length or a zero frame size declares 0.
            f.declaredFrames = bytesPerFrame > 0 && ! open ? dataBytes / bytesPerFrame : 0;
            sawData = true;

            if (open && ! rf64)
            {
                // The data runs to the end of the file, past which the reader then looks
                // for no further chunk, however far that is.
                const auto rest = static_cast<std::uint32_t> (std::min<std::int64_t> (std::max<std::int64_t> (c.bytes.size - f.dataStart, 0), 0xFFFFFFFE));
                replaceLe32 (f, pos + 4, rest);
                replaceLe32 (f, 4, 0xFFFFFFFFu);
                // Chunks after an open data chunk are neither hidden nor counted.
                break;
            }
        }
        else
        {
            // Every chunk other than fmt and data is hidden, whether it comes before or after the
            // audio.
            hide (f, pos);
            if (length == 0)
                break; // an unknown chunk of nothing ends the reader's walk too
        }
        pos = chunkEnd;
    }

    // Without both chunks the format stays unknown, even if channels or other fields were filled
    // in along the way.
    if (sawFormat && sawData)
        f.format = FileFormat::wav;
    return f;
}

HeaderFacts readAiff (const Cursor& c)
{
    HeaderFacts f;
    if (! isOneOf (c, 8, { "AIFF", "AIFC" }))
        return f;

    // The FORM size is read as signed, so a size with its top bit set puts the end before 12 and
    // no chunk is walked.
    const auto end = static_cast<std::int64_t> (static_cast<std::int32_t> (c.u32be (4))) + 8;
    std::int64_t pos = 12;
    std::int64_t commFrames = 0;
    bool sawVersion = false, sawFormat = false, sawData = false;

    for (int chunks = 0; pos < end && pos < c.bytes.size; ++chunks)
    {
        if (chunks == kMaxChunks)
        {
            f.tooManyChunks = true;
            return f;
        }
        const std::uint32_t length = c.u32be (pos + 4);
        // AIFF lengths exclude the pad byte, which is added only when stepping to the next chunk.
        const std::int64_t chunkEnd = pos + 8 + static_cast<std::int64_t> (length);

        if (c.is (pos, "FVER"))
        {
            sawVersion = true;
            const std::uint32_t version = c.u32be (pos + 8);
            // Any version other than 0 and the single value accepted here ends the walk.
            if (version != 0 && version != 0xA2805140u)
                break;
        }
        else if (c.is (pos, "COMM"))
        {
            f.channels = c.u16be (pos + 8);
            commFrames = c.u32be (pos + 10);
            const int bits = c.u16be (pos + 14);
            // Bits are rounded down to whole bytes: stereo 24-bit gives 6, mono 12-bit gives 1.
            f.bytesPerFrame = (static_cast<std::int64_t> (f.channels) * bits) >> 3;
            sawFormat = true;
        }
        else if (c.is (pos, "SSND"))
        {
            const auto offset = static_cast<std::int32_t> (c.u32be (pos + 8));
            // The audio starts after the 16 bytes of SSND header plus its signed offset.
            f.dataStart = pos + 16 + offset;
            // The smaller of COMM's frame count and what the SSND length holds: COMM 10000 frames
            // and an SSND length of 30000 at 6 bytes per frame give 5000.
            f.declaredFrames = f.bytesPerFrame > 0 ? std::min<std::int64_t> (commFrames, length / f.bytesPerFrame) : 0;
            sawData = true;
        }
        else
        {
            hide (f, pos);
            // Once FVER, COMM and SSND have all been seen, or when no further chunk header fits in
            // the file, an unknown chunk ends the walk.
            if ((sawVersion && sawData && sawFormat) || pos + 8 >= c.bytes.size)
                break; // as the reader does on an unknown chunk
        }
        pos = chunkEnd + (chunkEnd & 1);
    }

    if (sawFormat && sawData)
        f.format = FileFormat::aiff;
    return f;
}

HeaderFacts readFlac (const Cursor& c)
{
    HeaderFacts f;
    // The stream info block comes first in every FLAC stream.
    unsigned char info[34] {};
    // The first metadata block must have type bits 0 and a 24-bit length that covers the 34 bytes
    // read here.
    if ((c.le (4, 1) & 0x7F) != 0 || c.be (5, 3) < sizeof info || ! c.bytes.readExactly (8, info, sizeof info))
        return f;

    f.format = FileFormat::flac;
    // Channels are a 3-bit field stored as the count minus one, so 1 to 8.
    f.channels = ((info[12] >> 1) & 7) + 1;
    // The total frame count is a 36-bit field: the low four bits of byte 13 and bytes 14 to 17.
    f.declaredFrames = static_cast<std::int64_t> ((static_cast<std::uint64_t> (info[13] & 0x0F) << 32) | (static_cast<std::uint64_t> (info[14]) << 24)
                                                  | (static_cast<std::uint64_t> (info[15]) << 16) | (static_cast<std::uint64_t> (info[16]) << 8) | info[17]);
    f.lengthUnknown = f.declaredFrames == 0;
    return f;
}

} // namespace

// Any other leading tag leaves the format unknown, which the caller refuses.
HeaderFacts readHeaderFacts (const ByteReader& bytes)
{
    const Cursor c { bytes };
    HeaderFacts f;
    if (c.is (0, "RIFF") || c.is (0, "RF64"))
        f = readWav (c);
    else if (c.is (0, "FORM"))
        f = readAiff (c);
    else if (c.is (0, "fLaC"))
        f = readFlac (c);
    // headerView's lookup needs the patches in offset order, and the WAV walk adds them out of
    // order (a data length, then the RIFF size at 4).
    std::sort (f.patches.begin(), f.patches.end(), [] (const auto& a, const auto& b) { return a.offset < b.offset; });
    return f;
}

ByteReader headerView (const ByteReader& bytes, const HeaderFacts& facts)
{
    // With no patches the original reader is returned as it is.
    if (facts.patches.empty())
        return bytes;

    ByteReader view;
    view.size = bytes.size;
    // The lambda captures copies of the reader and the patches, so the view stays usable after
    // facts is gone.
    view.readAt = [bytes, patches = facts.patches] (std::int64_t offset, void* dest, std::size_t n) -> std::size_t
    {
        const std::size_t got = bytes.readAt (offset, dest, n);
        const std::int64_t end = offset + static_cast<std::int64_t> (got);
        // Starting at offset − 3 also finds a patch that begins up to three bytes before the read
        // but overlaps it: a read from 6 still gets bytes 6 and 7 of a patch at 4.
        auto p = std::lower_bound (patches.begin(), patches.end(), offset - 3, [] (const auto& patch, std::int64_t at) { return patch.offset < at; });
        for (; p != patches.end() && p->offset < end; ++p)
            for (int i = 0; i < 4; ++i)
                if (const std::int64_t at = p->offset + i; at >= offset && at < end)
                    static_cast<char*> (dest)[at - offset] = p->bytes[i];
        return got;
    };
    return view;
}

std::int64_t framesInFile (const HeaderFacts& facts, std::int64_t fileSize) noexcept
{
    // No frame size, or audio starting at or past the end of the file, gives 0.
    if (facts.bytesPerFrame <= 0 || facts.dataStart < 0 || facts.dataStart >= fileSize)
        return 0;
    // For example, a 1000-byte file with dataStart 44 and 4 bytes per frame holds 239 whole
    // frames; a trailing partial frame is dropped.
    const std::int64_t whole = (fileSize - facts.dataStart) / facts.bytesPerFrame;
    return facts.lengthUnknown ? whole : std::min (whole, facts.declaredFrames);
}

std::string lengthText (std::int64_t frames, double sampleRate)
{
    char seconds[64];
    // A rate of 0 or less prints 0.00 s instead of dividing by it.
    std::snprintf (seconds, sizeof seconds, "%.2f s", sampleRate > 0.0 ? static_cast<double> (frames) / sampleRate : 0.0);
    return std::string (seconds) + " (" + std::to_string (frames) + " frames)";
}

LengthDecision decideLength (std::int64_t declared, bool unknown, std::int64_t present, double sampleRate, bool salvage)
{
    LengthDecision d;
    // An open length takes whatever is present, with a note but no warning.
    if (unknown)
    {
        d.ok = true;
        d.frames = present;
        d.note = "the header leaves the length open, as streaming writers do; read to the end of the file: "
                 + lengthText (present, sampleRate);
        return d;
    }
    // Frames beyond the declared count are ignored: 48000 declared and 50000 present give 48000.
    if (present >= declared)
    {
        d.ok = true;
        d.frames = declared;
        return d;
    }

    // At 48000 Hz, 24000 of 48000 declared frames reads: the audio ends after 0.50 s (24000
    // frames) of the 1.00 s (48000 frames) its header declares.
    const std::string shortfall = "the audio ends after " + lengthText (present, sampleRate) + " of the "
                                  + lengthText (declared, sampleRate) + " its header declares";
    // With salvage the shortened length is accepted with a warning; without it, ok stays false and
    // only the error is set.
    if (salvage)
    {
        d.ok = true;
        d.frames = present;
        d.warning = shortfall + "; rendered what is there";
    }
    else
    {
        d.error = shortfall + "; nothing written (--salvage renders what is there)";
    }
    return d;
}

} // namespace orlo::render
