#include "tools/render/StreamRenderer.h"

namespace orlo::render
{

StreamRenderer::StreamRenderer (const RenderSetup& s)
    : setup (s), engine (std::make_unique<BlockEngine>())
{
    setup.channels = setup.channels > 1 ? 2 : 1;
    engine->prepare (setup.sampleRate, setup.channels == 1);
    stats.prepare (setup.sampleRate, setup.channels);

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

    KeyInput key = keyTemplate;
    if (key.present)
    {
        key.key1 = key1;
        key.key2 = key.mono ? 0.0 : key2;
    }
    return engine->process ({ ch1, ch2 }, key);
}

void StreamRenderer::emit (StereoFrame y, double* const* out, int& produced) noexcept
{
    if (toSkip > 0)
    {
        --toSkip;
        return;
    }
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

    for (int i = 0; i < n; ++i)
    {
        const double ch1 = in[0][i];
        const double ch2 = stereo ? in[1][i] : ch1; // a mono file runs as both channels
        stats.addInput (ch1, ch2);

        const double key1 = keyChannels > 0 ? key[0][i] : 0.0;
        const double key2 = keyChannels > 1 ? key[1][i] : 0.0;
        const StereoFrame y = step (ch1, ch2, key1, key2);

        stats.addMeters (engine->meter (Meter::readout1), engine->meter (Meter::readout2),
                         engine->meter (Meter::transformerLamp), engine->meter (Meter::tubeLamp));
        emit (y, out, produced);
    }
    return produced;
}

int StreamRenderer::finish (double* const* out) noexcept
{
    int produced = 0;
    if (finished)
        return produced;
    finished = true;

    if (setup.compensateLatency)
        for (int i = 0; i < kLatency; ++i)
            emit (step (0.0, 0.0, 0.0, 0.0), out, produced);

    stats.finish();
    return produced;
}

} // namespace orlo::render
