#pragma once

#include "dsp/EngineTypes.h"

#include <array>

namespace orlo
{

// The one linear-phase kernel shared by every interpolator and decimator in the process.
// Interpolation and decimation each delay by 32 host samples, 64 together at every rate.
class OversamplerKernel
{
public:
    static constexpr int kTaps = 257;
    static constexpr int kPhaseTaps = 65;

    static const OversamplerKernel& get() noexcept;

    std::array<double, kTaps> up;
    std::array<double, kTaps> down;
    std::array<std::array<double, kPhaseTaps>, 4> phases;
    // The four phases' taps side by side, tap-major: entry 4 k + p is tap k of phase p.
    alignas (64) std::array<double, 4 * kPhaseTaps> phaseMajor;
    // Taps 1 to 256 of down, aligned as the decimators' rings are at those taps.
    alignas (64) std::array<double, kTaps - 1> downAfterFirst;

private:
    OversamplerKernel() noexcept;
};

// Four oversampled values per host sample from a 4-phase polyphase filter.
class Upsampler4
{
public:
    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;

    // out[0] is the earliest of the four values.
    void process (double x, double* out) noexcept;

private:
    static constexpr int kRing = 128;

    const OversamplerKernel* kernel = nullptr;
    // Stored twice in a row so 65 consecutive values never wrap.
    std::array<double, 2 * kRing> history {};
    int position = 0;
    int zeroRun = 0;
};

// One host sample from four oversampled values; the FIR runs once per host sample.
class Decimator4
{
public:
    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;

    // y[0] is the earliest of the four values.
    double process (const double* y) noexcept;

private:
    static constexpr int kRing = 512;

    const OversamplerKernel* kernel = nullptr;
    std::array<double, 2 * kRing> ring {};
    int position = 0;
    // Starts idle: an empty ring decimates to exact zeros anyway.
    int zeroRun = kRing;
};

// Upsampler4 for both channels at once, the four phases in the vector lanes, with the
// instruction set chosen at run time. Same results up to rounding.
class StereoUpsampler4
{
public:
    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;

    // out1[0] and out2[0] are the earliest of the four values.
    void process (double x1, double x2, double* out1, double* out2) noexcept;

private:
    static constexpr int kRing = 128;

    const OversamplerKernel* kernel = nullptr;
    alignas (64) std::array<double, 2 * kRing> history1 {};
    alignas (64) std::array<double, 2 * kRing> history2 {};
    int position = 0;
    int zeroRun = 0;
};

// Decimator4 for both channels at once, vectorised along the taps.
class StereoDecimator4
{
public:
    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;

    // y1[0] and y2[0] are the earliest of the four values.
    StereoFrame process (const double* y1, const double* y2) noexcept;

private:
    static constexpr int kRing = 512;

    const OversamplerKernel* kernel = nullptr;
    alignas (64) std::array<double, 2 * kRing> ring1 {};
    alignas (64) std::array<double, 2 * kRing> ring2 {};
    int position = 0;
    int zeroRun = kRing;
};

// The resampling an OversampledBus runs: one interpolator per signal pair and one decimator.
// The straightforward per-channel filters...
struct PerChannelResampling
{
    class Up
    {
    public:
        void bind (const OversamplerKernel& k) noexcept
        {
            first.bind (k);
            second.bind (k);
        }

        void process (double x1, double x2, double* out1, double* out2) noexcept
        {
            first.process (x1, out1);
            second.process (x2, out2);
        }

    private:
        Upsampler4 first, second;
    };

    class Down
    {
    public:
        void bind (const OversamplerKernel& k) noexcept
        {
            first.bind (k);
            second.bind (k);
        }

        StereoFrame process (const double* y1, const double* y2) noexcept { return { first.process (y1), second.process (y2) }; }

    private:
        Decimator4 first, second;
    };
};

// ...and the vectorised ones.
struct VectorResampling
{
    using Up = StereoUpsampler4;
    using Down = StereoDecimator4;
};

} // namespace orlo
