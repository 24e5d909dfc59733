#include "dsp/TransformerStage.h"

#include "dsp/PairMath.h"

#include <cmath>

namespace orlo
{

namespace
{
    using pair::Pair;
    using pair::splat;

    constexpr double kSplitHz = 180.0;
    constexpr double kButterworthQ = 0.70710678118654752440;
    constexpr double kFlushLevel = 1.0e-18;

    Pair tanhSeriesExcess (Pair u) noexcept
    {
        const Pair u2 = u * u;
        return u * u2
               * (splat (-0.3333333333333333)
                  + u2 * (splat (0.13333333333333333)
                          + u2 * (splat (-0.05396825396825397)
                                  + u2 * (splat (0.021869488536155203) + u2 * (splat (-0.008863235529902197) + u2 * splat (0.003592128036572481))))));
    }

    // tanh(u) - u. Near zero the difference would cancel to noise, so the series takes over there.
    // Each form only sees the values it is used for, so neither squares a vanishing value, and a
    // form no lane needs is not worked out.
    Pair tanhExcess (Pair u) noexcept
    {
        const auto small = pair::abs (u) < splat (0.05);
        if ((small[0] | small[1]) == 0)
            return pair::tanh (u) - u;
        const Pair series = tanhSeriesExcess (pair::flushTiny (pair::select (small, u, splat (0.0))));
        if ((small[0] & small[1]) != 0)
            return series;
        const Pair big = pair::select (small, splat (0.0), u);
        return pair::select (small, series, pair::tanh (big) - big);
    }
} // namespace

void TransformerStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    rampLength = rampSamples (0.02, rate);
    workCoef = std::exp (-2.0 / (0.05 * rate));
    const auto corner = cookbook::angleOf (kSplitHz, rate);
    for (auto& lp : lowPass)
    {
        cookbook::lowPass (lp, corner, kButterworthQ);
        lp.clearState();
    }
    drive.snap (0.0);
    workLevel = {};
}

double TransformerStage::clampDrive (double d) noexcept
{
    if (! std::isfinite (d) || d < 0.0)
        return 0.0;
    return std::fmin (d, 12.0);
}

void TransformerStage::snapDrive (double d) noexcept { drive.snap (clampDrive (d)); }

void TransformerStage::setDrive (double d) noexcept { drive.glide (clampDrive (d), rampLength); }

StereoFrame TransformerStage::process (StereoFrame in) noexcept
{
    const double k = drive.next();
    // The gains follow the drive; two divisions a sample are worth saving while it holds still.
    if (! (k == gains.k))
    {
        gains.k = k;
        gains.h = 1.0 + 0.14 * k;
        gains.m = 1.0 + k / 6.0;
        gains.invK = k != 0.0 ? 1.0 / k : 0.0;
        gains.invM = 1.0 / gains.m;
        gains.fullBandWeight = k / 12.0;
    }
    // Unused at drive 0, where the stage adds nothing.
    const double h = gains.h;
    const double m = gains.m;
    const double invK = gains.invK;
    const double invM = gains.invM;
    const double fullBandWeight = gains.fullBandWeight;

    // Both channels side by side, each lane exactly the scalar arithmetic.
    const Pair x { in.ch1, in.ch2 };
    const auto isFinite = pair::finite (x);
    Pair s = pair::select (isFinite, x, splat (0.0));
    s = pair::select (s > splat (1.0e6), splat (1.0e6), s);
    s = pair::select (s < splat (-1.0e6), splat (-1.0e6), s);
    // What the stage adds to a vanishing input is silence too; the input itself passes on as it is.
    const Pair dry = pair::select (isFinite, x, s);
    s = pair::flushTiny (s);

    // The split runs even at drive 0, so raising the drive starts from live state. Both
    // channels share one design.
    const auto& lp = lowPass[0];
    Pair s1 { lowPass[0].s1, lowPass[1].s1 };
    Pair s2 { lowPass[0].s2, lowPass[1].s2 };
    const Pair b = splat (lp.b0) * s + s1;
    s1 = splat (lp.b1) * s - splat (lp.a1) * b + s2;
    s2 = splat (lp.b2) * s - splat (lp.a2) * b;
    // In silence the state would otherwise cycle through denormals for ever.
    const auto settled = (s == splat (0.0)) & (pair::abs (s1) < splat (kFlushLevel)) & (pair::abs (s2) < splat (kFlushLevel));
    s1 = pair::select (settled, splat (0.0), s1);
    s2 = pair::select (settled, splat (0.0), s2);
    lowPass[0].s1 = s1[0];
    lowPass[1].s1 = s1[1];
    lowPass[0].s2 = s2[0];
    lowPass[1].s2 = s2[1];

    const Pair boost = splat (0.14 * k) * b;
    Pair added = splat (0.0);
    if (k != 0.0)
    {
        // The bass band runs into a ceiling of h / k. The full-band curve then saturates the
        // signal as it leaves the bass stage: fed the raw input instead, its linear part would
        // keep pulling loud bass down past the ceiling and flip its polarity.
        const Pair bass = boost + splat (h) * tanhExcess (splat (k) * b) * splat (invK);
        const Pair u = s + bass;
        added = bass + splat (fullBandWeight) * tanhExcess (splat (m) * u) * splat (invM);
    }

    const Pair colour = added - boost;
    const Pair w = colour * colour + boost * boost;
    Pair work { workLevel[0], workLevel[1] };
    work = w + (work - w) * splat (workCoef);
    work = pair::select (work < splat (1.0e-30), splat (0.0), work);
    workLevel = { work[0], work[1] };

    // A non-finite sample cannot pass on; it has been taken as silence above.
    const Pair out = dry + added;
    return { out[0], out[1] };
}

} // namespace orlo
