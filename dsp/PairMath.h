#pragma once

#include <cmath>
#include <cstdint>

namespace orlo::pair
{

// Both channels of a stereo stage in one register: the compiler's generic vectors, which are
// the baseline SSE2 registers on any x86-64 and need no run-time dispatch. Every operation is
// the scalar one lane by lane, so a stage written with them rounds as its scalar form would.
using Pair = double __attribute__ ((vector_size (16)));
using Bits = std::int64_t __attribute__ ((vector_size (16)));

inline Pair splat (double v) noexcept { return Pair { v, v }; }

inline Pair select (Bits mask, Pair yes, Pair no) noexcept
{
    return reinterpret_cast<Pair> ((reinterpret_cast<Bits> (yes) & mask) | (reinterpret_cast<Bits> (no) & ~mask));
}

inline Pair abs (Pair x) noexcept { return reinterpret_cast<Pair> (reinterpret_cast<Bits> (x) & Bits { INT64_MAX, INT64_MAX }); }

// All-ones where x is neither infinite nor NaN.
inline Bits finite (Pair x) noexcept { return (x - x) == splat (0.0); }

// Zero where |x| < 1e-30. Such values are silence to any listener, but their products underflow,
// and every underflowing operation takes the processor a slow assist, for each sample of a tail.
inline Pair flushTiny (Pair x) noexcept { return select (abs (x) < splat (1.0e-30), splat (0.0), x); }

// 2^(j / 128) for j = 0..127.
struct ExpTable
{
    double values[128];

    ExpTable() noexcept
    {
        for (int j = 0; j < 128; ++j)
            values[j] = std::exp2 (j / 128.0);
    }

    static const ExpTable& get() noexcept
    {
        static const ExpTable table;
        return table;
    }
};

// exp(x) for 0 <= x <= 700 to about 1 ulp, short on latency because the stages wait for it:
// x = (128 q + j) ln 2 / 128 + r with |r| <= ln 2 / 256, 2^(j / 128) from a table, exp(r) from
// five terms of its series (the sixth is below 1e-18), 2^q put straight into the exponent bits.
inline Pair expNonNegative (Pair x) noexcept
{
    static const ExpTable& table = ExpTable::get();
    const Pair shifter = splat (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const Pair t = x * splat (184.66496523378731) + shifter; // 128 / ln 2
    const Pair n = t - shifter;
    // ln 2 / 128 in two parts; the first has trailing zero bits, so n times it is exact.
    const Pair r = (x - n * splat (0.693147180369123816490 / 128.0)) - n * splat (1.90821492927058770002e-10 / 128.0);

    const Bits k = reinterpret_cast<Bits> (t) - reinterpret_cast<Bits> (shifter);
    const Bits j = k & Bits { 127, 127 };
    const Pair tableValue { table.values[j[0]], table.values[j[1]] };
    const Pair scale = reinterpret_cast<Pair> (((k >> 7) + Bits { 1023, 1023 }) << 52);

    // Estrin's scheme: the terms are summed in pairs so few operations wait on each other. The
    // series less its leading 1 is small, so adding the table value last rounds only once.
    const Pair r2 = r * r;
    const Pair mid = splat (0.5) + r * splat (1.0 / 6.0);
    const Pair high = splat (1.0 / 24.0) + r * splat (1.0 / 120.0);
    const Pair excess = r + r2 * (mid + r2 * high);
    return (tableValue + tableValue * excess) * scale;
}

// tanh(x) as 1 - 2 / (exp(2 |x|) + 1) with the sign of x, to within a few 1e-16 absolute.
// From |x| = 22 on the expression is exactly 1, so larger values are held there.
inline Pair tanh (Pair x) noexcept
{
    const Bits sign = reinterpret_cast<Bits> (x) & Bits { INT64_MIN, INT64_MIN };
    Pair a = abs (x);
    a = select (a < splat (22.0), a, splat (22.0));
    const Pair t = splat (1.0) - splat (2.0) / (expNonNegative (a + a) + splat (1.0));
    return reinterpret_cast<Pair> (reinterpret_cast<Bits> (t) | sign);
}

} // namespace orlo::pair
