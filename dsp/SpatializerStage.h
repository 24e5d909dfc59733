#pragma once

#include "dsp/Biquad.h"
#include "dsp/EngineTypes.h"

#include <array>
#include <initializer_list>
#include <limits>

namespace orlo
{

// Air, Mono Bass and Width on mid and side, at the host rate after decimation.
class SpatializerStage
{
public:
    // Clears every filter and settles on neutral settings.
    void prepare (double sampleRate) noexcept;
    void setParams (const SpatialParams& p) noexcept;
    void snapParams (const SpatialParams& p) noexcept;

    // Redesigns both air shelves from the ramps' current values.
    void updateAir() noexcept;

    // Left and right in, left and right out.
    StereoFrame process (StereoFrame in) noexcept;

    // Holds nothing but its settings: silence in gives exact silence out and changes nothing.
    bool isSilent() const noexcept
    {
        for (const LinearRamp* r : { &airMid, &airSide, &width, &logMonoBass, &monoBassAmount })
            if (r->isGliding())
                return false;
        return midAir.isClear() && sideAir.isClear() && monoBassHighPass[0].isClear() && monoBassHighPass[1].isClear();
    }

    const LinearRamp& airMidRamp() const noexcept { return airMid; }
    const LinearRamp& airSideRamp() const noexcept { return airSide; }
    const LinearRamp& widthRamp() const noexcept { return width; }
    const LinearRamp& logMonoBassRamp() const noexcept { return logMonoBass; }
    const LinearRamp& monoBassAmountRamp() const noexcept { return monoBassAmount; }
    const Biquad& midAirShelf() const noexcept { return midAir; }
    const Biquad& sideAirShelf() const noexcept { return sideAir; }
    const Biquad& monoBassSection (int i) const noexcept { return monoBassHighPass[static_cast<std::size_t> (i)]; }

private:
    void updateMonoBass() noexcept;

    double rate = 48000.0;
    int glideLength = 0;
    int fadeLength = 0;
    Biquad midAir;
    Biquad sideAir;
    std::array<Biquad, 2> monoBassHighPass {};
    LinearRamp airMid;
    LinearRamp airSide;
    LinearRamp width;
    LinearRamp logMonoBass;
    LinearRamp monoBassAmount;
    bool primed = false;
    int recomputeCounter = 0;
    cookbook::Angle airAngle {};
    // The settings each filter was last designed for; NaN until the first design at this rate.
    double designedAirMidDb = std::numeric_limits<double>::quiet_NaN();
    double designedAirSideDb = std::numeric_limits<double>::quiet_NaN();
    double designedLogMonoBass = std::numeric_limits<double>::quiet_NaN();
};

} // namespace orlo
