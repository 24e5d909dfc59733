/*
 * Counts the audio frames a FLAC stream really holds by running libFLAC's stream decoder over a
 * ByteReader through callbacks that share one Counter. readBytes feeds bytes from a running
 * position, countBlock adds each decoded block's size, and noteDamage marks the first decode
 * error. Counting stops at end of stream, at a decoder failure, or once damage is marked. 0 is
 * returned when the decoder cannot be created or started.
 */
#include "tools/render/FlacFrames.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace orlo::render
{

namespace
{

struct Counter
{
    const ByteReader& bytes;
    std::int64_t position = 0;
    std::int64_t frames = 0;
    bool damaged = false;
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& c = *static_cast<Counter*> (data);
    const std::size_t got = *bytes > 0 ? c.bytes.readAt (c.position, buffer, *bytes) : 0;
    c.position += static_cast<std::int64_t> (got);
    *bytes = got;
    // Zero bytes, whether at the end or from a failed read, are reported as end of stream.
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus countBlock (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
{
    auto& c = *static_cast<Counter*> (data);
    // Once damage is marked, the block delivered after it is not counted and decoding is aborted.
    if (c.damaged)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    c.frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Metadata, including any declared total, plays no part in the count.
void noMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}

// Lost sync or a bad checksum: what follows no longer counts as the file's audio.
void noteDamage (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<Counter*> (data)->damaged = true;
}

} // namespace

std::int64_t countFlacFrames (const ByteReader& bytes)
{
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        return 0;

    Counter counter { bytes };
    // The seek, tell, length and eof callbacks are null, so the decoder reads strictly forward.
    if (FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, nullptr, nullptr, nullptr, countBlock, noMetadata,
                                          noteDamage, &counter)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return 0;

    // Decoding one frame at a time lets the loop stop as soon as damage is marked.
    while (! counter.damaged)
    {
        if (! FLAC__stream_decoder_process_single (decoder.get()))
            break;
        const auto state = FLAC__stream_decoder_get_state (decoder.get());
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
    FLAC__stream_decoder_finish (decoder.get());
    return counter.frames;
}

} // namespace orlo::render
