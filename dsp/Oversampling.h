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

    // Every fourth tap but the centre is a zero of the sinc, nothing but rounding residue, so
    // the vector filters leave those taps out: phase 0 is the centre tap alone, phases 1 to 3
    // have 64 taps each. Phase 2 is symmetric about its middle and phase 3 is phase 1
    // reversed, so both filters fold their history about the middle and take 32 taps a phase.
    static constexpr int kFoldedTaps = 32;

    // Phase 2's first half (32), then the mean (32) and half the difference (32) of phase 1
    // and phase 3: the sums of the folded history give phase 2 and the even part of phases 1
    // and 3, the differences their odd part.
    alignas (64) std::array<double, 3 * kFoldedTaps> upFolded;
    // down at 4 k + 1 for k = 0..63, then at 4 k + 2 for k = 0..31. down at 4 k + 3 is the
    // first of these reversed.
    alignas (64) std::array<double, 3 * kFoldedTaps> downFolded;

    // Interpolation and decimation with nothing between them are one linear-phase filter at the
    // host rate: through[k] weighs the input k host samples back, symmetric about the 64 of the
    // latency. Folded as the others: throughFolded[k] weighs the inputs k and 128 - k back.
    static constexpr int kThroughTaps = 129;
    std::array<double, kThroughTaps> through;
    alignas (64) std::array<double, 64> throughFolded;

private:
    OversamplerKernel() noexcept;
};

// After this many zero inputs in a row an interpolator's history is all zeros, and after this
// many zero oversampled values a decimator's: from then on they skip their sums and give exact
// zeros until a value arrives.
inline constexpr int kUpsamplerIdleAfter = 64;
inline constexpr int kDecimatorIdleAfter = 260;

// Four oversampled values per host sample from a 4-phase polyphase filter.
class Upsampler4
{
public:
    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;

    // out[0] is the earliest of the four values.
    void process (double x, double* out) noexcept;

    bool isIdle() const noexcept { return zeroRun > kUpsamplerIdleAfter; }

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

    bool isIdle() const noexcept { return zeroRun > kDecimatorIdleAfter; }

private:
    static constexpr int kRing = 512;

    const OversamplerKernel* kernel = nullptr;
    std::array<double, 2 * kRing> ring {};
    int position = 0;
    // Starts idle: an empty ring decimates to exact zeros anyway.
    int zeroRun = kRing;
};

// Each channel's last Ring inputs twice: newest first from position, and oldest first from
// reversedStart, so that folded taps read both ends of the history forwards. Each is stored twice
// in a row, so that Ring consecutive values never wrap. zeroRun counts the zeros in a row.
template <int Ring>
struct MirroredHistory
{
    static constexpr int kRing = Ring;
    static constexpr std::size_t kStored = 2 * static_cast<std::size_t> (kRing);
    alignas (64) std::array<double, kStored> newestFirst1 {};
    alignas (64) std::array<double, kStored> newestFirst2 {};
    alignas (64) std::array<double, kStored> oldestFirst1 {};
    alignas (64) std::array<double, kStored> oldestFirst2 {};
    int position = 0;
    int reversedStart = 0;
    int zeroRun = 0;
};

// Upsampler4 for both channels at once, vectorised along the folded taps, with the
// instruction set chosen at run time. Same results up to rounding.
class StereoUpsampler4
{
public:
    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;

    // out1[0] and out2[0] are the earliest of the four values.
    void process (double x1, double x2, double* out1, double* out2) noexcept { process (&x1, &x2, 1, out1, out2); }

    // count host samples in a row, the same as process on each in turn: x1[i] and x2[i] give
    // out1[4 i .. 4 i + 3] and out2[4 i .. 4 i + 3]. The coefficients stay in registers for
    // the whole run.
    void process (const double* x1, const double* x2, int count, double* out1, double* out2) noexcept;
    // process without the outputs: only the history moves.
    void hear (const double* x1, const double* x2, int count) noexcept;
    // hear for exactly as many inputs as the history holds, oldest first: they replace all of
    // it, so they go straight into place rather than through the rings one at a time. What
    // follows comes out exactly as after hear.
    void hearWholeHistory (const double* x1, const double* x2) noexcept;

    bool isIdle() const noexcept { return history.zeroRun > kUpsamplerIdleAfter; }

    // The state the vector kernel works on: each channel's last 64 inputs.
    using History = MirroredHistory<64>;

private:
    const OversamplerKernel* kernel = nullptr;
    History history;
};

// Decimator4 for both channels at once, vectorised along the folded taps. Same results up to
// rounding.
class StereoDecimator4
{
public:
    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;

    // y1[0] and y2[0] are the earliest of the four values.
    StereoFrame process (const double* y1, const double* y2) noexcept
    {
        StereoFrame out;
        process (y1, y2, 1, &out);
        return out;
    }

    // count host samples in a row, the same as process on each in turn: y1[4 i .. 4 i + 3] and
    // y2[4 i .. 4 i + 3] give out[i].
    void process (const double* y1, const double* y2, int count, StereoFrame* out) noexcept;
    // process without the outputs: only the history moves.
    void hear (const double* y1, const double* y2, int count) noexcept;

    bool isIdle() const noexcept { return history.zeroRun > kDecimatorIdleAfter; }

    // The state the vector kernel works on.
    struct History
    {
        static constexpr int kRing = 64;
        static constexpr int kCentreDelay = 32;

        // Each channel's history at the host rate in four rings, each stored twice in a row:
        // y[3], then y[2], of the last 64 host samples newest first from position; y[1], then
        // y[2], oldest first from reversedStart. y[0] meets only the centre tap, 32 host
        // samples later, through the centre delay.
        alignas (64) std::array<double, 8 * kRing> rings1 {};
        alignas (64) std::array<double, 8 * kRing> rings2 {};
        std::array<StereoFrame, kCentreDelay> centre {};
        int position = 0;
        int reversedStart = 0;
        int centreIndex = 0;
        // Starts idle, as Decimator4 does.
        int zeroRun = 512;
    };

private:
    const OversamplerKernel* kernel = nullptr;
    History history;
};

// Interpolation and decimation with nothing between them, as the one host-rate filter they make
// together, for both channels at once: about a third of their work. Its output is theirs up to
// rounding. It keeps the inputs its taps reach, which are all an interpolator and a decimator
// need to be put back as if they had run all along.
class StereoThroughFilter
{
public:
    static constexpr int kReach = OversamplerKernel::kThroughTaps;

    void bind (const OversamplerKernel& k) noexcept;
    void reset() noexcept;
    void process (const double* x1, const double* x2, int count, StereoFrame* out) noexcept;
    // Takes in count inputs without filtering them.
    void hear (const double* x1, const double* x2, int count) noexcept;
    // The last count (at most kReach) inputs, oldest first.
    void recent (double* x1, double* x2, int count) const noexcept;
    bool isIdle() const noexcept { return history.zeroRun > kReach; }

    // The state the vector kernel works on: each channel's last kReach inputs.
    using History = MirroredHistory<kReach>;

private:
    const OversamplerKernel* kernel = nullptr;
    History history;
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

        void process (const double* x1, const double* x2, int count, double* out1, double* out2) noexcept
        {
            for (int i = 0; i < count; ++i)
                process (x1[i], x2[i], out1 + 4 * i, out2 + 4 * i);
        }

        void hear (const double* x1, const double* x2, int count) noexcept
        {
            double y[4];
            for (int i = 0; i < count; ++i)
            {
                first.process (x1[i], y);
                second.process (x2[i], y);
            }
        }

        void hearWholeHistory (const double* x1, const double* x2) noexcept { hear (x1, x2, kUpsamplerIdleAfter); }

        void reset() noexcept
        {
            first.reset();
            second.reset();
        }

        bool isIdle() const noexcept { return first.isIdle() && second.isIdle(); }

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

        void process (const double* y1, const double* y2, int count, StereoFrame* out) noexcept
        {
            for (int i = 0; i < count; ++i)
                out[i] = process (y1 + 4 * i, y2 + 4 * i);
        }

        void hear (const double* y1, const double* y2, int count) noexcept
        {
            for (int i = 0; i < count; ++i)
                process (y1 + 4 * i, y2 + 4 * i);
        }

        void reset() noexcept
        {
            first.reset();
            second.reset();
        }

        bool isIdle() const noexcept { return first.isIdle() && second.isIdle(); }

    private:
        Decimator4 first, second;
    };

    using Through = StereoThroughFilter;
};

// ...and the vectorised ones.
struct VectorResampling
{
    using Up = StereoUpsampler4;
    using Down = StereoDecimator4;
    using Through = StereoThroughFilter;
};

} // namespace orlo
