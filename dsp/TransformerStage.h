#pragma once

#include "dsp/Biquad.h"
#include "dsp/EngineTypes.h"
#include "dsp/SaturatorLanes.h"

#include <array>
#include <cstddef>

namespace orlo
{

// Iron-core saturation at the head of the coloured path, at the oversampled rate.
class TransformerStage
{
public:
    void prepare (double sampleRate) noexcept;

    // Drive 0..12; a non-finite or negative drive counts as 0.
    void snapDrive (double drive) noexcept;
    void setDrive (double drive) noexcept;

    StereoFrame process (StereoFrame in) noexcept;
    // The four oversampled phases of one host sample, first in time first, in place: the same as
    // four calls of process, both channels and all four phases in one vector kernel.
    void process4 (double* ch1, double* ch2) noexcept;
    // process4 on each of a run of host samples, four frames each, from `in` to `out`.
    void processRun (const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept;

    // Mean square of the added signal, read by the saturator lamp.
    double work (int ch) const noexcept { return workLevel[static_cast<std::size_t> (ch)]; }
    const LinearRamp& driveRamp() const noexcept { return drive; }
    // The sound holds nothing but settings: silence in gives exact silence out and leaves it so.
    bool isSilent() const noexcept { return ! drive.isGliding() && lowPass[0].isClear() && lowPass[1].isClear(); }
    // The lamp's level has fallen to nothing too.
    bool isLampDark() const noexcept { return workLevel[0] == 0.0 && workLevel[1] == 0.0; }

    static double clampDrive (double drive) noexcept;

private:
    // The sanitised input and its low-passed bass, stepping the channel's split filter.
    double split (std::size_t ch, double x, double& bass) noexcept;
    // The level follower and the output, once the curves have given the added signal.
    double finish (std::size_t ch, double x, double boost, double added) noexcept;
    // Brings the drive-derived gains up to drive k.
    void follow (double k) noexcept;
    // The kernels' view of the stage.
    SaturatorLanes::TransformerBlock block() noexcept;

    double rate = 192000.0;
    int rampLength = 0;
    double workCoef = 0.0;
    std::array<Biquad, 2> lowPass {};
    LinearRamp drive;
    std::array<double, 2> workLevel {};

    struct Gains
    {
        double k = -1.0; // no drive: the first sample fills the rest in
        double m = 1.0, bassCeiling = 0.0, fullBandGain = 0.0;
    };
    Gains gains;

    // The gains of the last block's phases; while the drive holds still they hold too.
    SaturatorLanes::TransformerGains blockGains;
    bool blockGainsSettled = false;
};

} // namespace orlo
