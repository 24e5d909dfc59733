#pragma once

#include "dsp/Biquad.h"
#include "dsp/EngineTypes.h"

#include <array>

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

    const LinearRamp& airMidRamp() const noexcept { return airMid; }
    const LinearRamp& airSideRamp() const noexcept { return airSide; }
    const LinearRamp& widthRamp() const noexcept { return width; }
    const LinearRamp& logMonoBassRamp() const noexcept { return logMonoBass; }
    const LinearRamp& monoBassAmountRamp() const noexcept { return monoBassAmount; }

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
};

} // namespace orlo
