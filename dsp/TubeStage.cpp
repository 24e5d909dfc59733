#include "dsp/TubeStage.h"

#include "dsp/PairMath.h"

#include <cmath>

namespace orlo
{

namespace
{
    using pair::Pair;
    using pair::splat;

    constexpr double kTwoPi = 6.283185307179586476925286766559;
    constexpr double kShelfHz = 3000.0;
    constexpr double kShelfSlope = 0.7;
    constexpr double kFlushLevel = 1.0e-18;

    double cleanDrive (double e) noexcept { return (! std::isfinite (e) || e < 0.0) ? 0.0 : std::fmin (e, 6.0); }
    double cleanBias (double b) noexcept { return (! std::isfinite (b) || b < 0.0) ? 0.0 : std::fmin (b, 0.8); }
    double cleanShelf (double db) noexcept { return ! std::isfinite (db) ? 0.0 : std::fmin (0.0, std::fmax (-6.0, db)); }
} // namespace

void TubeStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    rampLength = rampSamples (0.02, rate);
    workCoef = std::exp (-2.0 / (0.05 * rate));
    dcCoef = std::exp (-kTwoPi * 10.0 / rate);
    shelfAngle = cookbook::angleOf (kShelfHz, rate);
    drive.snap (0.0);
    bias.snap (0.0);
    shelfDb.snap (0.0);
    biasTanh = 0.0;
    biasSlope = 1.0;
    for (auto& s : shelf)
    {
        s.setIdentity();
        s.clearState();
    }
    dcBlocker = {};
    workLevel = {};
}

void TubeStage::setParams (const SaturatorParams& p) noexcept
{
    drive.glide (cleanDrive (p.tubeDrive), rampLength);
    bias.glide (cleanBias (p.tubeBias), rampLength);
    shelfDb.glide (cleanShelf (p.residualShelfDb), rampLength);
}

void TubeStage::snapParams (const SaturatorParams& p) noexcept
{
    drive.snap (cleanDrive (p.tubeDrive));
    bias.snap (cleanBias (p.tubeBias));
    shelfDb.snap (cleanShelf (p.residualShelfDb));
    updateBias (bias.current());
    updateShelf (shelfDb.current());
}

void TubeStage::updateBias (double beta) noexcept
{
    biasTanh = std::tanh (beta);
    biasSlope = 1.0 - biasTanh * biasTanh;
}

void TubeStage::updateShelf (double gainDb) noexcept
{
    // A flat shelf is exactly the identity, so a settled Tone of 0 costs no rounding.
    if (gainDb == 0.0)
    {
        shelf[0].setIdentity();
    }
    else
    {
        cookbook::highShelf (shelf[0], shelfAngle, gainDb, kShelfSlope);
    }
    shelf[1].b0 = shelf[0].b0;
    shelf[1].b1 = shelf[0].b1;
    shelf[1].b2 = shelf[0].b2;
    shelf[1].a1 = shelf[0].a1;
    shelf[1].a2 = shelf[0].a2;
}

StereoFrame TubeStage::process (StereoFrame in) noexcept
{
    // The coefficients follow a glide in every sample and land exactly on the target's design.
    // Only what moved is redesigned: a drive glide leaves bias and shelf as they are.
    const bool biasMoving = bias.isGliding();
    const bool shelfMoving = shelfDb.isGliding();
    const double e = drive.next();
    const double beta = bias.next();
    const double gainDb = shelfDb.next();
    if (biasMoving)
        updateBias (beta);
    if (shelfMoving)
        updateShelf (gainDb);

    const double T = biasTanh;
    const double slopeDrive = biasSlope * e;
    const double linearShare = 1.0 + 0.1 * e;
    const double driveShare = 0.1 * e;

    // Both channels side by side, each lane exactly the scalar arithmetic.
    const Pair x { in.ch1, in.ch2 };
    const auto isFinite = pair::finite (x);
    Pair t = pair::select (isFinite, x, splat (0.0));
    t = pair::select (t > splat (1.0e6), splat (1.0e6), t);
    t = pair::select (t < splat (-1.0e6), splat (-1.0e6), t);
    // What the stage adds to a vanishing input is silence too; the input itself passes on as it is.
    const Pair dry = pair::select (isFinite, x, t);
    t = pair::flushTiny (t);

    Pair a = splat (0.0);
    if (e != 0.0)
    {
        // The curve is scaled to a slope of 1 at rest and its offset T removed, so n is
        // what the tube adds to the signal.
        const Pair z = splat (e) * t;
        const auto small = pair::abs (z) < splat (1.0e-4);
        const auto series = [&] { return (z * splat (T * T - 1.0 / 3.0) - splat (T)) * t * z; };
        // The curve only sees the values it is used for; a form no lane needs is not worked out.
        const auto curve = [&] (Pair zc, Pair tc) { return (pair::tanh (zc + splat (beta)) - splat (T)) / splat (slopeDrive) - tc; };
        Pair n;
        if ((small[0] | small[1]) == 0)
            n = curve (z, t);
        else if ((small[0] & small[1]) != 0)
            n = series();
        else
            n = pair::select (small, series(), curve (pair::select (small, splat (0.0), z), pair::select (small, splat (0.0), t)));
        a = splat (linearShare) * n + splat (driveShare) * t;
    }

    // Both channels share one shelf design.
    const auto& sh = shelf[0];
    Pair s1 { shelf[0].s1, shelf[1].s1 };
    Pair s2 { shelf[0].s2, shelf[1].s2 };
    const Pair shaped = splat (sh.b0) * a + s1;
    s1 = splat (sh.b1) * a - splat (sh.a1) * shaped + s2;
    s2 = splat (sh.b2) * a - splat (sh.a2) * shaped;
    const auto silent = a == splat (0.0);
    const auto settled = silent & (pair::abs (s1) < splat (kFlushLevel)) & (pair::abs (s2) < splat (kFlushLevel));
    s1 = pair::select (settled, splat (0.0), s1);
    s2 = pair::select (settled, splat (0.0), s2);
    shelf[0].s1 = s1[0];
    shelf[1].s1 = s1[1];
    shelf[0].s2 = s2[0];
    shelf[1].s2 = s2[1];

    // The asymmetric curve leaves a slow offset; a 10 Hz high-pass takes it out.
    const Pair previousInput { dcBlocker[0].previousInput, dcBlocker[1].previousInput };
    const Pair previousOutput { dcBlocker[0].previousOutput, dcBlocker[1].previousOutput };
    Pair d = splat (dcCoef) * previousOutput + shaped - previousInput;
    d = pair::select (silent & (pair::abs (d) < splat (kFlushLevel)), splat (0.0), d);
    dcBlocker[0] = { shaped[0], d[0] };
    dcBlocker[1] = { shaped[1], d[1] };

    const Pair d2 = d * d;
    Pair work { workLevel[0], workLevel[1] };
    work = d2 + (work - d2) * splat (workCoef);
    work = pair::select (work < splat (1.0e-30), splat (0.0), work);
    workLevel = { work[0], work[1] };

    // A non-finite sample cannot pass on; it has been taken as silence above.
    const Pair out = dry + d;
    return { out[0], out[1] };
}

} // namespace orlo
