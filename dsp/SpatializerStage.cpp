#include "dsp/SpatializerStage.h"

#include <cmath>

namespace orlo
{

namespace
{
    const double kLog20Hz = std::log (20.0);

    // +6 dB of side gain at full width.
    constexpr double kMaxSideGain = 1.9952623149688795;

    constexpr double kAirHz = 10000.0;
    constexpr double kAirSlope = 0.7;
    // 2 cos(pi/8) and 2 cos(3 pi/8): the two sections of a 4th-order Butterworth, as 2 Q.
    constexpr double kMonoBassTwoQ1 = 1.0823922002923938;
    constexpr double kMonoBassTwoQ2 = 2.613125929752753;
    constexpr double kFlushLevel = 1.0e-18;

    void designAir (Biquad& f, cookbook::Angle corner, double gainDb) noexcept
    {
        // A flat shelf is exactly the identity, so neutral Air costs no rounding.
        if (gainDb == 0.0)
            f.setIdentity();
        else
            cookbook::highShelf (f, corner, gainDb, kAirSlope);
    }

    void flushIfSettled (Biquad& f) noexcept
    {
        if (std::fabs (f.s1) < kFlushLevel && std::fabs (f.s2) < kFlushLevel)
            f.clearState();
    }

    struct CleanSpatial
    {
        double airMidDb;
        double airSideDb;
        double sideGain;
        double monoBassHz; // 0 = off
    };

    CleanSpatial clean (const SpatialParams& p) noexcept
    {
        CleanSpatial c {};
        c.airMidDb = (! std::isfinite (p.airMidDb) || p.airMidDb < 0.0) ? 0.0 : std::fmin (p.airMidDb, 1.5);
        c.airSideDb = (! std::isfinite (p.airSideDb) || p.airSideDb < 0.0) ? 0.0 : std::fmin (p.airSideDb, 3.0);
        c.sideGain = ! std::isfinite (p.sideGain) ? 1.0 : std::fmin (kMaxSideGain, std::fmax (0.0, p.sideGain));
        c.monoBassHz = (! std::isfinite (p.monoBassHz) || p.monoBassHz <= 0.0) ? 0.0
                                                                              : std::fmin (500.0, std::fmax (20.0, p.monoBassHz));
        return c;
    }
} // namespace

void SpatializerStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    glideLength = rampSamples (0.02, rate);
    fadeLength = rampSamples (0.01, rate);
    airAngle = cookbook::angleOf (kAirHz, rate);
    midAir.clearState();
    sideAir.clearState();
    for (auto& s : monoBassHighPass)
        s.clearState();
    // A new rate invalidates every design, even at unchanged settings.
    designedAirMidDb = designedAirSideDb = designedLogMonoBass = std::numeric_limits<double>::quiet_NaN();
    snapParams (SpatialParams {});
}

void SpatializerStage::setParams (const SpatialParams& p) noexcept
{
    const CleanSpatial c = clean (p);
    airMid.glide (c.airMidDb, glideLength);
    airSide.glide (c.airSideDb, glideLength);
    width.glide (c.sideGain, glideLength);

    if (c.monoBassHz > 0.0)
    {
        if (monoBassAmount.current() != 0.0 || monoBassAmount.isGliding())
        {
            logMonoBass.glide (std::log (c.monoBassHz), glideLength);
        }
        else
        {
            // Fully off and at rest: fade in already at the new corner.
            logMonoBass.snap (std::log (c.monoBassHz));
            updateMonoBass();
        }
        monoBassAmount.glide (1.0, fadeLength);
    }
    else
    {
        monoBassAmount.glide (0.0, fadeLength);
    }
}

void SpatializerStage::snapParams (const SpatialParams& p) noexcept
{
    const CleanSpatial c = clean (p);
    airMid.snap (c.airMidDb);
    airSide.snap (c.airSideDb);
    width.snap (c.sideGain);
    if (c.monoBassHz > 0.0)
    {
        logMonoBass.snap (std::log (c.monoBassHz));
        monoBassAmount.snap (1.0);
    }
    else
    {
        monoBassAmount.snap (0.0);
        logMonoBass.snap (primed ? logMonoBass.current() : kLog20Hz);
    }
    primed = true;
    updateAir();
    updateMonoBass();
    recomputeCounter = 0;
}

void SpatializerStage::updateAir() noexcept
{
    // A shelf whose gain has not moved keeps its design; the result would be the same.
    const double mid = airMid.current();
    if (! (mid == designedAirMidDb))
    {
        designAir (midAir, airAngle, mid);
        designedAirMidDb = mid;
    }
    const double side = airSide.current();
    if (! (side == designedAirSideDb))
    {
        designAir (sideAir, airAngle, side);
        designedAirSideDb = side;
    }
}

void SpatializerStage::updateMonoBass() noexcept
{
    const double logHz = logMonoBass.current();
    if (logHz == designedLogMonoBass)
        return;
    const auto corner = cookbook::angleOf (std::exp (logHz), rate);
    cookbook::highPass (monoBassHighPass[0], corner, 0.5 * kMonoBassTwoQ1);
    cookbook::highPass (monoBassHighPass[1], corner, 0.5 * kMonoBassTwoQ2);
    designedLogMonoBass = logHz;
}

StereoFrame SpatializerStage::process (StereoFrame in) noexcept
{
    const bool gliding = airMid.isGliding() || airSide.isGliding() || logMonoBass.isGliding();
    airMid.next();
    airSide.next();
    logMonoBass.next();
    const double w = width.next();
    const double q = monoBassAmount.next();

    // While gliding, the filters follow every 16th sample and once more when all have landed.
    if (gliding)
    {
        const bool landed = ! airMid.isGliding() && ! airSide.isGliding() && ! logMonoBass.isGliding();
        if (landed || recomputeCounter++ > 14)
        {
            recomputeCounter = 0;
            updateAir();
            updateMonoBass();
        }
    }

    // A non-finite sample cannot pass on; it is taken as silence.
    const double left = std::isfinite (in.ch1) ? in.ch1 : 0.0;
    const double right = std::isfinite (in.ch2) ? in.ch2 : 0.0;
    const double mid = sanitiseSample ((left + right) * 0.5);
    const double side = sanitiseSample ((left - right) * 0.5);

    const double midOut = midAir.process (mid);
    const double s1 = sideAir.process (side);
    // The high-pass runs even while faded out, so fading it in starts from live state.
    const double h = monoBassHighPass[1].process (monoBassHighPass[0].process (s1));

    double sideOut = s1;
    if (q >= 1.0)
        sideOut = h;
    else if (q > 0.0)
        sideOut = s1 + q * (h - s1);

    if (mid == 0.0 && side == 0.0)
    {
        flushIfSettled (midAir);
        flushIfSettled (sideAir);
        flushIfSettled (monoBassHighPass[0]);
        flushIfSettled (monoBassHighPass[1]);
    }

    // Output is the input plus the changes, so neutral settings give the input exactly.
    const double sideChange = (w == 1.0 ? sideOut : w * sideOut) - side;
    const double midChange = midOut - mid;
    return { left + midChange + sideChange, right + midChange - sideChange };
}

} // namespace orlo
