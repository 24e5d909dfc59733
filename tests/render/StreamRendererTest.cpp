#include "tools/render/StreamRenderer.h"

#include "dsp/BlockEngine.h"
#include "model/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{

using namespace orlo;
using orlo::render::RenderSetup;
using orlo::render::StreamRenderer;

constexpr double kPi = 3.14159265358979323846;
constexpr int kLatency = 64;

using Planar = std::vector<std::vector<double>>;

Planar noise (int channels, std::size_t frames, unsigned seed, double level)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-level, level);
    Planar p (static_cast<std::size_t> (channels), std::vector<double> (frames));
    for (auto& ch : p)
        for (auto& x : ch)
            x = d (rng);
    return p;
}

struct Rendered
{
    Planar out;
    std::unique_ptr<StreamRenderer> renderer; // for its analysis
};

// Renders in chunks of `chunk` frames, as the tool does with what it reads.
Rendered render (const RenderSetup& setup, const Planar& in, const Planar& key, std::size_t chunk)
{
    Rendered r { {}, std::make_unique<StreamRenderer> (setup) };
    const std::size_t frames = in[0].size();
    r.out.assign (in.size(), std::vector<double> (frames + kLatency));
    std::size_t written = 0;

    auto outputsAt = [&r] (std::size_t at)
    {
        std::vector<double*> op;
        for (auto& c : r.out)
            op.push_back (c.data() + at);
        return op;
    };

    for (std::size_t at = 0; at < frames; at += chunk)
    {
        const int n = static_cast<int> (std::min (chunk, frames - at));
        std::vector<const double*> ip, kp;
        for (auto& c : in)
            ip.push_back (c.data() + at);
        for (auto& c : key)
            kp.push_back (c.data() + at);
        written += static_cast<std::size_t> (r.renderer->process (ip.data(), key.empty() ? nullptr : kp.data(), n, outputsAt (written).data()));
    }
    written += static_cast<std::size_t> (r.renderer->finish (outputsAt (written).data()));

    for (auto& c : r.out)
        c.resize (written);
    return r;
}

struct Reference
{
    Planar out; // the engine's own output, frame for frame, with the plug-in's latency
    double largest[2] {}, sum[2] {};
};

// The engine driven directly the way the plug-in's processing loop drives it: settings
// once per block of 512, then one frame at a time; mono runs channel 1 as both.
Reference driveEngine (const ParameterSet& values, double rate, const Planar& in, const Planar& key, std::size_t flush)
{
    BlockEngine engine;
    const bool mono = in.size() == 1;
    engine.prepare (rate, mono);
    const std::size_t frames = in[0].size();

    Reference ref;
    ref.out.assign (in.size(), {});
    KeyInput k;
    k.present = ! key.empty();
    k.mono = key.size() < 2;

    for (std::size_t i = 0; i < frames + flush; ++i)
    {
        if (i % 512 == 0)
            engine.setParameters (values, false);
        const double l = i < frames ? in[0][i] : 0.0;
        const double r = i < frames && ! mono ? in[1][i] : l;
        if (k.present)
        {
            k.key1 = i < frames ? key[0][i] : 0.0;
            k.key2 = i < frames && key.size() > 1 ? key[1][i] : 0.0;
        }
        const StereoFrame y = engine.process ({ l, r }, k);
        ref.out[0].push_back (y.ch1);
        if (! mono)
            ref.out[1].push_back (y.ch2);
        if (i < frames)
            for (int c = 0; c < 2; ++c)
            {
                const double gr = engine.meter (c == 0 ? Meter::readout1 : Meter::readout2);
                ref.largest[c] = std::max (ref.largest[c], gr);
                ref.sum[c] += gr;
            }
    }
    return ref;
}

ParameterSet busy()
{
    auto v = factoryPresets()[5].values; // Parallel Smash: compressor and saturator hard at work
    v[P::spatializerOn] = 1.0;
    v[P::width] = 0.7;
    return v;
}

TEST (StreamRenderer, IsTheEngineAsThePluginDrivesIt)
{
    struct Case
    {
        int channels;
        int keyChannels;
        bool compensate;
        std::size_t chunk;
        double rate;
    };
    const Case cases[] {
        { 2, 0, true, 4096, 48000.0 },
        { 2, 0, false, 4096, 48000.0 },
        { 2, 0, true, 1, 44100.0 },   // chunks smaller than a block
        { 2, 0, true, 777, 96000.0 }, // chunks across block edges
        { 1, 0, true, 1000, 48000.0 },
        { 1, 0, false, 333, 48000.0 },
        { 2, 1, true, 4096, 48000.0 },
        { 2, 2, true, 500, 48000.0 },
        { 1, 2, false, 4096, 48000.0 },
    };

    auto values = busy();
    const std::size_t frames = 5000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " ch, key " << c.keyChannels << ", compensate " << c.compensate
                                         << ", chunk " << c.chunk << ", " << c.rate);
        values[P::scExternal] = c.keyChannels > 0 ? 1.0 : 0.0;
        const Planar in = noise (c.channels, frames, 7, 0.8);
        const Planar key = c.keyChannels > 0 ? noise (c.keyChannels, frames, 9, 1.0) : Planar {};

        RenderSetup setup;
        setup.sampleRate = c.rate;
        setup.channels = c.channels;
        setup.keyChannels = c.keyChannels;
        setup.values = values;
        setup.compensateLatency = c.compensate;

        const auto rendered = render (setup, in, key, c.chunk);
        const Planar& out = rendered.out;
        const Reference ref = driveEngine (values, c.rate, in, key, kLatency);
        const std::size_t shift = c.compensate ? kLatency : 0;

        ASSERT_EQ (out.size(), static_cast<std::size_t> (c.channels));
        for (std::size_t ch = 0; ch < out.size(); ++ch)
        {
            // Kept, the latency lengthens the output by as much: no processed frame is lost.
            ASSERT_EQ (out[ch].size(), frames + (c.compensate ? 0 : kLatency));
            for (std::size_t i = 0; i < out[ch].size(); ++i)
                ASSERT_EQ (out[ch][i], ref.out[ch][i + shift]) << "channel " << ch << " frame " << i;
        }

        const auto& a = rendered.renderer->analysis();
        EXPECT_EQ (a.frames, static_cast<std::int64_t> (frames));
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (a.reduction[ch].largest, ref.largest[ch]);
            EXPECT_NEAR (a.reduction[ch].average(), ref.sum[ch] / frames, 1e-12);
        }
    }
}

// With every section off the engine is a linear-phase band-limiting filter flat to
// within 0.001 dB below 20 kHz, so a signal well inside that band comes back as it
// went in, apart from the filter's tiny passband ripple.
TEST (StreamRenderer, AllSectionsOffReturnsTheInputInLine)
{
    auto values = ParameterSet::defaults();
    values[P::compressorOn] = 0.0;

    const double rate = 48000.0;
    const std::size_t frames = 9000;
    Planar in (2, std::vector<double> (frames));
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Raised-cosine edges keep the start and the end inside the band too.
        const auto x = static_cast<double> (i);
        const double edge = std::min ({ 1.0, x / 480.0, (static_cast<double> (frames - 1) - x) / 480.0 });
        const double fade = 0.5 - 0.5 * std::cos (kPi * edge);
        const double t = x / rate;
        in[0][i] = fade * (0.3 * std::sin (2 * kPi * 110 * t) + 0.2 * std::sin (2 * kPi * 3000 * t + 1));
        in[1][i] = fade * (0.25 * std::sin (2 * kPi * 440 * t) + 0.2 * std::sin (2 * kPi * 9000 * t));
    }

    for (const bool compensate : { true, false })
    {
        RenderSetup setup;
        setup.values = values;
        setup.compensateLatency = compensate;
        const Planar out = render (setup, in, {}, 4096).out;
        const std::size_t shift = compensate ? 0 : kLatency;

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (out[ch].size(), frames + shift);
            double worst = 0.0;
            for (std::size_t i = 0; i < out[ch].size(); ++i)
            {
                const double expected = i >= shift ? in[ch][i - shift] : 0.0;
                worst = std::max (worst, std::abs (out[ch][i] - expected));
            }
            // 0.001 dB of 0.5 is 5.8e-5.
            EXPECT_LT (worst, 6e-5) << "channel " << ch << " compensate " << compensate;
        }
    }
}

TEST (StreamRenderer, InputShorterThanTheLatencyKeepsItsLength)
{
    for (const bool compensate : { true, false })
    {
        RenderSetup setup;
        setup.compensateLatency = compensate;
        const std::size_t added = compensate ? 0 : kLatency;
        const Planar in = noise (2, 1, 3, 0.5);
        const Planar out = render (setup, in, {}, 4096).out;
        EXPECT_EQ (out[0].size(), 1 + added);
        EXPECT_EQ (out[1].size(), 1 + added);

        const Planar none = render (setup, Planar { {}, {} }, {}, 4096).out;
        EXPECT_EQ (none[0].size(), added);
    }
}

TEST (StreamRenderer, LevelsOfAKnownSignal)
{
    // 1 kHz at 48 kHz: 48 samples a period, 100 periods; the peak sample is exactly 0.5.
    RenderSetup setup;
    setup.channels = 1;
    setup.values[P::compressorOn] = 0.0;
    Planar in (1, std::vector<double> (4800));
    for (std::size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = 0.5 * std::sin (2 * kPi * static_cast<double> (i) / 48.0);

    const auto rendered = render (setup, in, {}, 4096);
    const auto& a = rendered.renderer->analysis();
    EXPECT_DOUBLE_EQ (a.input.peak, 0.5);
    EXPECT_NEAR (a.input.rms(), 0.5 / std::sqrt (2.0), 1e-12);
    EXPECT_NEAR (a.output.rms(), 0.5 / std::sqrt (2.0), 2e-3); // the filter rings a little at the abrupt start and end
    EXPECT_EQ (a.reduction[0].largest, 0.0);
    EXPECT_EQ (a.lampFrames[0], 0);
    EXPECT_EQ (a.lampFrames[1], 0);

    // 10 ms windows: 480 frames each.
    EXPECT_EQ (a.trace.window, 480);
    EXPECT_EQ (a.trace.inPeak.size(), 10u);
    EXPECT_EQ (a.trace.outPeak.size(), 10u);
    EXPECT_EQ (a.trace.reduction1.size(), 10u);
    EXPECT_NEAR (a.trace.inRms[5], 0.5 / std::sqrt (2.0), 1e-6);
}

// The engine renders a non-finite sample as silence and limits the rest to +-1e6; the
// report counts both, over the file's own channels only.
TEST (StreamRenderer, CountsInputSamplesTheEngineCannotTakeAsTheyAre)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> odd { 0.5, std::nan (""), inf, -inf, 1e30, -2e6, 1e6, -1e6, 0.0 };

    struct Case
    {
        Planar in;
        std::int64_t nonFinite, beyond;
    };
    const Case cases[] {
        { { odd }, 3, 2 }, // a mono file runs as both channels, but is counted once
        { { odd, { 1e7, 0, 0, 0, 0, 0, 0, 0, std::nan ("") } }, 4, 3 },
    };
    for (const auto& c : cases)
    {
        RenderSetup setup;
        setup.channels = static_cast<int> (c.in.size());
        const auto rendered = render (setup, c.in, {}, 4096);
        const auto& a = rendered.renderer->analysis();
        EXPECT_EQ (a.nonFiniteSamples, c.nonFinite) << setup.channels << " channels";
        EXPECT_EQ (a.beyondLimitSamples, c.beyond) << setup.channels << " channels";
    }
}

} // namespace
