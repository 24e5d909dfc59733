#include "dsp/MeterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlo
{

namespace
{
    constexpr double kMaxReductionDb = 36.0;
    constexpr double kSettled = 1.0e-9;

    double reductionDb (double gain) noexcept
    {
        if (! std::isfinite (gain))
            return 0.0;
        return std::clamp (-20.0 * std::log10 (std::max (gain, 1.0e-6)), 0.0, kMaxReductionDb);
    }

    void follow (double& needle, double& readout, double d, double needleCoef, double readoutCoef) noexcept
    {
        needle = -d + (needle + d) * needleCoef;
        if (std::abs (needle + d) < kSettled)
            needle = -d;

        readout = d + (readout - d) * readoutCoef;
        if (std::abs (readout - d) < kSettled)
            readout = d;
        readout = std::clamp (readout, 0.0, kMaxReductionDb);
    }
} // namespace

void MeterEngine::prepare (double hostRate) noexcept
{
    tickInterval = std::max (1, static_cast<int> (std::lround (0.0005 * hostRate)));
    tickCounter = 0;
    // Both close 90 % of their distance in their time, in either direction.
    const double dt = tickInterval / hostRate;
    needleCoef = std::pow (10.0, -dt / 0.2);
    readoutCoef = std::pow (10.0, -dt / 0.05);
    needle1 = needle2 = readout1 = readout2 = 0.0;
    transformerGlow = tubeGlow = 0.0;
    resting = false;
}

void MeterEngine::update (const MeterInputs& in) noexcept
{
    // An update depends on the values and the inputs alone: the same inputs on values the last
    // update left as they were leave them so again. So meters at rest, as through a bypass or a
    // silence, cost no logarithms.
    if (resting && std::memcmp (&in, &lastInputs, sizeof in) == 0)
        return;
    const double before[] { needle1, needle2, readout1, readout2, transformerGlow, tubeGlow };

    follow (needle1, readout1, reductionDb (in.gain1), needleCoef, readoutCoef);
    follow (needle2, readout2, reductionDb (in.gain2), needleCoef, readoutCoef);
    // The lamps have no ballistics of their own: the stages' work levels are already smoothed.
    transformerGlow = lampFromLevel (in.transformerLevel);
    tubeGlow = lampFromLevel (in.tubeLevel);

    const double after[] { needle1, needle2, readout1, readout2, transformerGlow, tubeGlow };
    resting = std::memcmp (before, after, sizeof before) == 0;
    lastInputs = in;
}

double MeterEngine::lampFromLevel (double level) noexcept
{
    if (! (level > 0.0))
        return 0.0;
    return std::clamp ((20.0 * std::log10 (level) + 60.0) / 40.0, 0.0, 1.0);
}

} // namespace orlo
