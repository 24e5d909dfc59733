// The saturator stages' host-sample kernels, compiled once per instruction set; the best one the
// machine supports is chosen once at start-up.

#include "dsp/SaturatorLanes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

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
    constexpr double kFlushLevel = 1.0e-18;

    template <class DV, class VV>
    HWY_INLINE VV FiniteOrZero (DV d, VV x)
    {
        // NaN compares false, so it goes too.
        return hn::IfThenElseZero (hn::Lt (hn::Abs (x), hn::Set (d, HUGE_VAL)), x);
    }

    // One step of a transposed direct form II biquad, rounded as Biquad::process rounds. In
    // silence the states would otherwise cycle through denormals for ever, so a zero input with
    // settled states clears them; a caller that knows no input is zero leaves the test out, and
    // with it the wait it adds to every step.
    template <bool kMayFlush = true, class DV, class VV>
    HWY_INLINE VV BiquadStep (DV d, VV b0, VV b1, VV b2, VV a1, VV a2, VV x, VV& s1, VV& s2)
    {
        const VV y = hn::Add (hn::Mul (b0, x), s1);
        s1 = hn::Add (hn::Sub (hn::Mul (b1, x), hn::Mul (a1, y)), s2);
        s2 = hn::Sub (hn::Mul (b2, x), hn::Mul (a2, y));
        if (! kMayFlush)
            return y;
        const VV flush = hn::Set (d, kFlushLevel);
        const auto settled = hn::And (hn::Eq (x, hn::Zero (d)), hn::And (hn::Lt (hn::Abs (s1), flush), hn::Lt (hn::Abs (s2), flush)));
        s1 = hn::IfThenZeroElse (settled, s1);
        s2 = hn::IfThenZeroElse (settled, s2);
        return y;
    }

    // A biquad's design in every lane, for a phase whose coefficients are its own.
    template <class DV, class VV>
    HWY_INLINE void TakeDesign (DV d, const Biquad& f, VV& b0, VV& b1, VV& b2, VV& a1, VV& a2)
    {
        b0 = hn::Set (d, f.b0);
        b1 = hn::Set (d, f.b1);
        b2 = hn::Set (d, f.b2);
        a1 = hn::Set (d, f.a1);
        a2 = hn::Set (d, f.a2);
    }

    // One step of the tube's DC blocker, rounded as the scalar stage rounds; `added` is what the
    // curve added, whose silence lets a settled output go to zero.
    template <bool kMayFlush = true, class DV, class VV>
    HWY_INLINE VV DcStep (DV d, VV coef, VV shaped, VV added, VV& previousInput, VV& previousOutput)
    {
        VV y = hn::Sub (hn::Add (hn::Mul (coef, previousOutput), shaped), previousInput);
        previousInput = shaped;
        if (kMayFlush)
            y = hn::IfThenZeroElse (hn::And (hn::Eq (added, hn::Zero (d)), hn::Lt (hn::Abs (y), hn::Set (d, kFlushLevel))), y);
        previousOutput = y;
        return y;
    }

    // One step of a level follower of squares x. The level stays between its last value and x, so
    // it is never negative and the flush needs no magnitude.
    template <class DV, class VV>
    HWY_INLINE VV FollowStep (DV d, VV level, VV coef, VV x)
    {
        const VV next = hn::MulAdd (hn::Sub (level, x), coef, x);
        return hn::IfThenZeroElse (hn::Lt (next, hn::Set (d, kVanishingLevel)), next);
    }

    // tanh(u) - u for u = f v with f >= 0; near zero the series, because the difference would
    // cancel to noise there. The exponential's reduction starts from v beside the product.
    template <class DV, class VV>
    HWY_INLINE VV TanhExcess (DV d, VV f, VV v)
    {
        const VV u = hn::Mul (f, v);
        // Vanishing arguments are silence; their cubes would underflow.
        const VV w = FlushVanishingLanes (d, u);
        const VV w2 = hn::Mul (w, w);
        VV p = hn::MulAdd (w2, hn::Set (d, 0.003592128036572481), hn::Set (d, -0.008863235529902197));
        p = hn::MulAdd (w2, p, hn::Set (d, 0.021869488536155203));
        p = hn::MulAdd (w2, p, hn::Set (d, -0.05396825396825397));
        p = hn::MulAdd (w2, p, hn::Set (d, 0.13333333333333333));
        p = hn::MulAdd (w2, p, hn::Set (d, -0.3333333333333333));
        const VV series = hn::Mul (hn::Mul (w, w2), p);
        const auto small = hn::Lt (hn::Abs (u), hn::Set (d, 0.05));
        const VV tanh = hn::CopySign (TanhOfDoubledProductLanes (d, hn::Abs (v), hn::Add (f, f)), v);
        return hn::IfThenElse (small, series, hn::Sub (tanh, u));
    }
    // The transformer's added signal a and bass boost of the slots from i on, from the sanitised
    // input s and its bass b.
    template <class DV, class VV>
    HWY_INLINE void TransformerCurve (DV d, const SaturatorLanes::TransformerGains& g, std::size_t i, VV s, VV b, VV& boost, VV& a)
    {
        const VV k = hn::Load (d, g.k + i);
        boost = hn::Mul (hn::Mul (hn::Set (d, 0.14), k), b);
        a = hn::Zero (d);
        if (g.driven)
        {
            // The bass band runs into a ceiling of h / k; the full-band curve then saturates the
            // signal as it leaves the bass stage.
            const VV bass = hn::Add (boost, hn::Mul (TanhExcess (d, k, b), hn::Load (d, g.bassCeiling + i)));
            const VV full = hn::Mul (TanhExcess (d, hn::Load (d, g.m + i), hn::Add (s, bass)), hn::Load (d, g.fullBandGain + i));
            a = hn::IfThenZeroElse (hn::Eq (k, hn::Zero (d)), hn::Add (bass, full));
        }
    }

    // The tube's curves of the slots from i on.
    template <class DV>
    struct TubeConstants
    {
        using VV = hn::Vec<DV>;
        TubeConstants (DV d, const SaturatorLanes::TubeCurves& c, std::size_t i)
            : e (hn::Load (d, c.drive + i)), beta (hn::Load (d, c.bias + i)), T (hn::Load (d, c.biasTanh + i)),
              invSlopeDrive (hn::Load (d, c.inverseSlope + i)), linearShare (hn::Load (d, c.linearShare + i)),
              driveShare (hn::Load (d, c.driveShare + i)), seriesSlope (hn::Load (d, c.seriesSlope + i))
        {
        }
        // Curves that are the same in every slot: slot 0's in every lane.
        TubeConstants (DV d, const SaturatorLanes::TubeCurves& c)
            : e (hn::Set (d, c.drive[0])), beta (hn::Set (d, c.bias[0])), T (hn::Set (d, c.biasTanh[0])),
              invSlopeDrive (hn::Set (d, c.inverseSlope[0])), linearShare (hn::Set (d, c.linearShare[0])),
              driveShare (hn::Set (d, c.driveShare[0])), seriesSlope (hn::Set (d, c.seriesSlope[0]))
        {
        }
        VV e, beta, T, invSlopeDrive, linearShare, driveShare, seriesSlope;
    };

    // What the tube adds to the raw input x; nothing when it is not driven.
    template <bool kMixedDrives, class DV, class VV>
    HWY_INLINE VV TubeCurve (DV d, const TubeConstants<DV>& k, bool driven, VV x)
    {
        if (! driven)
            return hn::Zero (d);
        // What the stage would add to a vanishing input is silence too.
        const VV t = AudibleLanes (d, x);
        const VV z = hn::Mul (k.e, t);
        // The curve is scaled to a slope of 1 at rest and its offset T removed, so n is what the
        // tube adds; near rest the curve minus its input cancels, and its Taylor form takes over.
        const VV series = hn::Mul (hn::Mul (hn::Sub (hn::Mul (z, k.seriesSlope), k.T), t), z);
        const auto small = hn::Lt (hn::Abs (z), hn::Set (d, 1.0e-4));
        // tanh(y) from |y| times 2, so the exponential's reduction does not wait for the doubling.
        const VV y = hn::Add (z, k.beta);
        const VV tanh = hn::CopySign (TanhOfDoubledProductLanes (d, hn::Abs (y), hn::Set (d, 2.0)), y);
        const VV curve = hn::Sub (hn::Mul (hn::Sub (tanh, k.T), k.invSlopeDrive), t);
        const VV n = hn::IfThenElse (small, series, curve);
        const VV a = hn::MulAdd (k.linearShare, n, hn::Mul (k.driveShare, t));
        // A slot whose drive glides from or to 0 adds nothing there, as the scalar stage does.
        return kMixedDrives ? hn::IfThenZeroElse (hn::Eq (k.e, hn::Zero (d)), a) : a;
    }
} // namespace

#if HWY_TARGET != HWY_SCALAR
namespace
{
    // One phase of both channels. Values travel between the steps in registers: a wide load of
    // values just stored one by one would have to wait for the stores to retire, and that wait
    // holds up everything after it.
    using DP = hn::Full128<double>;
    using VP = hn::Vec<DP>;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    // The curves take all four phases at once...
    using DG = hn::Full512<double>;
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    // ...or two at a time.
    using DG = hn::Full256<double>;
#else
    using DG = hn::Full128<double>;
#endif
    using VG = hn::Vec<DG>;
    constexpr int kPhasesPerGroup = static_cast<int> (hn::MaxLanes (DG())) / 2;
    constexpr int kGroups = 4 / kPhasesPerGroup;

    HWY_INLINE VP PairOf (double first, double second)
    {
        const DP d;
        return hn::InterleaveLower (d, hn::Set (d, first), hn::Set (d, second));
    }

    HWY_INLINE VG Group (const VP* v, int g)
    {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
        const hn::Full256<double> half;
        (void) g;
        return hn::Combine (DG(), hn::Combine (half, v[3], v[2]), hn::Combine (half, v[1], v[0]));
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
        return hn::Combine (DG(), v[2 * g + 1], v[2 * g]);
#else
        return v[g];
#endif
    }

    HWY_INLINE void Ungroup (VG x, int g, VP* v)
    {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
        const hn::Full256<double> half;
        const auto low = hn::LowerHalf (half, x);
        const auto high = hn::UpperHalf (half, x);
        v[0] = hn::LowerHalf (DP(), low);
        v[1] = hn::UpperHalf (DP(), low);
        v[2] = hn::LowerHalf (DP(), high);
        v[3] = hn::UpperHalf (DP(), high);
        (void) g;
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
        v[2 * g] = hn::LowerHalf (DP(), x);
        v[2 * g + 1] = hn::UpperHalf (DP(), x);
#else
        v[g] = x;
#endif
    }

    // Whether any of the four phases holds a zero: only then may a filter's states be cleared.
    HWY_INLINE bool AnyZero (const VP* v)
    {
        const DP d;
        const VP zero = hn::Zero (d);
        return ! hn::AllFalse (d, hn::Or (hn::Or (hn::Eq (v[0], zero), hn::Eq (v[1], zero)), hn::Or (hn::Eq (v[2], zero), hn::Eq (v[3], zero))));
    }

    HWY_INLINE void StorePhase (VP v, double* ch1, double* ch2, int p)
    {
        ch1[p] = hn::GetLane (v);
        ch2[p] = hn::ExtractLane (v, 1);
    }

    // The group's values out to the channels, each channel's phases in one store where the
    // vector holds all four.
    HWY_INLINE void StoreGroup (VG v, int g, double* ch1, double* ch2)
    {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
        const hn::Full256<double> half;
        const hn::RebindToSigned<DG> di;
        alignas (64) static constexpr std::int64_t kByChannel[8] { 0, 2, 4, 6, 1, 3, 5, 7 };
        const VG byChannel = hn::TableLookupLanes (v, hn::IndicesFromVec (DG(), hn::Load (di, kByChannel)));
        hn::StoreU (hn::LowerHalf (half, byChannel), half, ch1);
        hn::StoreU (hn::UpperHalf (half, byChannel), half, ch2);
        (void) g;
#else
        VP phases[4];
        Ungroup (v, g, phases);
        for (int p = g * kPhasesPerGroup; p < (g + 1) * kPhasesPerGroup; ++p)
            StorePhase (phases[p], ch1, ch2, p);
#endif
    }

    // Both channels' biquads, coefficients and states, as the two lanes of vectors.
    struct PairedBiquad
    {
        VP b0, b1, b2, a1, a2, s1, s2;

        explicit PairedBiquad (const Biquad* f)
            : b0 (PairOf (f[0].b0, f[1].b0)), b1 (PairOf (f[0].b1, f[1].b1)), b2 (PairOf (f[0].b2, f[1].b2)),
              a1 (PairOf (f[0].a1, f[1].a1)), a2 (PairOf (f[0].a2, f[1].a2)), s1 (PairOf (f[0].s1, f[1].s1)),
              s2 (PairOf (f[0].s2, f[1].s2))
        {
        }

        void storeStates (Biquad* f) const
        {
            f[0].s1 = hn::GetLane (s1);
            f[1].s1 = hn::ExtractLane (s1, 1);
            f[0].s2 = hn::GetLane (s2);
            f[1].s2 = hn::ExtractLane (s2, 1);
        }

        // Stepped over the four phases of `in` into `out`; with designs, phase p takes designs[p]
        // in both channels, and the filter's own coefficients are left as they were.
        template <bool kMayFlush>
        HWY_INLINE void phases (const VP* in, VP* out, const Biquad* designs = nullptr)
        {
            const DP d;
            VP c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
            for (int p = 0; p < 4; ++p)
            {
                if (designs != nullptr)
                    TakeDesign (d, designs[p], c0, c1, c2, d1, d2);
                out[p] = BiquadStep<kMayFlush> (d, c0, c1, c2, d1, d2, in[p], s1, s2);
            }
        }
    };

    // Both channels' level followers over the four phases of the squares w.
    HWY_INLINE VP FollowPhases (VP level, double coef, const VP* w)
    {
        const DP d;
        const VP k = hn::Set (d, coef);
        for (int p = 0; p < 4; ++p)
            level = FollowStep (d, level, k, w[p]);
        return level;
    }

    // What the transformer carries from one host sample to the next, kept in registers for a
    // run of them.
    struct TransformerState
    {
        PairedBiquad split;
        VP level;

        explicit TransformerState (const SaturatorLanes::TransformerBlock& block)
            : split (block.split), level (PairOf (block.work[0], block.work[1]))
        {
        }

        void store (const SaturatorLanes::TransformerBlock& block) const
        {
            split.storeStates (block.split);
            block.work[0] = hn::GetLane (level);
            block.work[1] = hn::ExtractLane (level, 1);
        }
    };

    // One host sample's four phases x through the transformer, into groups of phases.
    HWY_INLINE void TransformerPhases (const SaturatorLanes::TransformerBlock& block, TransformerState& st, const VP* x, VG* out)
    {
        const DP dp;
        const DG dg;
        VP s[4], b[4], w[4];
        for (int p = 0; p < 4; ++p)
        {
            // What the stage would add to a vanishing input is silence too; the input passes as it is.
            s[p] = AudibleLanes (dp, x[p]);
        }
        // The split runs even at drive 0, so raising the drive starts from live state.
        if (AnyZero (s))
            st.split.phases<true> (s, b);
        else
            st.split.phases<false> (s, b);

        for (int g = 0; g < kGroups; ++g)
        {
            VG boost, added;
            TransformerCurve (dg, *block.gains, static_cast<std::size_t> (g) * hn::Lanes (dg), Group (s, g), Group (b, g), boost, added);
            const VG colour = hn::Sub (added, boost);
            Ungroup (hn::MulAdd (colour, colour, hn::Mul (boost, boost)), g, w);
            // A non-finite sample cannot pass on; it has been taken as silence by the split.
            out[g] = hn::Add (FiniteOrZero (dg, Group (x, g)), added);
        }
        st.level = FollowPhases (st.level, block.workCoef, w);
    }

} // namespace

void TransformerBlock (const SaturatorLanes::TransformerBlock& block, double* ch1, double* ch2)
{
    VP x[4];
    for (int p = 0; p < 4; ++p)
        x[p] = PairOf (ch1[p], ch2[p]);
    TransformerState st (block);
    VG out[kGroups];
    TransformerPhases (block, st, x, out);
    for (int g = 0; g < kGroups; ++g)
        StoreGroup (out[g], g, ch1, ch2);
    st.store (block);
}

// A frame's two channels sit side by side as a phase's do in a vector, and a group's phases as
// consecutive frames.
void TransformerRun (const SaturatorLanes::TransformerBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples)
{
    const DP dp;
    const DG dg;
    TransformerState st (block);
    for (int i = 0; i < hostSamples; ++i)
    {
        const double* from = &in[4 * i].ch1;
        double* to = &out[4 * i].ch1;
        VP x[4];
        for (int p = 0; p < 4; ++p)
            x[p] = hn::LoadU (dp, from + 2 * p);
        VG groups[kGroups];
        TransformerPhases (block, st, x, groups);
        for (int g = 0; g < kGroups; ++g)
            hn::StoreU (groups[g], dg, to + static_cast<std::size_t> (g) * hn::Lanes (dg));
    }
    st.store (block);
}

namespace
{
    // What the tube carries from one host sample to the next, kept in registers for a run of them.
    struct TubeState
    {
        PairedBiquad shelf;
        VP previousInput, previousOutput, level;

        explicit TubeState (const SaturatorLanes::TubeBlock& block)
            : shelf (block.shelf), previousInput (PairOf (block.dcBlocker[0].previousInput, block.dcBlocker[1].previousInput)),
              previousOutput (PairOf (block.dcBlocker[0].previousOutput, block.dcBlocker[1].previousOutput)),
              level (PairOf (block.work[0], block.work[1]))
        {
        }

        void store (const SaturatorLanes::TubeBlock& block) const
        {
            shelf.storeStates (block.shelf);
            auto* dc = block.dcBlocker;
            dc[0].previousInput = hn::GetLane (previousInput);
            dc[1].previousInput = hn::ExtractLane (previousInput, 1);
            dc[0].previousOutput = hn::GetLane (previousOutput);
            dc[1].previousOutput = hn::ExtractLane (previousOutput, 1);
            block.work[0] = hn::GetLane (level);
            block.work[1] = hn::ExtractLane (level, 1);
        }
    };

    // The tube's filters and level followers after its curve: the shelf and the DC blocker of
    // what the curve added, a, each phase's output going out.
    template <bool kMayFlush>
    HWY_INLINE void TubeFilterPhases (const SaturatorLanes::TubeBlock& block, TubeState& st, const VP* x, const VP* a, VP* out)
    {
        const DP dp;
        VP shaped[4], w[4];
        // Two calls, so that the held shelf's loop asks nothing of each phase.
        if (block.shelfDesigns != nullptr)
            st.shelf.phases<kMayFlush> (a, shaped, block.shelfDesigns);
        else
            st.shelf.phases<kMayFlush> (a, shaped);

        // The asymmetric curve leaves a slow offset; a 10 Hz high-pass takes it out.
        const VP coef = hn::Set (dp, block.dcCoef);
        for (int p = 0; p < 4; ++p)
        {
            const VP y = DcStep<kMayFlush> (dp, coef, shaped[p], a[p], st.previousInput, st.previousOutput);
            w[p] = hn::Mul (y, y);
            // A non-finite sample cannot pass on; it has been taken as silence by the curve.
            out[p] = hn::Add (FiniteOrZero (dp, x[p]), y);
        }
        st.level = FollowPhases (st.level, block.workCoef, w);
    }

    // One host sample's four phases x through the tube.
    HWY_INLINE void TubePhases (const SaturatorLanes::TubeBlock& block, TubeState& st, const VP* x, VP* out)
    {
        const DG dg;
        VP a[4];
        const auto& curves = *block.curves;
        if (curves.uniform)
        {
            const TubeConstants<DG> k (dg, curves);
            for (int g = 0; g < kGroups; ++g)
                Ungroup (TubeCurve<false> (dg, k, curves.driven, Group (x, g)), g, a);
        }
        else
        {
            for (int g = 0; g < kGroups; ++g)
            {
                const TubeConstants<DG> k (dg, curves, static_cast<std::size_t> (g) * hn::Lanes (dg));
                Ungroup (TubeCurve<true> (dg, k, curves.driven, Group (x, g)), g, a);
            }
        }

        // The filters clear their states only where the curve added exactly nothing.
        if (AnyZero (a))
            TubeFilterPhases<true> (block, st, x, a, out);
        else
            TubeFilterPhases<false> (block, st, x, a, out);
    }
} // namespace

void TubeBlock (const SaturatorLanes::TubeBlock& block, double* ch1, double* ch2)
{
    VP x[4], out[4];
    for (int p = 0; p < 4; ++p)
        x[p] = PairOf (ch1[p], ch2[p]);
    TubeState st (block);
    TubePhases (block, st, x, out);
    for (int p = 0; p < 4; ++p)
        StorePhase (out[p], ch1, ch2, p);
    st.store (block);
}

void TubeRun (const SaturatorLanes::TubeBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples)
{
    const DP dp;
    TubeState st (block);
    for (int i = 0; i < hostSamples; ++i)
    {
        const double* from = &in[4 * i].ch1;
        double* to = &out[4 * i].ch1;
        VP x[4], y[4];
        for (int p = 0; p < 4; ++p)
            x[p] = hn::LoadU (dp, from + 2 * p);
        TubePhases (block, st, x, y);
        for (int p = 0; p < 4; ++p)
            hn::StoreU (y[p], dp, to + 2 * p);
    }
    st.store (block);
}
#else
// One lane: the eight values go through memory, in slots 2 p + c.
namespace
{
    using D = hn::CappedTag<double, SaturatorLanes::kCount>;
    using V = hn::Vec<D>;
    using D2 = hn::CappedTag<double, 2>;
    using V2 = hn::Vec<D2>;
    using Row = SaturatorLanes::Row;

    // Two channels' values of one member, channels c and c + 1 (c alone where a vector has one lane).
    template <class Get>
    HWY_INLINE V2 Pair (D2 d2, std::size_t c, Get get)
    {
        alignas (16) double v[2] { get (c), get (c + 1 < 2 ? c + 1 : c) };
        return hn::Load (d2, v);
    }

    template <class Set>
    HWY_INLINE void Unpair (D2 d2, std::size_t c, V2 x, Set set)
    {
        alignas (16) double v[2];
        hn::Store (x, d2, v);
        for (std::size_t j = 0; j < hn::Lanes (d2); ++j)
            set (c + j, v[j]);
    }

    // Both channels' biquads, stepped over the four phases of `in` into `out`; with designs,
    // phase p takes designs[p] in both channels.
    HWY_INLINE void RunBiquads (D2 d2, Biquad* f, const double* in, double* out, const Biquad* designs = nullptr)
    {
        for (std::size_t c = 0; c < 2; c += hn::Lanes (d2))
        {
            V2 b0 = Pair (d2, c, [f] (std::size_t i) { return f[i].b0; });
            V2 b1 = Pair (d2, c, [f] (std::size_t i) { return f[i].b1; });
            V2 b2 = Pair (d2, c, [f] (std::size_t i) { return f[i].b2; });
            V2 a1 = Pair (d2, c, [f] (std::size_t i) { return f[i].a1; });
            V2 a2 = Pair (d2, c, [f] (std::size_t i) { return f[i].a2; });
            V2 s1 = Pair (d2, c, [f] (std::size_t i) { return f[i].s1; });
            V2 s2 = Pair (d2, c, [f] (std::size_t i) { return f[i].s2; });
            for (std::size_t p = 0; p < 4; ++p)
            {
                if (designs != nullptr)
                    TakeDesign (d2, designs[p], b0, b1, b2, a1, a2);
                hn::StoreU (BiquadStep (d2, b0, b1, b2, a1, a2, hn::LoadU (d2, in + 2 * p + c), s1, s2), d2, out + 2 * p + c);
            }
            Unpair (d2, c, s1, [f] (std::size_t i, double v) { f[i].s1 = v; });
            Unpair (d2, c, s2, [f] (std::size_t i, double v) { f[i].s2 = v; });
        }
    }

    // Both channels' level followers over the four phases of the squares w.
    HWY_INLINE void FollowLevels (D2 d2, double* work, double coef, const double* w)
    {
        for (std::size_t c = 0; c < 2; c += hn::Lanes (d2))
        {
            V2 level = Pair (d2, c, [work] (std::size_t i) { return work[i]; });
            const V2 k = hn::Set (d2, coef);
            for (std::size_t p = 0; p < 4; ++p)
                level = FollowStep (d2, level, k, hn::LoadU (d2, w + 2 * p + c));
            Unpair (d2, c, level, [work] (std::size_t i, double v) { work[i] = v; });
        }
    }

    // The phases of both channels into their slots, and back.
    HWY_INLINE void Interleave (const double* ch1, const double* ch2, double* slots)
    {
        for (int p = 0; p < 4; ++p)
        {
            slots[2 * p] = ch1[p];
            slots[2 * p + 1] = ch2[p];
        }
    }

    HWY_INLINE void Deinterleave (const double* slots, double* ch1, double* ch2)
    {
        for (int p = 0; p < 4; ++p)
        {
            ch1[p] = slots[2 * p];
            ch2[p] = slots[2 * p + 1];
        }
    }

} // namespace

void TransformerBlock (const SaturatorLanes::TransformerBlock& block, double* ch1, double* ch2)
{
    const D d;
    const D2 d2;
    const auto& g = *block.gains;
    alignas (64) Row x, s, b, w;
    Interleave (ch1, ch2, x);
    // What the stage would add to a vanishing input is silence too; the input passes as it is.
    for (std::size_t i = 0; i < SaturatorLanes::kCount; i += hn::Lanes (d))
        hn::Store (AudibleLanes (d, hn::Load (d, x + i)), d, s + i);
    // The split runs even at drive 0, so raising the drive starts from live state.
    RunBiquads (d2, block.split, s, b);

    for (std::size_t i = 0; i < SaturatorLanes::kCount; i += hn::Lanes (d))
    {
        V boost, a;
        TransformerCurve (d, g, i, hn::Load (d, s + i), hn::Load (d, b + i), boost, a);
        const V colour = hn::Sub (a, boost);
        hn::Store (hn::MulAdd (colour, colour, hn::Mul (boost, boost)), d, w + i);
        // A non-finite sample cannot pass on; it has been taken as silence by the split.
        hn::Store (hn::Add (FiniteOrZero (d, hn::Load (d, x + i)), a), d, x + i);
    }
    FollowLevels (d2, block.work, block.workCoef, w);
    Deinterleave (x, ch1, ch2);
}

void TubeBlock (const SaturatorLanes::TubeBlock& block, double* ch1, double* ch2)
{
    const D d;
    const D2 d2;
    alignas (64) Row x, a, shaped;
    Interleave (ch1, ch2, x);

    for (std::size_t i = 0; i < SaturatorLanes::kCount; i += hn::Lanes (d))
        hn::Store (TubeCurve<true> (d, TubeConstants<D> (d, *block.curves, i), block.curves->driven, hn::Load (d, x + i)), d, a + i);

    if (block.shelfDesigns != nullptr)
        RunBiquads (d2, block.shelf, a, shaped, block.shelfDesigns);
    else
        RunBiquads (d2, block.shelf, a, shaped);

    // The asymmetric curve leaves a slow offset; a 10 Hz high-pass takes it out.
    alignas (64) Row out, w;
    auto* dc = block.dcBlocker;
    for (std::size_t c = 0; c < 2; c += hn::Lanes (d2))
    {
        V2 previousInput = Pair (d2, c, [dc] (std::size_t i) { return dc[i].previousInput; });
        V2 previousOutput = Pair (d2, c, [dc] (std::size_t i) { return dc[i].previousOutput; });
        const V2 coef = hn::Set (d2, block.dcCoef);
        for (std::size_t p = 0; p < 4; ++p)
        {
            const std::size_t slot = 2 * p + c;
            const V2 y = DcStep (d2, coef, hn::LoadU (d2, shaped + slot), hn::LoadU (d2, a + slot), previousInput, previousOutput);
            hn::StoreU (hn::Mul (y, y), d2, w + slot);
            // A non-finite sample cannot pass on; it has been taken as silence by the curve.
            hn::StoreU (hn::Add (FiniteOrZero (d2, hn::LoadU (d2, x + slot)), y), d2, out + slot);
        }
        Unpair (d2, c, previousInput, [dc] (std::size_t i, double v) { dc[i].previousInput = v; });
        Unpair (d2, c, previousOutput, [dc] (std::size_t i, double v) { dc[i].previousOutput = v; });
    }
    FollowLevels (d2, block.work, block.workCoef, w);
    Deinterleave (out, ch1, ch2);
}

void TransformerRun (const SaturatorLanes::TransformerBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples)
{
    SaturatorLanes::eachHostSample (in, out, hostSamples, [&block] (double* ch1, double* ch2) { TransformerBlock (block, ch1, ch2); });
}

void TubeRun (const SaturatorLanes::TubeBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples)
{
    SaturatorLanes::eachHostSample (in, out, hostSamples, [&block] (double* ch1, double* ch2) { TubeBlock (block, ch1, ch2); });
}

#endif

} // namespace orlo::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orlo
{
HWY_EXPORT (TransformerBlock);
HWY_EXPORT (TransformerRun);
HWY_EXPORT (TubeBlock);
HWY_EXPORT (TubeRun);

namespace
{
    struct Kernels
    {
        void (*transformer) (const SaturatorLanes::TransformerBlock&, double*, double*);
        void (*transformerRun) (const SaturatorLanes::TransformerBlock&, const StereoFrame*, StereoFrame*, int);
        void (*tube) (const SaturatorLanes::TubeBlock&, double*, double*);
        void (*tubeRun) (const SaturatorLanes::TubeBlock&, const StereoFrame*, StereoFrame*, int);
    };

    // Chosen once, so the stages pay no dispatch per sample.
    Kernels chooseKernels() noexcept
    {
        const auto index = targets::best();
        return { HWY_DISPATCH_TABLE (TransformerBlock)[index], HWY_DISPATCH_TABLE (TransformerRun)[index], HWY_DISPATCH_TABLE (TubeBlock)[index],
                 HWY_DISPATCH_TABLE (TubeRun)[index] };
    }

    Kernels kernels = chooseKernels();
} // namespace

void SaturatorLanes::transformerBlock (const TransformerBlock& block, double* ch1, double* ch2) noexcept
{
    kernels.transformer (block, ch1, ch2);
}

void SaturatorLanes::transformerRun (const TransformerBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept
{
    kernels.transformerRun (block, in, out, hostSamples);
}

void SaturatorLanes::tubeBlock (const TubeBlock& block, double* ch1, double* ch2) noexcept
{
    kernels.tube (block, ch1, ch2);
}

void SaturatorLanes::tubeRun (const TubeBlock& block, const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept
{
    kernels.tubeRun (block, in, out, hostSamples);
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
