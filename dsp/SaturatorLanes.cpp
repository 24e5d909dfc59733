// The saturator curves, compiled once per instruction set; the best one the machine supports is
// chosen once at start-up.

#include "dsp/SaturatorLanes.h"
#include "dsp/Vanishing.h"

#include <cstddef>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/SaturatorLanes.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "dsp/LaneMath.h"
#include "dsp/TargetChoice.h"

HWY_BEFORE_NAMESPACE();
namespace orlo::HWY_NAMESPACE
{
namespace
{
    namespace hn = hwy::HWY_NAMESPACE;
    using D = hn::CappedTag<double, SaturatorLanes::kCount>;
    using V = hn::Vec<D>;

    // tanh(u) - u; near zero the series, because the difference would cancel to noise there.
    HWY_INLINE V TanhExcess (D d, V u)
    {
        const V a = hn::Abs (u);
        // Vanishing arguments are silence; their cubes would underflow.
        const V v = hn::IfThenZeroElse (hn::Lt (a, hn::Set (d, kVanishingLevel)), u);
        const V v2 = hn::Mul (v, v);
        V p = hn::MulAdd (v2, hn::Set (d, 0.003592128036572481), hn::Set (d, -0.008863235529902197));
        p = hn::MulAdd (v2, p, hn::Set (d, 0.021869488536155203));
        p = hn::MulAdd (v2, p, hn::Set (d, -0.05396825396825397));
        p = hn::MulAdd (v2, p, hn::Set (d, 0.13333333333333333));
        p = hn::MulAdd (v2, p, hn::Set (d, -0.3333333333333333));
        const V series = hn::Mul (hn::Mul (v, v2), p);
        const auto small = hn::Lt (a, hn::Set (d, 0.05));
        if (hn::AllTrue (d, small))
            return series;
        return hn::IfThenElse (small, series, hn::Sub (TanhLanes (d, u), u));
    }
} // namespace

void TransformerAdded (SaturatorLanes::Transformer& r)
{
    const D d;
    for (std::size_t i = 0; i < SaturatorLanes::kCount; i += hn::Lanes (d))
    {
        const V k = hn::Load (d, r.k + i);
        const V s = hn::Load (d, r.s + i);
        const V b = hn::Load (d, r.b + i);
        // The bass band runs into a ceiling of h / k; the full-band curve then saturates the
        // signal as it leaves the bass stage.
        const V boost = hn::Mul (hn::Mul (hn::Set (d, 0.14), k), b);
        const V bass = hn::Add (boost, hn::Mul (hn::Mul (hn::Load (d, r.h + i), TanhExcess (d, hn::Mul (k, b))), hn::Load (d, r.invK + i)));
        const V u = hn::Add (s, bass);
        const V curve = TanhExcess (d, hn::Mul (hn::Load (d, r.m + i), u));
        const V full = hn::Mul (hn::Mul (hn::Load (d, r.fullBandWeight + i), curve), hn::Load (d, r.invM + i));
        hn::Store (hn::IfThenZeroElse (hn::Eq (k, hn::Zero (d)), hn::Add (bass, full)), d, r.added + i);
    }
}

void TubeAdded (SaturatorLanes::Tube& r)
{
    const D d;
    const V e = hn::Set (d, r.drive);
    const V beta = hn::Set (d, r.bias);
    const V T = hn::Set (d, r.biasTanh);
    // One division here instead of one in every lane; the quotient moves by an ulp at most.
    const V invSlopeDrive = hn::Set (d, 1.0 / (r.biasSlope * r.drive));
    const V linearShare = hn::Set (d, 1.0 + 0.1 * r.drive);
    const V driveShare = hn::Set (d, 0.1 * r.drive);
    const V seriesSlope = hn::Set (d, r.biasTanh * r.biasTanh - 1.0 / 3.0);
    for (std::size_t i = 0; i < SaturatorLanes::kCount; i += hn::Lanes (d))
    {
        const V t = hn::Load (d, r.t + i);
        const V z = hn::Mul (e, t);
        // Near rest the curve minus its input cancels; its Taylor form takes over there.
        const V series = hn::Mul (hn::Mul (hn::Sub (hn::Mul (z, seriesSlope), T), t), z);
        const auto small = hn::Lt (hn::Abs (z), hn::Set (d, 1.0e-4));
        V n = series;
        if (! hn::AllTrue (d, small))
        {
            const V curve = hn::Sub (hn::Mul (hn::Sub (TanhLanes (d, hn::Add (z, beta)), T), invSlopeDrive), t);
            n = hn::IfThenElse (small, series, curve);
        }
        hn::Store (hn::MulAdd (linearShare, n, hn::Mul (driveShare, t)), d, r.added + i);
    }
}

} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orlo
{
HWY_EXPORT (TransformerAdded);
HWY_EXPORT (TubeAdded);

namespace
{
    struct Kernels
    {
        void (*transformer) (SaturatorLanes::Transformer&);
        void (*tube) (SaturatorLanes::Tube&);
    };

    // Chosen once, so the stages pay no dispatch per sample.
    Kernels chooseKernels() noexcept
    {
        const auto index = targets::best();
        return { HWY_DISPATCH_TABLE (TransformerAdded)[index], HWY_DISPATCH_TABLE (TubeAdded)[index] };
    }

    Kernels kernels = chooseKernels();
} // namespace

void SaturatorLanes::transformerAdded (Transformer& rows) noexcept
{
    kernels.transformer (rows);
}

void SaturatorLanes::tubeAdded (Tube& rows) noexcept
{
    kernels.tube (rows);
}

std::vector<std::int64_t> SaturatorLanes::availableTargets()
{
    return targets::available();
}

void SaturatorLanes::useTarget (std::int64_t target)
{
    kernels = targets::chooseFor (target, chooseKernels);
}

} // namespace orlo
#endif
