#pragma once

#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orlo
{

// The processor's mono input and output for the live spectrum. Only the audio thread
// writes, and only while enabled; the message thread reads without locks. Counters go
// out with release after a block's samples and come in with acquire, and the samples are
// relaxed atomics (plain aligned stores on the target), so there is no data race. A
// snapshot that overlaps a write may mix two blocks: one frame of display, no more.
struct ScopeTap
{
    static constexpr std::size_t kRingSize = 65536; // a power of two: indices wrap by mask
    static constexpr std::uint64_t kRingMask = kRingSize - 1;

    using Ring = std::array<std::atomic<float>, kRingSize>;

    Ring inputRing;
    Ring outputRing;
    std::atomic<std::uint64_t> inputWritten { 0 };
    std::atomic<std::uint64_t> outputWritten { 0 };
    std::atomic<std::uint64_t> inputStart { 0 };
    std::atomic<std::uint64_t> outputStart { 0 };
    std::atomic<double> sampleRate { 48000.0 }; // the host rate
    std::atomic<bool> enabled { false };

    ScopeTap() noexcept
    {
        for (auto* ring : { &inputRing, &outputRing })
            for (auto& s : *ring)
                s.store (0.0f, std::memory_order_relaxed);
    }

    ScopeTap (const ScopeTap&) = delete;
    ScopeTap& operator= (const ScopeTap&) = delete;

    //==========================================================================
    // Message thread. What was written before enabling reads as silence afterwards.
    void enable() noexcept
    {
        inputStart.store (inputWritten.load (std::memory_order_acquire), std::memory_order_relaxed);
        outputStart.store (outputWritten.load (std::memory_order_acquire), std::memory_order_relaxed);
        enabled.store (true, std::memory_order_release);
    }

    void disable() noexcept { enabled.store (false, std::memory_order_release); }

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    // The newest n samples, oldest first; n may exceed the ring, the excess reads as zeros.
    void snapshotInput (float* dest, std::size_t n) const noexcept { snapshot (inputRing, inputWritten, inputStart, dest, n); }
    void snapshotOutput (float* dest, std::size_t n) const noexcept { snapshot (outputRing, outputWritten, outputStart, dest, n); }

    //==========================================================================
    // Audio thread, once per block of k frames. Pass right as nullptr for a single
    // channel; with two the ring takes their mean.
    template <typename Sample>
    void appendInput (const Sample* left, const Sample* right, int k) noexcept
    {
        append (inputRing, inputWritten, left, right, k);
    }

    template <typename Sample>
    void appendOutput (const Sample* left, const Sample* right, int k) noexcept
    {
        append (outputRing, outputWritten, left, right, k);
    }

private:
    template <typename Sample>
    static void append (Ring& ring, std::atomic<std::uint64_t>& written, const Sample* left, const Sample* right, int k) noexcept
    {
        if (k <= 0)
            return;

        // The audio thread is the only writer of the counter.
        const std::uint64_t w = written.load (std::memory_order_relaxed);
        for (int j = 0; j < k; ++j)
        {
            const double l = static_cast<double> (left[j]);
            const double v = right != nullptr ? (static_cast<double> (right[j]) + l) * 0.5 : l;
            // Beyond float range the conversion would give infinity: store silence, as for NaN.
            const float f = (std::isfinite (v) && std::fabs (v) <= static_cast<double> (FLT_MAX)) ? static_cast<float> (v) : 0.0f;
            ring[(w + static_cast<std::uint64_t> (j)) & kRingMask].store (f, std::memory_order_relaxed);
        }
        written.store (w + static_cast<std::uint64_t> (k), std::memory_order_release);
    }

    static void snapshot (const Ring& ring, const std::atomic<std::uint64_t>& written, const std::atomic<std::uint64_t>& start,
                          float* dest, std::size_t n) noexcept
    {
        // Start first: it only ever takes values the counter had already reached.
        const std::uint64_t s = start.load (std::memory_order_relaxed);
        const std::uint64_t w = written.load (std::memory_order_acquire);
        const std::uint64_t available = w >= s ? w - s : 0;

        for (std::size_t p = 0; p < n; ++p)
        {
            const std::uint64_t age = static_cast<std::uint64_t> (n - p);
            dest[p] = (age <= available && age <= kRingSize) ? ring[(w - age) & kRingMask].load (std::memory_order_relaxed) : 0.0f;
        }
    }
};

} // namespace orlo
