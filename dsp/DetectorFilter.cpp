#include "dsp/DetectorFilter.h"

#include "dsp/Vanishing.h"

#include <cmath>
#include <utility>

namespace orlo
{

namespace
{
    const double kLog20Hz = std::log (20.0);
    constexpr double kButterworthQ = 0.70710678118654752440;
    constexpr double kTiltHz = 1000.0;
    constexpr double kTiltSlope = 0.4;

    // Settings arrive already resolved, but a stage never trusts its boundary.
    double cleanLowCut (double hz) noexcept
    {
        if (! (hz > 0.0) || ! std::isfinite (hz))
            return 0.0;
        return std::fmin (500.0, std::fmax (20.0, hz));
    }

    double cleanTilt (double db) noexcept
    {
        if (! std::isfinite (db))
            return 0.0;
        return std::fmin (6.0, std::fmax (-6.0, db));
    }

    // A decaying tail would otherwise ring down through subnormal states for a long while. Both
    // states go together: zeroing one alone disturbs the other, and near the threshold that can
    // keep the filter ringing for ever.
    void flushState (Biquad& f) noexcept
    {
        if (flushVanishing (f.s1) == 0.0 && flushVanishing (f.s2) == 0.0)
            f.s1 = f.s2 = 0.0;
    }
} // namespace

void DetectorFilter::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    onLength = rampSamples (0.01, rate);
    glideLength = rampSamples (0.02, rate);
    // A corner set earlier survives re-preparing, so a later fade-in starts where it was.
    logCutoff.snap (primed ? logCutoff.current() : kLog20Hz);
    cutAmount.snap (0.0);
    tilt.snap (0.0);
    highPass.clearState();
    lowShelf.clearState();
    highShelf.clearState();
    lowShelf.setIdentity();
    highShelf.setIdentity();
    recompute();
    flat = true;
    primed = true;
    recomputeCounter = 0;
}

void DetectorFilter::snap (double lowCutHz, double tiltDb) noexcept
{
    lowCutHz = cleanLowCut (lowCutHz);
    tiltDb = cleanTilt (tiltDb);
    if (lowCutHz > 0.0)
    {
        logCutoff.snap (std::log (lowCutHz));
        cutAmount.snap (1.0);
    }
    else
    {
        cutAmount.snap (0.0);
        logCutoff.snap (primed ? logCutoff.current() : kLog20Hz);
    }
    primed = true;
    tilt.snap (tiltDb);
    recompute();
    recomputeCounter = 0;
}

void DetectorFilter::setTargets (double lowCutHz, double tiltDb) noexcept
{
    lowCutHz = cleanLowCut (lowCutHz);
    tiltDb = cleanTilt (tiltDb);
    if (lowCutHz > 0.0)
    {
        if (cutAmount.current() != 0.0 || cutAmount.isGliding())
        {
            logCutoff.glide (std::log (lowCutHz), glideLength);
        }
        else
        {
            // Fully off and at rest: fade in already at the new corner.
            logCutoff.snap (std::log (lowCutHz));
            designHighPass();
        }
        cutAmount.glide (1.0, onLength);
    }
    else
    {
        cutAmount.glide (0.0, onLength);
    }
    tilt.glide (tiltDb, glideLength);
}

double DetectorFilter::process (double x) noexcept
{
    followGlide (true);

    // The high-pass runs even while faded out, so fading it in starts from live state.
    // It hears vanishing input as silence; the unfiltered path still passes x untouched.
    const double h = highPass.process (flushVanishing (x));
    flushState (highPass);
    const double q = cutAmount.next();
    double y = x;
    if (q >= 1.0)
        y = h;
    else if (q > 0.0)
        y = x + q * (h - x);

    if (flat)
        return y;
    const double shaped = highShelf.process (lowShelf.process (y));
    flushState (lowShelf);
    flushState (highShelf);
    return shaped;
}

double DetectorFilter::stepSettings() noexcept
{
    followGlide (false);
    return cutAmount.next();
}

void DetectorFilter::followGlide (bool clearShelves) noexcept
{
    // Coefficients follow a glide every 16 samples, and once more when it lands.
    if (logCutoff.isGliding() || tilt.isGliding())
    {
        logCutoff.next();
        tilt.next();
        if (! logCutoff.isGliding() && ! tilt.isGliding())
            recompute (clearShelves);
        else if (recomputeCounter++ > 14)
            recompute (clearShelves);
    }
}

bool DetectorFilter::settingsStandAs (const DetectorFilter& twin) const noexcept
{
    return rate == twin.rate && onLength == twin.onLength && glideLength == twin.glideLength && flat == twin.flat
           && primed == twin.primed && recomputeCounter == twin.recomputeCounter && logCutoff.standsAs (twin.logCutoff)
           && cutAmount.standsAs (twin.cutAmount) && tilt.standsAs (twin.tilt) && highPass.sameDesignAs (twin.highPass)
           && lowShelf.sameDesignAs (twin.lowShelf) && highShelf.sameDesignAs (twin.highShelf);
}

void DetectorFilter::takeSettings (const DetectorFilter& twin) noexcept
{
    const Biquad ownHighPass = highPass, ownLowShelf = lowShelf, ownHighShelf = highShelf;
    *this = twin;
    for (auto [section, own] : { std::pair { &highPass, &ownHighPass }, { &lowShelf, &ownLowShelf }, { &highShelf, &ownHighShelf } })
    {
        section->s1 = own->s1;
        section->s2 = own->s2;
    }
}

void DetectorFilter::designHighPass() noexcept
{
    cookbook::highPass (highPass, std::exp (logCutoff.current()), kButterworthQ, rate);
}

void DetectorFilter::recompute (bool clearShelves) noexcept
{
    recomputeCounter = 0;
    designHighPass();

    const double t = tilt.current();
    const bool wasFlat = flat;
    flat = (t == 0.0);
    if (flat)
    {
        lowShelf.setIdentity();
        highShelf.setIdentity();
        // Leaving the shelves with old state would replay it when a tilt comes back.
        if (! wasFlat && clearShelves)
        {
            lowShelf.clearState();
            highShelf.clearState();
        }
        return;
    }
    cookbook::lowShelf (lowShelf, kTiltHz, -t, kTiltSlope, rate);
    cookbook::highShelf (highShelf, kTiltHz, t, kTiltSlope, rate);
}

} // namespace orlo
