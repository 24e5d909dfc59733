#pragma once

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

} // namespace orlo
