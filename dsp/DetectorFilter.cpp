#include "dsp/DetectorFilter.h"

#include <cmath>

namespace orlo
{

namespace
{
    const double kLog20Hz = std::log (20.0);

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
            recompute();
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
    // Filtering is filled in with the detector cores; until then the detector hears its input.
    return x;
}

void DetectorFilter::recompute() noexcept
{
    flat = (tilt.current() == 0.0);
}

} // namespace orlo
