#include "dsp/TransformerStage.h"

#include <cmath>

namespace orlo
{

void TransformerStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    rampLength = rampSamples (0.02, rate);
    workCoef = std::exp (-2.0 / (0.05 * rate));
    for (auto& lp : lowPass)
    {
        lp.setIdentity();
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
    // Saturation is filled in later; until then the stage adds nothing.
    return in;
}

} // namespace orlo
