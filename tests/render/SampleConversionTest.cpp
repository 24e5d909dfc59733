/*
 * Tests converting double samples into the 32-bit words handed to the format writers, and reader
 * words back into doubles. Integer depths are rounded and left-aligned, out-of-range values are
 * limited and counted, float words carry the float's bits, and every 16-bit code survives a round
 * trip.
 */
#include "tools/render/SampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using namespace orlo::render;

// Converts one sample and returns its word; when asked, it also stores what toWriterSamples
// returns, the count of samples that had to be limited.
int writerSample (double x, SampleFormat f, std::int64_t* limited = nullptr)
{
    int out = 0;
    const auto n = toWriterSamples (&x, &out, 1, f);
    if (limited != nullptr)
        *limited = n;
    return out;
}

// Integers are rounded to their own depth and left-aligned, so the format writers,
// which shift them back down, store exactly the rounded value.
TEST (SampleConversion, IntegersRoundToTheirDepth)
{
    struct Case
    {
        double x;
        SampleFormat format;
        std::int64_t value; // at the format's depth
        std::int64_t limited;
    };
    const double lsb16 = 1.0 / 32768.0, lsb24 = 1.0 / 8388608.0;

    // +1.0 is one code past the int16 top, so it becomes 32767 and counts as limited, while -1.0
    // is exactly -32768 and does not; NaN becomes 0 uncounted.
    const Case cases[] {
        { 0.5, SampleFormat::int16, 16384, 0 },
        { -1.0, SampleFormat::int16, -32768, 0 },
        { 1.0, SampleFormat::int16, 32767, 1 },
        { 7.0, SampleFormat::int16, 32767, 1 },
        { -1.5, SampleFormat::int16, -32768, 1 },
        { 3.4 * lsb16, SampleFormat::int16, 3, 0 },
        { -2.6 * lsb16, SampleFormat::int16, -3, 0 },
        { 2.5 * lsb16, SampleFormat::int16, 2, 0 }, // ties to even
        { 0.25, SampleFormat::int24, 2097152, 0 },
        { -7.6 * lsb24, SampleFormat::int24, -8, 0 },
        { 1.0, SampleFormat::int24, 8388607, 1 },
        { -0.5, SampleFormat::int8, -64, 0 },
        { std::numeric_limits<double>::quiet_NaN(), SampleFormat::int24, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // -1 makes an unwritten count fail, since every case expects 0 or 1.
        std::int64_t limited = -1;
        const int bits = bitsOf (c.format);
        const int v = writerSample (c.x, c.format, &limited);
        // Shifts back down to the format's depth: for int16 the shift is 16, so 0.5, stored as
        // 16384 << 16, reads back as 16384.
        EXPECT_EQ (v >> (32 - bits), c.value) << c.x << " at " << bits << " bits";
        // The bits below the depth must all be zero.
        EXPECT_EQ (v & ((1 << (32 - bits)) - 1), 0) << c.x;
        EXPECT_EQ (limited, c.limited) << c.x;
    }
}

TEST (SampleConversion, FloatsPassAsTheirBits)
{
    const int v = writerSample (0.1, SampleFormat::float32);
    float f;
    // The word holds the float's bit pattern, not a scaled integer.
    std::memcpy (&f, &v, sizeof f);
    EXPECT_EQ (f, 0.1f);

    // Above full scale a float keeps its value.
    std::int64_t limited = -1;
    const int loud = writerSample (2.5, SampleFormat::float32, &limited);
    std::memcpy (&f, &loud, sizeof f);
    EXPECT_EQ (f, 2.5f);
    EXPECT_EQ (limited, 0);
}

TEST (SampleConversion, EverySixteenBitCodeSurvivesTheRoundTrip)
{
    std::vector<int> codes, back (65536);
    for (int c = -32768; c < 32768; ++c)
        codes.push_back (static_cast<int> (static_cast<std::uint32_t> (c) << 16));
    std::vector<double> samples (codes.size());
    // false reads the words as integers; the float test below passes true.
    fromReaderSamples (codes.data(), samples.data(), static_cast<int> (codes.size()), false);
    EXPECT_EQ (samples.front(), -1.0);
    // Index 32768 + 16384 holds code 16384, half of full scale.
    EXPECT_EQ (samples[32768 + 16384], 0.5);

    EXPECT_EQ (toWriterSamples (samples.data(), back.data(), static_cast<int> (samples.size()), SampleFormat::int16), 0);
    EXPECT_EQ (back, codes);
}

TEST (SampleConversion, ReaderFloatsAreExact)
{
    const float values[] { 0.1f, -1.75f, 3.0e-8f };
    int bits[3];
    std::memcpy (bits, values, sizeof values);
    double out[3];
    fromReaderSamples (bits, out, 3, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (out[i], static_cast<double> (values[i]));
}

} // namespace
