/*
 * Defines the frame source a render pulls from. SampleSource describes the rate, channel count,
 * length and file format, and hands over frames in order through read. MemorySource implements it
 * over planar vectors held in memory. It reports a WAV file of integer samples at the given depth.
 */
#pragma once

#include "tools/render/FileFormats.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orlo::render
{

// Frames to render, read front to back.
class SampleSource
{
public:
    virtual ~SampleSource() = default;

    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;
    virtual std::int64_t frames() const = 0;
    virtual FileFormat format() const = 0;
    virtual int bits() const = 0;
    virtual bool isFloat() const = 0;

    // The next n frames into dest[0 .. channels () - 1]; past the end, silence.
    virtual bool read (double* const* dest, int n) = 0;
};

// Planar samples held in memory: the demo, and tests.
class MemorySource final : public SampleSource
{
public:
    MemorySource (std::vector<std::vector<double>> planar, double sampleRateHz, int bitsPerSample = 24)
        : data (std::move (planar)), rate (sampleRateHz), depth (bitsPerSample)
    {
    }

    double sampleRate() const override { return rate; }
    int channels() const override { return static_cast<int> (data.size()); }
    // The first channel's length counts as the length, so every channel must hold at least that
    // many samples for read to stay in range.
    std::int64_t frames() const override { return data.empty() ? 0 : static_cast<std::int64_t> (data[0].size()); }
    FileFormat format() const override { return FileFormat::wav; }
    int bits() const override { return depth; }
    bool isFloat() const override { return false; }

    bool read (double* const* dest, int n) override
    {
        const std::int64_t total = frames();
        for (std::size_t c = 0; c < data.size(); ++c)
            for (int i = 0; i < n; ++i)
            {
                const std::int64_t at = position + i;
                dest[c][i] = at < total ? data[c][static_cast<std::size_t> (at)] : 0.0;
            }
        // The position advances even past the end, where frames come back as zeros, and read never
        // reports failure.
        position += n;
        return true;
    }

private:
    std::vector<std::vector<double>> data;
    double rate;
    int depth;
    std::int64_t position = 0;
};

} // namespace orlo::render
