#include "tools/render/StreamRenderer.h"

#include <algorithm>

namespace orlo::render
{

StreamRenderer::StreamRenderer (const RenderSetup& s)
    : setup (s), engine (std::make_unique<BlockEngine>())
{
    setup.channels = setup.channels > 1 ? 2 : 1;
    engine->prepare (setup.sampleRate, setup.channels == 1);
    stats.prepare (setup.sampleRate, setup.channels, setup.loudness, setup.measuredInput);

    // As in the plug-in: a connected sidechain is present for the whole render, even
    // where the key file has run out and is padded with silence.
    keyTemplate.present = setup.keyChannels > 0;
    keyTemplate.mono = setup.keyChannels < 2;
    toSkip = setup.compensateLatency ? kLatency : 0;
}

StereoFrame StreamRenderer::step (double ch1, double ch2, double key1, double key2) noexcept
{
    if (blockPosition == 0)
        engine->setParameters (setup.values, false);
    if (++blockPosition == kBlockSize)
        blockPosition = 0;

    return engine->process ({ ch1, ch2 }, keyOf (key1, key2));
}

KeyInput StreamRenderer::keyOf (double key1, double key2) const noexcept
{
    KeyInput key = keyTemplate;
    if (key.present)
    {
        key.key1 = key1;
        key.key2 = key.mono ? 0.0 : key2;
    }
    return key;
}

void StreamRenderer::emit (StereoFrame y, double* const* out, int& produced) noexcept
{
    if (toSkip > 0)
    {
        --toSkip;
        return;
    }
    y.ch1 *= setup.outputGain;
    y.ch2 *= setup.outputGain;
    out[0][produced] = y.ch1;
    if (setup.channels > 1)
        out[1][produced] = y.ch2;
    stats.addOutput (y.ch1, y.ch2);
    ++produced;
}

int StreamRenderer::process (const double* const* in, const double* const* key, int n, double* const* out) noexcept
{
    int produced = 0;
    const bool stereo = setup.channels > 1;
    const int keyChannels = key != nullptr ? setup.keyChannels : 0;

    StereoFrame frames[kChunk];
    KeyInput keys[kChunk];
    StereoFrame results[kChunk];
    for (int i = 0; i < n;)
    {
        // Settings go over at each block's start, and a chunk ends where the meters tick: every
        // frame before the tick sees the meters as they were, the tick's frame as they are after.
        const int length = std::min ({ n - i, kChunk, kBlockSize - blockPosition, engine->samplesToMeterTick() });
        if (blockPosition == 0)
            engine->setParameters (setup.values, false);
        blockPosition = (blockPosition + length) % kBlockSize;

        for (int j = 0; j < length; ++j)
        {
            const double ch1 = in[0][i + j];
            const double ch2 = stereo ? in[1][i + j] : ch1; // a mono file runs as both channels
            stats.addInput (ch1, ch2);
            frames[j] = { ch1, ch2 };
            keys[j] = keyOf (keyChannels > 0 ? key[0][i + j] : 0.0, keyChannels > 1 ? key[1][i + j] : 0.0);
        }

        const Meters before = meters();
        engine->process (frames, keys, results, length);
        const Meters after = meters();
        for (int j = 0; j < length; ++j)
        {
            const Meters& m = j + 1 < length ? before : after;
            stats.addMeters (m.readout1, m.readout2, m.transformerLamp, m.tubeLamp);
            emit (results[j], out, produced);
        }
        i += length;
    }
    return produced;
}

StreamRenderer::Meters StreamRenderer::meters() const noexcept
{
    return { engine->meter (Meter::readout1), engine->meter (Meter::readout2), engine->meter (Meter::transformerLamp),
             engine->meter (Meter::tubeLamp) };
}

int StreamRenderer::finish (double* const* out) noexcept
{
    int produced = 0;
    if (finished)
        return produced;
    finished = true;

    for (int i = 0; i < kLatency; ++i)
        emit (step (0.0, 0.0, 0.0, 0.0), out, produced);

    stats.finish();
    return produced;
}

} // namespace orlo::render
