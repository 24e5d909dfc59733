// The vector exponential, logarithm and tanh, on every instruction set this machine runs, against
// the standard library in long double over the arguments the engine gives them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "tests/dsp/LaneMathTest.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "dsp/LaneMath.h"
#include "dsp/TargetChoice.h"

HWY_BEFORE_NAMESPACE();
namespace orlo::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Which function runs over the values, in place; the size is a multiple of every vector length.
void ApplyLaneMath (int which, double* values, std::size_t count)
{
    const hn::ScalableTag<double> d;
    for (std::size_t i = 0; i < count; i += hn::Lanes (d))
    {
        const auto v = hn::LoadU (d, values + i);
        const auto r = which == 0 ? ExpLanes (d, v) : which == 1 ? LogLanes (d, v) : which == 2 ? TanhLanes (d, v) : DecibelsLanes (d, v);
        hn::StoreU (r, d, values + i);
    }
}

// The functions of two arguments, into out: 0 ExpOfProductLanes (a, b), 1
// TanhOfDoubledProductLanes (a, b).
void ApplyPairMath (int which, const double* a, const double* b, double* out, std::size_t count)
{
    const hn::ScalableTag<double> d;
    for (std::size_t i = 0; i < count; i += hn::Lanes (d))
    {
        const auto x = hn::LoadU (d, a + i);
        const auto y = hn::LoadU (d, b + i);
        const auto r = which == 0 ? ExpOfProductLanes (d, x, y) : TanhOfDoubledProductLanes (d, x, y);
        hn::StoreU (r, d, out + i);
    }
}
} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <gtest/gtest.h>

namespace orlo
{
HWY_EXPORT (ApplyLaneMath);
HWY_EXPORT (ApplyPairMath);
}

namespace
{

using namespace orlo;

constexpr std::size_t kBlock = 64;

// From lo to hi, both ends included, in equal steps or equal ratios, padded to whole vectors
// with the last value.
std::vector<double> sweep (double lo, double hi, int steps, bool geometric)
{
    std::vector<double> v;
    for (int n = 0; n <= steps; ++n)
    {
        const double f = static_cast<double> (n) / steps;
        v.push_back (n == steps ? hi : geometric ? lo * std::pow (hi / lo, f) : lo + (hi - lo) * f);
    }
    while (v.size() % kBlock != 0)
        v.push_back (hi);
    return v;
}

struct Range
{
    const char* what;
    int which; // 0 exp, 1 log, 2 tanh, 3 decibels
    double lo, hi;
    bool geometric;
};

class LaneMathEachTarget : public ::testing::TestWithParam<std::int64_t>
{
};

// Four ulp of relative error, well inside what keeps the engine on its scalar reference.
TEST_P (LaneMathEachTarget, MatchesTheStandardLibraryOverTheEngineRanges)
{
    const auto apply = HWY_DISPATCH_TABLE (ApplyLaneMath)[targets::chooseFor (GetParam(), [] { return targets::best(); })];
    const double bound = 4.0 * std::ldexp (1.0, -52);
    const Range ranges[] = {
        { "curve decay -k/12", 0, -100.0 / 12.0, 0.0, false },
        { "gain -gr ln10/20", 0, -36.0 * std::log (10.0) / 20.0, 0.0, false },
        { "tanh's exp(2|z|)", 0, 0.0, 44.0, false },
        { "tiny arguments", 0, -1.0e-300, 1.0e-12, false },
        { "far ends", 0, -700.0, 700.0, false },
        { "detector magnitudes", 1, 1.0e-10, 1.0e10, true },
        { "near one", 1, 1.0 - 1.0e-6, 1.0 + 1.0e-6, false },
        { "around sqrt(2)", 1, 1.41421356, 1.41421357, false },
        // Every segment the mantissa is brought near 1 from, below and above sqrt(1/2), and each
        // boundary between them, 2^(+-0.1) and 2^(+-0.3), closely.
        { "mantissa segments", 1, 0.70, 1.42, false },
        { "around 2^-0.3", 1, 0.81225239, 0.81225240, false },
        { "around 2^-0.1", 1, 0.93303299, 0.93303300, false },
        { "around 2^0.1", 1, 1.07177346, 1.07177347, false },
        { "around 2^0.3", 1, 1.23114441, 1.23114442, false },
        { "2^0.3 an octave down", 1, 0.61557220, 0.61557221, false },
        { "detector levels", 3, 1.0e-10, 1.0e10, true },
        { "levels near 0 dB", 3, 0.70, 1.42, false },
        { "levels near 0 dB, closely", 3, 1.0 - 1.0e-6, 1.0 + 1.0e-6, false },
    };
    for (const auto& range : ranges)
    {
        auto x = sweep (range.lo, range.hi, 20011, range.geometric);
        auto y = x;
        apply (range.which, y.data(), y.size());
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            const long double xl = x[n];
            const double want = static_cast<double> (range.which == 0   ? std::exp (xl)
                                                     : range.which == 1 ? std::log (xl)
                                                                        : 20.0L * std::log10 (xl));
            if (want == 0.0)
                EXPECT_EQ (y[n], 0.0) << range.what << " x=" << x[n];
            else
                ASSERT_LE (std::abs (y[n] - want), bound * std::abs (want)) << range.what << " x=" << x[n];
        }
    }
}

// The exact values the engine leans on: nothing compressed is exactly unity gain, 0 dB is exactly
// unity, and tanh saturates cleanly with its sign.
TEST_P (LaneMathEachTarget, ExactPointsAndTanhAgainstItsDefinition)
{
    const auto apply = HWY_DISPATCH_TABLE (ApplyLaneMath)[targets::chooseFor (GetParam(), [] { return targets::best(); })];
    std::vector<double> e (kBlock, 0.0), l (kBlock, 1.0);
    apply (0, e.data(), e.size());
    apply (1, l.data(), l.size());
    EXPECT_EQ (e[0], 1.0);
    EXPECT_EQ (l[0], 0.0);

    auto x = sweep (-30.0, 30.0, 6007, false);
    auto y = x;
    apply (2, y.data(), y.size());
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR (y[n], std::tanh (x[n]), 1.0e-15) << "x=" << x[n];
    EXPECT_EQ (y.front(), -1.0);
    EXPECT_EQ (y.back(), 1.0);
}

// The exponential of a product, reduced from its factors before the product is formed, against
// exp of the rounded product.
TEST_P (LaneMathEachTarget, ExponentialOfAProductMatchesThatOfTheRoundedProduct)
{
    const auto apply = HWY_DISPATCH_TABLE (ApplyPairMath)[targets::chooseFor (GetParam(), [] { return targets::best(); })];
    const double bound = 4.0 * std::ldexp (1.0, -52);
    struct Case
    {
        const char* what;
        double aLo, aHi, b;
    };
    const Case cases[] = {
        { "curve decay, k times -1/12", 0.0, 100.0, -1.0 / 12.0 },
        { "gain, gr times -ln10/20", 0.0, 36.0, -0.11512925464970228420 },
        { "far ends", -1400.0, 1400.0, 0.5 },
        { "tanh's exp(2|z|), the gain times 2|input|/level", 0.0, 1.0, 44.0 },
    };
    for (const auto& c : cases)
    {
        const auto a = sweep (c.aLo, c.aHi, 20011, false);
        const std::vector<double> b (a.size(), c.b);
        std::vector<double> y (a.size());
        apply (0, a.data(), b.data(), y.data(), y.size());
        for (std::size_t n = 0; n < a.size(); ++n)
        {
            const long double want = std::exp (static_cast<long double> (a[n] * b[n]));
            ASSERT_LE (std::abs (y[n] - want), bound * want) << c.what << " a=" << a[n];
        }
    }
}

// tanh from the factors of its doubled argument, against tanh in long double:
// within 1e-15 everywhere, 0 at 0, and exactly 1 from an argument of 22 on, however large the
// parts (a product far beyond the exponential's range must not overflow into NaN).
TEST_P (LaneMathEachTarget, TanhFromTheFactorsOfItsDoubledArgument)
{
    const auto apply = HWY_DISPATCH_TABLE (ApplyPairMath)[targets::chooseFor (GetParam(), [] { return targets::best(); })];
    struct Case
    {
        const char* what;
        double aLo, aHi, b; // a swept, b fixed
    };
    const Case cases[] = {
        { "gain times 2|input|/level", 0.0, 1.0, 60.0 },
        { "small arguments", 0.0, 1.0e-3, 1.0 },
        { "a product far past 44", 0.5, 1.0, 1.0e9 },
    };
    for (const auto& c : cases)
    {
        const auto a = sweep (c.aLo, c.aHi, 6007, false);
        const std::vector<double> b (a.size(), c.b);
        std::vector<double> y (a.size());
        apply (1, a.data(), b.data(), y.data(), y.size());
        for (std::size_t n = 0; n < a.size(); ++n)
        {
            const long double twice = static_cast<long double> (a[n]) * b[n];
            const long double want = std::tanh (twice / 2.0L);
            if (twice >= 44.0L)
                ASSERT_EQ (y[n], 1.0) << c.what << " a=" << a[n];
            else
                ASSERT_NEAR (y[n], static_cast<double> (want), 1.0e-15) << c.what << " a=" << a[n];
        }
        if (c.aLo == 0.0)
        {
            EXPECT_EQ (y.front(), 0.0) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, LaneMathEachTarget, ::testing::ValuesIn (targets::available()),
                          [] (const ::testing::TestParamInfo<std::int64_t>& target) { return std::string (hwy::TargetName (target.param)); });

} // namespace
#endif
