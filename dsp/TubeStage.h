#pragma once

#include "dsp/Biquad.h"
#include "dsp/EngineTypes.h"
#include "dsp/SaturatorLanes.h"

#include <array>
#include <cstddef>

namespace orlo
{

// Biased triode-style stage at the end of the coloured path, at the oversampled rate.
class TubeStage
{
public:
    void prepare (double sampleRate) noexcept;
    void setParams (const SaturatorParams& p) noexcept;
    void snapParams (const SaturatorParams& p) noexcept;

    StereoFrame process (StereoFrame in) noexcept;
    // The four oversampled phases of one host sample, first in time first, in place: the same as
    // four calls of process, both channels and all four phases in one vector kernel, glides
    // included.
    void process4 (double* ch1, double* ch2) noexcept;
    // process4 on each of a run of host samples, four frames each, from `in` to `out` (which may
    // be the same).
    void processRun (const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept;

    // Mean square of the added signal, read by the saturator lamp.
    double work (int ch) const noexcept { return workLevel[static_cast<std::size_t> (ch)]; }
    const LinearRamp& driveRamp() const noexcept { return drive; }
    // The sound holds nothing but settings: silence in gives exact silence out and leaves it so.
    bool isSilent() const noexcept
    {
        if (drive.isGliding() || bias.isGliding() || shelfDb.isGliding())
            return false;
        for (std::size_t ch = 0; ch < 2; ++ch)
            if (! shelf[ch].isClear() || dcBlocker[ch].previousInput != 0.0 || dcBlocker[ch].previousOutput != 0.0)
                return false;
        return true;
    }
    // The lamp's level has fallen to nothing too.
    bool isLampDark() const noexcept { return workLevel[0] == 0.0 && workLevel[1] == 0.0; }
    const LinearRamp& biasRamp() const noexcept { return bias; }
    const LinearRamp& shelfRamp() const noexcept { return shelfDb; }
    // The residual shelf of one channel, as designed for the current shelf gain.
    const Biquad& residualShelf (int ch) const noexcept { return shelf[static_cast<std::size_t> (ch)]; }

private:
    using DcBlocker = SaturatorLanes::DcBlocker;

    // The filters and level follower after the curve; a is what the curve added to x.
    double finish (std::size_t ch, double x, double a) noexcept;
    void updateBias (double beta) noexcept;
    void updateShelf (double gainDb) noexcept;
    // Steps drive and bias through the four phases into the curves' slots; uniform when they
    // hold still, so that every slot gets the same curve.
    void fillCurves (bool uniform) noexcept;
    // The vector kernel over four phases, with the shelf's design at each while Tone glides.
    void runBlock (double* ch1, double* ch2, const Biquad* shelfDesigns) noexcept;
    SaturatorLanes::TubeBlock block (const Biquad* shelfDesigns) noexcept;

    double rate = 192000.0;
    int rampLength = 0;
    double workCoef = 0.0;
    double dcCoef = 0.0;
    double biasTanh = 0.0;
    double biasSlope = 1.0;
    cookbook::Angle shelfAngle {};
    std::array<Biquad, 2> shelf {};
    LinearRamp drive;
    LinearRamp bias;
    LinearRamp shelfDb;
    std::array<DcBlocker, 2> dcBlocker {};
    std::array<double, 2> workLevel {};

    // The curves of the last block's phases; while drive and bias hold still they hold too.
    SaturatorLanes::TubeCurves blockCurves {};
    bool blockCurvesSettled = false;
};

} // namespace orlo
