#pragma once

#include "dsp/Biquad.h"
#include "dsp/EngineTypes.h"

namespace orlo
{

// Shapes what a compressor detector hears (S/C Low Cut and Tone Shift); never the audio.
class DetectorFilter
{
public:
    void prepare (double sampleRate) noexcept;
    void snap (double lowCutHz, double tiltDb) noexcept;

    // lowCutHz of 0 or less switches the low cut off.
    void setTargets (double lowCutHz, double tiltDb) noexcept;

    double process (double x) noexcept;
    // What process does to the settings, without filtering: the glides and the coefficients
    // follow one sample; returns that sample's cut blend. Shelves that turn flat keep their
    // state: whoever runs the sections in the meantime clears it there.
    double stepSettings() noexcept;

    // While nothing glides the coefficients and the cut blend hold still, so the filter can run
    // elsewhere from its sections' coefficients and states, which are then handed back.
    bool isAtRest() const noexcept { return ! logCutoff.isGliding() && ! tilt.isGliding() && ! cutAmount.isGliding(); }
    // The settings stand exactly as twin's: the glides, the coefficients and the point of the
    // next redesign, so that stepped alike they give the same coefficients and cut blends.
    bool settingsStandAs (const DetectorFilter& twin) const noexcept;
    // Takes twin's settings; the sections keep their own states.
    void takeSettings (const DetectorFilter& twin) noexcept;
    Biquad& highPassFilter() noexcept { return highPass; }
    Biquad& lowShelfFilter() noexcept { return lowShelf; }
    Biquad& highShelfFilter() noexcept { return highShelf; }

    const LinearRamp& logCutoffRamp() const noexcept { return logCutoff; }
    const LinearRamp& cutAmountRamp() const noexcept { return cutAmount; }
    const LinearRamp& tiltRamp() const noexcept { return tilt; }
    const Biquad& highPassFilter() const noexcept { return highPass; }
    const Biquad& lowShelfFilter() const noexcept { return lowShelf; }
    const Biquad& highShelfFilter() const noexcept { return highShelf; }
    bool isFlat() const noexcept { return flat; }
    bool isClear() const noexcept { return highPass.isClear() && lowShelf.isClear() && highShelf.isClear(); }

private:
    void designHighPass() noexcept;
    void followGlide (bool clearShelves) noexcept;
    void recompute (bool clearShelves = true) noexcept;

    double rate = 192000.0;
    int onLength = 0;
    int glideLength = 0;
    Biquad highPass;
    Biquad lowShelf;
    Biquad highShelf;
    LinearRamp logCutoff;
    LinearRamp cutAmount;
    LinearRamp tilt;
    bool flat = true;
    bool primed = false;
    int recomputeCounter = 0;
};

} // namespace orlo
