// Vector versions of the engine's transcendentals (dsp/FastMath.h) for Highway kernels.
//
// Include this after hwy/highway.h from a file that is compiled once per target through
// hwy/foreach_target.h; like Highway's own -inl headers it defines its functions once per
// target, inside orlo::HWY_NAMESPACE. Every function works on any Highway vector of doubles.
//
// ExpLanes and LogLanes stand in for Highway's Exp and Log on the compressor's feedback path,
// where each sample waits for the last: they cover only the arguments the engine gives them, and
// their polynomials are evaluated in Estrin form, so the chain a sample waits on is a few
// multiply-adds deep instead of a dozen. Both stay within about 4 ulp (relative 1e-15).

#if defined(ORLO_DSP_LANE_MATH_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORLO_DSP_LANE_MATH_H_
#undef ORLO_DSP_LANE_MATH_H_
#else
#define ORLO_DSP_LANE_MATH_H_
#endif

#include "dsp/Vanishing.h"
#include "hwy/highway.h"

#include <cmath>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace orlo::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace lanemath
{
    // exp(x) = poly scale, for callers that fold the last multiplication into their own.
    template <class V>
    struct ExpParts
    {
        V poly, scale;
    };

    // 1.5 * 2^52: adding it rounds to an integer, which then sits in the low bits.
    constexpr double kShifter = 6755399441055744.0;
    constexpr double kLog2E = 1.4426950408889634074;

    // exp(r) for |r| <= ln2 / 2 by its Taylor series to r^12, in Estrin form: the first term
    // left out, |r|^13 / 13! e^|r|, is below 2.5e-16 relative.
    template <class D, class V>
    HWY_INLINE V expSeries (D d, V r)
    {
        const V r2 = hn::Mul (r, r);
        const V r4 = hn::Mul (r2, r2);
        const V r8 = hn::Mul (r4, r4);
        const V a0 = hn::MulAdd (r, hn::Set (d, 1.0), hn::Set (d, 1.0));
        const V a1 = hn::MulAdd (r, hn::Set (d, 1.0 / 6.0), hn::Set (d, 1.0 / 2.0));
        const V a2 = hn::MulAdd (r, hn::Set (d, 1.0 / 120.0), hn::Set (d, 1.0 / 24.0));
        const V a3 = hn::MulAdd (r, hn::Set (d, 1.0 / 5040.0), hn::Set (d, 1.0 / 720.0));
        const V a4 = hn::MulAdd (r, hn::Set (d, 1.0 / 362880.0), hn::Set (d, 1.0 / 40320.0));
        const V a5 = hn::MulAdd (r, hn::Set (d, 1.0 / 39916800.0), hn::Set (d, 1.0 / 3628800.0));
        const V b0 = hn::MulAdd (r2, a1, a0);
        const V b1 = hn::MulAdd (r2, a3, a2);
        const V b2 = hn::MulAdd (r2, hn::Set (d, 1.0 / 479001600.0), a5);
        const V c0 = hn::MulAdd (r4, b1, b0);
        const V c1 = hn::MulAdd (r2, b2, a4);
        return hn::MulAdd (r8, c1, c0);
    }

    // x = n ln2 + r with |r| <= ln2 / 2, and exp(r) by expSeries. Where multiply-adds fuse, r comes
    // from a single one with ln 2 rounded, r = x - n ln2r, exact before it rounds; what the rounded ln 2
    // leaves out, n (ln2 - ln2r) below 2.4e-14 in size, goes into the scale off the path that
    // waits on r: exp(-n (ln2 - ln2r)) = 1 - n (ln2 - ln2r) to well below a rounding.
    // n comes in as t = kShifter + n, from x or from the factors of a product; one off from the
    // nearest at a half only takes |r| a hair past ln2 / 2, where the bound still holds.
    template <class D, class V>
    HWY_INLINE ExpParts<V> expPartsAt (D d, V x, V t)
    {
        const hn::RebindToSigned<D> di;
        const V shifter = hn::Set (d, kShifter);
        const V n = hn::Sub (t, shifter);
        // 2^n built directly: the low 12 bits of t hold n.
        const V power = hn::BitCast (d, hn::ShiftLeft<52> (hn::Add (hn::BitCast (di, t), hn::Set (di, 1023))));
#if HWY_NATIVE_FMA
        const V r = hn::NegMulAdd (n, hn::Set (d, 6.93147180559945286227e-01), x);
        // ln 2 - ln2r, ln2r being the double nearest ln 2.
        const V scale = hn::NegMulAdd (power, hn::Mul (n, hn::Set (d, 2.3190468138462996154e-17)), power);
#else
        // Without a fused multiply-add, ln 2 in two parts; the first has its low 21 bits clear,
        // so n times it is exact.
        V r = hn::NegMulAdd (n, hn::Set (d, 6.93147180369123816490e-01), x);
        r = hn::NegMulAdd (n, hn::Set (d, 1.90821492927058770002e-10), r);
        const V scale = power;
#endif
        return { expSeries (d, r), scale };
    }

    template <class D, class V>
    HWY_INLINE ExpParts<V> expParts (D d, V x)
    {
        return expPartsAt (d, x, hn::MulAdd (x, hn::Set (d, kLog2E), hn::Set (d, kShifter)));
    }

    // exp(a b): n comes straight from a, beside the product rather than after it.
    template <class D, class V>
    HWY_INLINE ExpParts<V> expPartsOfProduct (D d, V a, V b)
    {
        return expPartsAt (d, hn::Mul (a, b), hn::MulAdd (a, hn::Mul (b, hn::Set (d, kLog2E)), hn::Set (d, kShifter)));
    }

    // tanh(|x|) = (e - 1) / (e + 1) with e = exp(2|x|) = poly scale: both multiply-adds round
    // once, and the division waits on nothing after the polynomial.
    template <class D, class V>
    HWY_INLINE V tanhFrom (D d, const ExpParts<V>& e)
    {
        const V one = hn::Set (d, 1.0);
        return hn::Div (hn::MulSub (e.poly, e.scale, one), hn::MulAdd (e.poly, e.scale, one));
    }
} // namespace lanemath

// exp(x) for |x| <= 700.
template <class D, class V>
HWY_INLINE V ExpLanes (D d, V x)
{
    const auto parts = lanemath::expParts (d, x);
    return hn::Mul (parts.poly, parts.scale);
}

// exp(a b) for |a b| <= 700, as ExpLanes of the rounded product, for callers whose argument is
// a product on a path that waits: the reduction starts from a without waiting for the product.
template <class D, class V>
HWY_INLINE V ExpOfProductLanes (D d, V a, V b)
{
    const auto parts = lanemath::expPartsOfProduct (d, a, b);
    return hn::Mul (parts.poly, parts.scale);
}

namespace lanemath
{
    // A logarithm's unit: the result is unit ln(x). ln 2 and ln(factor_j) (see logIn) in that
    // unit in two parts each; ln 2's first part has its low 21 bits clear, so k times it is exact.
    struct LogUnit
    {
        double unit;
        double ln2High, ln2Low;
        double factorHigh[5], factorLow[5]; // for j = 2, 1, 0, -1, -2
    };

    constexpr LogUnit kNatural { 1.0,
                                 6.93147180369123816490e-01,
                                 1.90821492927058770002e-10,
                                 { -0.27725887222397816, -0.13862943611198908, 0.0, 0.13862943611198913, 0.2772588722239781 },
                                 { -2.6439981352342455e-17, 9.72331045359877e-19, 0.0, 6.474135772693532e-18, -2.5248052593280084e-17 } };
    // 20 / ln 10 and 20 log10(2).
    constexpr LogUnit kDecibel { 8.685889638065037,
                                 6.020599912852049,
                                 4.275750303734107e-10,
                                 { -2.40823996531185, -1.204119982655925, 0.0, 1.2041199826559255, 2.408239965311849 },
                                 { -6.829477304561373e-17, 8.912555365832549e-17, 0.0, 1.3628158743380678e-17, 2.535290100885874e-17 } };

    // unit ln(x) for normal positive x, where multiply-adds fuse without a division. x = 2^k m
    // with m in [sqrt(1/2), sqrt(2)); m is brought near 1 by the nearest of five fixed factors
    // rc_j ~ 2^(-j/5), j = -2..2, chosen by comparisons, so u = m rc_j - 1 has |u| <= 2^0.1 - 1
    // < 0.0718; then ln m = ln(1 + u) - ln(rc_j), with ln(rc_j) of the rounded factor. ln(1 + u)
    // by its series to u^15: the rest is below |u|^16 / 16 / (1 - |u|), under 1e-18 of the
    // result. Near 1 the factor is 1 and the result keeps its full relative precision; elsewhere
    // |ln(rc_j)| >= 0.138 is at most twice the result, so the sum costs little of it. The unit
    // rides in the coefficients, so it costs no multiplication at the end.
    template <class D, class V>
    HWY_INLINE V logIn (D d, V x, const LogUnit& c)
    {
        const hn::RebindToSigned<D> di;
        const auto bits = hn::BitCast (di, x);
        // Measured from sqrt(1/2), the exponent field is k.
        const auto offset = hn::Sub (bits, hn::Set (di, static_cast<std::int64_t> (0x3FE6A09E667F3BCDLL)));
        const auto k = hn::ShiftRight<52> (offset);
        const V m = hn::BitCast (d, hn::Sub (bits, hn::ShiftLeft<52> (k)));
        // k as a double without a conversion instruction: 1.5 * 2^52 + k is exact.
        const V shifter = hn::Set (d, 6755399441055744.0);
        const V kd = hn::Sub (hn::BitCast (d, hn::Add (k, hn::BitCast (di, shifter))), shifter);
#if HWY_NATIVE_FMA
        // The factor and ln(factor) from the segment of [sqrt(1/2), sqrt(2)) m is in, the
        // boundaries at 2^(+-0.1) and 2^(+-0.3).
        const auto up1 = hn::Ge (m, hn::Set (d, 1.0717734625362931));
        const auto up2 = hn::Ge (m, hn::Set (d, 1.2311444133449163));
        const auto down1 = hn::Lt (m, hn::Set (d, 0.9330329915368074));
        const auto down2 = hn::Lt (m, hn::Set (d, 0.8122523963562356));
        const auto pick = [&] (const double (&v)[5]) {
            return hn::IfThenElse (up1, hn::IfThenElse (up2, hn::Set (d, v[0]), hn::Set (d, v[1])),
                                   hn::IfThenElse (down1, hn::IfThenElse (down2, hn::Set (d, v[4]), hn::Set (d, v[3])), hn::Set (d, v[2])));
        };
        constexpr double factors[5] { 0.757858283255199, 0.8705505632961241, 1.0, 1.148698354997035, 1.3195079107728942 };
        const V u = hn::MulSub (m, pick (factors), hn::Set (d, 1.0));
        const V u2 = hn::Mul (u, u);
        const V u4 = hn::Mul (u2, u2);
        const V u8 = hn::Mul (u4, u4);
        // The lower part of k ln2 - ln(factor) rides in with the first term.
        const V low = hn::MulSub (kd, hn::Set (d, c.ln2Low), pick (c.factorLow));
        const double w = c.unit;
        const V p0 = hn::MulAdd (u, hn::Set (d, w), low);
        const V p1 = hn::MulAdd (u, hn::Set (d, w / 3.0), hn::Set (d, -w / 2.0));
        const V p2 = hn::MulAdd (u, hn::Set (d, w / 5.0), hn::Set (d, -w / 4.0));
        const V p3 = hn::MulAdd (u, hn::Set (d, w / 7.0), hn::Set (d, -w / 6.0));
        const V p4 = hn::MulAdd (u, hn::Set (d, w / 9.0), hn::Set (d, -w / 8.0));
        const V p5 = hn::MulAdd (u, hn::Set (d, w / 11.0), hn::Set (d, -w / 10.0));
        const V p6 = hn::MulAdd (u, hn::Set (d, w / 13.0), hn::Set (d, -w / 12.0));
        const V p7 = hn::MulAdd (u, hn::Set (d, w / 15.0), hn::Set (d, -w / 14.0));
        const V b0 = hn::MulAdd (u2, p1, p0);
        const V b1 = hn::MulAdd (u2, p3, p2);
        const V b2 = hn::MulAdd (u2, p5, p4);
        const V b3 = hn::MulAdd (u2, p7, p6);
        const V small = hn::MulAdd (u8, hn::MulAdd (u4, b3, b2), hn::MulAdd (u4, b1, b0));
        const V high = hn::MulSub (kd, hn::Set (d, c.ln2High), pick (c.factorHigh));
        return hn::Add (high, small);
#else
        // Without a fused multiply-add u would round before the subtraction; ln m = 2 atanh(s),
        // s = (m - 1) / (m + 1), |s| <= 0.1716, by its series to s^19 instead: the rest is below
        // 2.5e-17 relative.
        const V one = hn::Set (d, 1.0);
        const V s = hn::Div (hn::Sub (m, one), hn::Add (m, one));
        const V z = hn::Mul (s, s);
        const V z2 = hn::Mul (z, z);
        const V z4 = hn::Mul (z2, z2);
        const V z8 = hn::Mul (z4, z4);
        const V a0 = hn::MulAdd (z, hn::Set (d, 1.0 / 3.0), one);
        const V a1 = hn::MulAdd (z, hn::Set (d, 1.0 / 7.0), hn::Set (d, 1.0 / 5.0));
        const V a2 = hn::MulAdd (z, hn::Set (d, 1.0 / 11.0), hn::Set (d, 1.0 / 9.0));
        const V a3 = hn::MulAdd (z, hn::Set (d, 1.0 / 15.0), hn::Set (d, 1.0 / 13.0));
        const V a4 = hn::MulAdd (z, hn::Set (d, 1.0 / 19.0), hn::Set (d, 1.0 / 17.0));
        const V b0 = hn::MulAdd (z2, a1, a0);
        const V b1 = hn::MulAdd (z2, a3, a2);
        const V series = hn::MulAdd (z8, a4, hn::MulAdd (z4, b1, b0));
        const V logM = hn::Mul (hn::Add (s, s), series);
        // k ln2 in two parts, the small one first so the sum rounds once at the end.
        const V ln = hn::MulAdd (kd, hn::Set (d, kNatural.ln2High), hn::MulAdd (kd, hn::Set (d, kNatural.ln2Low), logM));
        return c.unit == 1.0 ? ln : hn::Mul (hn::Set (d, c.unit), ln);
#endif
    }
} // namespace lanemath

// ln(x) for normal positive x.
template <class D, class V>
HWY_INLINE V LogLanes (D d, V x)
{
    return lanemath::logIn (d, x, lanemath::kNatural);
}

// tanh(x) to within a few 1e-16 absolute, as fastmath::tanh, from 2|x| and a value with x's
// sign, for callers that have 2|x| sooner than x itself. (e - 1) / (e + 1) with e = exp(2|x|) =
// poly scale: both multiply-adds round once, and the division waits on nothing after the
// polynomial.
template <class D, class V>
HWY_INLINE V TanhFromDoubledLanes (D d, V twiceMagnitude, V sign)
{
    // Beyond 22 tanh is 1 to double precision, and at 22 the quotient rounds to exactly 1;
    // clamping keeps the exponential finite.
    const auto e = lanemath::expParts (d, hn::Min (twiceMagnitude, hn::Set (d, 44.0)));
    return hn::CopySign (lanemath::tanhFrom (d, e), sign);
}

// tanh(|x|), as TanhFromDoubledLanes, from 2|x| = a b with a, b >= 0, for callers on a path
// that waits on a: the exponential's reduction starts from a beside the product, and is clamped
// there as the product is (44 log2(e) = 63.5, and 44 - 63 ln 2 is within ln2 / 2).
template <class D, class V>
HWY_INLINE V TanhOfDoubledProductLanes (D d, V a, V b)
{
    const V x = hn::Min (hn::Mul (a, b), hn::Set (d, 44.0));
    const V t = hn::MulAdd (a, hn::Mul (b, hn::Set (d, lanemath::kLog2E)), hn::Set (d, lanemath::kShifter));
    return lanemath::tanhFrom (d, lanemath::expPartsAt (d, x, hn::Min (t, hn::Set (d, lanemath::kShifter + 63.0))));
}

template <class D, class V>
HWY_INLINE V TanhLanes (D d, V x)
{
    const V a = hn::Abs (x);
    return TanhFromDoubledLanes (d, hn::Add (a, a), x);
}

// 20 log10(x) for normal x > 0.
template <class D, class V>
HWY_INLINE V DecibelsLanes (D d, V x)
{
    return lanemath::logIn (d, x, lanemath::kDecibel);
}

// sanitiseSample: a non-finite value to 0, the rest within +-1e6.
template <class D, class V>
HWY_INLINE V SanitiseLanes (D d, V x)
{
    const V limit = hn::Set (d, 1.0e6);
    return hn::IfThenElseZero (hn::IsFinite (x), hn::Min (hn::Max (x, hn::Neg (limit)), limit));
}

// flushVanishing: below kVanishingLevel, 0.
template <class D, class V>
HWY_INLINE V FlushVanishingLanes (D d, V x)
{
    return hn::IfThenZeroElse (hn::Lt (hn::Abs (x), hn::Set (d, kVanishingLevel)), x);
}

// FlushVanishingLanes of SanitiseLanes, with the clamp and both tests side by side, for stages
// that wait on it. A NaN clamps to a bound, but it is not finite and goes to 0.
template <class D, class V>
HWY_INLINE V AudibleLanes (D d, V x)
{
    const V clamped = hn::Min (hn::Max (x, hn::Set (d, -1.0e6)), hn::Set (d, 1.0e6));
    const V a = hn::Abs (x);
    const auto audible = hn::And (hn::Lt (a, hn::Set (d, HUGE_VAL)), hn::Ge (a, hn::Set (d, kVanishingLevel)));
    return hn::IfThenElseZero (audible, clamped);
}

} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif // ORLO_DSP_LANE_MATH_H_
