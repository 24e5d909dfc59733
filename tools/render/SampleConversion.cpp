/*
 * Converts between the integer or float words that the format readers and writers exchange and
 * doubles scaled to full scale.
 */
#include "tools/render/SampleConversion.h"

#include <cmath>
#include <cstring>

namespace orlo::render
{

void fromReaderSamples (const int* src, double* dst, int n, bool floatData) noexcept
{
    if (floatData)
    {
        for (int i = 0; i < n; ++i)
        {
            float f;
            std::memcpy (&f, src + i, sizeof f);
            dst[i] = static_cast<double> (f);
        }
        return;
    }

    // Dividing by 2^31 maps the most negative word to exactly -1.0, and every 32-bit integer fits
    // a double exactly.
    constexpr double scale = 1.0 / 2147483648.0;
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<double> (src[i]) * scale;
}

std::int64_t toWriterSamples (const double* src, int* dst, int n, SampleFormat format) noexcept
{
    if (format == SampleFormat::float32)
    {
        for (int i = 0; i < n; ++i)
        {
            const float f = static_cast<float> (src[i]);
            std::memcpy (dst + i, &f, sizeof f);
        }
        return 0;
    }

    const int bits = bitsOf (format);
    const double full = std::ldexp (1.0, bits - 1);
    const double top = full - 1.0;
    // For 16 bits: full is 32768, top 32767 and shift 16, so 0.5 becomes 16384 and then
    // 0x40000000, while 1.0 is limited to 32767.
    const int shift = 32 - bits;
    std::int64_t limited = 0;

    for (int i = 0; i < n; ++i)
    {
        double v = std::nearbyint (src[i] * full);
        if (! (v >= -full)) // also catches NaN
        {
            limited += std::isnan (v) ? 0 : 1;
            // A NaN is written as zero and is not counted as limited.
            v = std::isnan (v) ? 0.0 : -full;
        }
        else if (v > top)
        {
            ++limited;
            v = top;
        }
        // Shifting as unsigned keeps negative values out of a signed left shift.
        dst[i] = static_cast<int> (static_cast<std::uint32_t> (static_cast<std::int32_t> (v)) << shift);
    }
    return limited;
}

} // namespace orlo::render
