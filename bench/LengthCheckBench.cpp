// What the length check costs a FLAC input: it decodes the whole file once to count the
// frames that are really there. Beside BM_RenderDefaults/beside (same demo loop, same run)
// the ratio of the two times is the share of a render the check adds.

#include "tools/render/DemoLoop.h"
#include "tools/render/FlacFrames.h"
#include "tools/render/InputFile.h"

#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace orlo::render;

FLAC__StreamEncoderWriteStatus append (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t, void* data)
{
    static_cast<std::string*> (data)->append (reinterpret_cast<const char*> (buffer), bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// The demo loop as a 16-bit stereo FLAC file, as libFLAC's default level writes it.
const std::string& demoFlac()
{
    static const std::string bytes = []
    {
        std::string out;
        const auto loop = synthesiseDemoLoop();
        std::unique_ptr<FLAC__StreamEncoder, void (*) (FLAC__StreamEncoder*)> encoder (FLAC__stream_encoder_new(), &FLAC__stream_encoder_delete);
        FLAC__stream_encoder_set_channels (encoder.get(), 2);
        FLAC__stream_encoder_set_bits_per_sample (encoder.get(), 16);
        FLAC__stream_encoder_set_sample_rate (encoder.get(), static_cast<uint32_t> (DemoLoop::kSampleRate));
        FLAC__stream_encoder_set_compression_level (encoder.get(), 5);
        FLAC__stream_encoder_init_stream (encoder.get(), append, nullptr, nullptr, nullptr, &out);

        std::vector<FLAC__int32> interleaved;
        for (std::size_t i = 0; i < loop.left.size(); ++i)
            for (const double x : { loop.left[i], loop.right[i] })
                interleaved.push_back (static_cast<FLAC__int32> (std::lround (std::max (-1.0, std::min (x, 32767.0 / 32768.0)) * 32768.0)));
        FLAC__stream_encoder_process_interleaved (encoder.get(), interleaved.data(), static_cast<uint32_t> (loop.left.size()));
        FLAC__stream_encoder_finish (encoder.get());
        return out;
    }();
    return bytes;
}

void BM_FlacLengthCheck (benchmark::State& state)
{
    const auto& bytes = demoFlac();
    const auto reader = memoryBytes (bytes.data(), bytes.size());
    std::int64_t frames = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (frames = countFlacFrames (reader));
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (frames) / DemoLoop::kSampleRate * static_cast<double> (state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK (BM_FlacLengthCheck)->Unit (benchmark::kMillisecond);

} // namespace
