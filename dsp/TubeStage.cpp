#include "dsp/TubeStage.h"

#include <cmath>

namespace orlo
{

namespace
{
    constexpr double kTwoPi = 6.283185307179586476925286766559;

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
    updateCoefficients (bias.current(), shelfDb.current());
}

void TubeStage::updateCoefficients (double beta, double) noexcept
{
    biasTanh = std::tanh (beta);
    biasSlope = 1.0 - biasTanh * biasTanh;
    // The residual shelf design is filled in with the stage's processing.
}

StereoFrame TubeStage::process (StereoFrame in) noexcept
{
    // Saturation is filled in later; until then the stage adds nothing.
    return in;
}

} // namespace orlo
