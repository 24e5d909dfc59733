#pragma once

#include "dsp/BlockEngine.h"
#include "model/Registry.h"
#include "tools/render/Analysis.h"

#include <memory>

namespace orlo::render
{

struct RenderSetup
{
    double sampleRate = 48000.0;
    int channels = 2;    // 1 or 2
    int keyChannels = 0; // 0: no sidechain file; 1 or 2: the key file's channels
    ParameterSet values = ParameterSet::defaults();
    bool compensateLatency = true;
    double outputGain = 1.0; // one constant gain on everything written, and measured after it
    LoudnessMeasuring loudness = LoudnessMeasuring::beside;
    // The input's loudness from an earlier pass over the same input, taken over by this one
    // rather than measured again.
    LoudnessMeter* measuredInput = nullptr;
};

// The engine driven as the plug-in drives it (settings handed over once per block of
// kBlockSize frames, the frames in short runs in double precision), over chunks of any
// length. finish() flushes the engine kLatency frames past the end, so no processed
// frame is lost. With latency compensation the first kLatency frames of engine output
// are dropped, so the output has exactly as many frames as the input and lines up with
// it; without, it is the plug-in's output, kLatency frames longer than the input.
class StreamRenderer
{
public:
    static constexpr int kBlockSize = 512;
    static constexpr int kLatency = BlockEngine::kLatencySamples;

    explicit StreamRenderer (const RenderSetup& setup);

    // Takes n frames from in (and key, when the setup has key channels) and writes the
    // output frames that are ready into out, which must hold n frames. Returns how many.
    int process (const double* const* in, const double* const* key, int n, double* const* out) noexcept;

    // After the last input frame. out must hold kLatency frames. Returns how many it wrote.
    int finish (double* const* out) noexcept;

    const Analysis& analysis() const noexcept { return stats; }

    // After finish(): the input's loudness meter, for a later pass over the same input.
    LoudnessMeter takeInputLoudness() noexcept { return stats.loudness.takeInput(); }

private:
    // Frames go to the engine in runs of at most this many.
    static constexpr int kChunk = 64;

    struct Meters
    {
        double readout1, readout2, transformerLamp, tubeLamp;
    };

    StereoFrame step (double ch1, double ch2, double key1, double key2) noexcept;
    KeyInput keyOf (double key1, double key2) const noexcept;
    Meters meters() const noexcept;
    void emit (StereoFrame y, double* const* out, int& produced) noexcept;

    RenderSetup setup;
    std::unique_ptr<BlockEngine> engine;
    Analysis stats;
    KeyInput keyTemplate;
    int blockPosition = 0;
    int toSkip = 0;
    bool finished = false;
};

} // namespace orlo::render
