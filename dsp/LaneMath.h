// Vector versions of the engine's transcendentals (dsp/FastMath.h) for Highway kernels.
//
// Include this after hwy/highway.h from a file that is compiled once per target through
// hwy/foreach_target.h; like Highway's own -inl headers it defines its functions once per
// target, inside orlo::HWY_NAMESPACE. Every function works on any Highway vector of doubles.
// Highway's Exp and Log are accurate to a few ulp, which is all the engine asks of them.

#if defined(ORLO_DSP_LANE_MATH_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORLO_DSP_LANE_MATH_H_
#undef ORLO_DSP_LANE_MATH_H_
#else
#define ORLO_DSP_LANE_MATH_H_
#endif

#include "hwy/contrib/math/math-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace orlo::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// tanh(x) to within a few 1e-16 absolute, as fastmath::tanh.
template <class D, class V>
HWY_INLINE V TanhLanes (D d, V x)
{
    const V one = hn::Set (d, 1.0);
    const V limit = hn::Set (d, 22.0);
    const V a = hn::Abs (x);
    // Beyond 22 tanh is 1 to double precision; clamping first keeps the exponential finite.
    const V e = hn::Exp (d, hn::Mul (hn::Set (d, 2.0), hn::Min (a, limit)));
    const V t = hn::Sub (one, hn::Div (hn::Set (d, 2.0), hn::Add (e, one)));
    return hn::CopySign (hn::IfThenElse (hn::Ge (a, limit), one, t), x);
}

// 20 log10(x) for x > 0.
template <class D, class V>
HWY_INLINE V DecibelsLanes (D d, V x)
{
    return hn::Mul (hn::Set (d, 8.6858896380650365530), hn::Log (d, x));
}

} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif // ORLO_DSP_LANE_MATH_H_
