#include "dsp/SpatializerStage.h"

#include <cmath>

namespace orlo
{

namespace
{
    const double kLog20Hz = std::log (20.0);

    // +6 dB of side gain at full width.
    constexpr double kMaxSideGain = 1.9952623149688795;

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
    midAir.clearState();
    sideAir.clearState();
    for (auto& s : monoBassHighPass)
        s.clearState();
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
    // The shelf designs are filled in with the stage's processing.
}

void SpatializerStage::updateMonoBass() noexcept
{
    // The high-pass design is filled in with the stage's processing.
}

StereoFrame SpatializerStage::process (StereoFrame in) noexcept
{
    // Filled in later; until then the image is left as it is.
    return in;
}

} // namespace orlo
