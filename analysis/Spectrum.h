#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlo
{

// Magnitude spectrum in dBFS of one frame of samples: periodic 4-term Blackman-Harris
// window and an in-place radix-2 FFT. Buffers and tables are made once, here; analysing
// allocates only when the output has to grow.
class Spectrum
{
public:
    static constexpr std::uint64_t kDefaultSize = 8192;
    static constexpr float kSilenceDb = -160.0f;

    // n must be a power of two, at least 2; anything else gets the default size.
    explicit Spectrum (std::uint64_t n = kDefaultSize);

    std::uint64_t size() const noexcept { return N; }
    std::uint64_t numBins() const noexcept { return N / 2 + 1; }

    // Reads size() samples; fills out with numBins() values. A full-scale sine on a bin
    // reads 0 dBFS; a non-finite sample counts as silence.
    void magnitudesDb (const float* samples, std::vector<float>& out);

private:
    std::uint64_t N;
    std::vector<double> analysisWindow;
    std::vector<double> re, im;
    std::vector<double> cosTable, sinTable;
    double windowSum = 0.0;
};

} // namespace orlo
