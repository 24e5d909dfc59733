#pragma once

#include "dsp/DynamicsCore.h"
#include "dsp/EngineTypes.h"
#include "dsp/OversampledBus.h"
#include "dsp/SpatializerStage.h"
#include "dsp/TransformerStage.h"
#include "dsp/TubeStage.h"
#include "model/Registry.h"

namespace orlo
{

// The one object through which the processor and the harmonics measurement drive the sound.
class BlockEngine
{
public:
    using Bus = OversampledBus<DynamicsCore, TransformerStage, TubeStage, SpatializerStage, VectorResampling>;

    static constexpr int kLatencySamples = 64;
    static_assert (kLatencySamples == Bus::kLatencySamples);

    // Usable at once, as if prepared for 48 kHz stereo.
    BlockEngine() noexcept;

    // Call before playback, never concurrently with process; the first call builds the shared kernel.
    void prepare (double hostRate, bool monoInput) noexcept;

    // Once per block before its samples. Returns at once when neither the set nor bypass changed.
    void setParameters (const ParameterSet& set, bool bypassed) noexcept;

    // Once per host sample. With a one-channel input pass the sample as both channels.
    StereoFrame process (StereoFrame in, const KeyInput& key) noexcept { return engineBus.process (in, key); }

    // count host samples at once, each with its key: the same as process on each in turn, and faster.
    void process (const StereoFrame* in, const KeyInput* key, StereoFrame* out, int count) noexcept { engineBus.process (in, key, out, count); }

    // How many more host samples until the meters are published anew, that one included.
    int samplesToMeterTick() const noexcept { return engineBus.meterEngine().samplesToTick(); }

    // On by default: paths that cannot be heard skip their work (OversampledBus::setIdling).
    void setIdling (bool on) noexcept { engineBus.setIdling (on); }

    bool isMonoInput() const noexcept { return monoInput; }
    bool isRateValid() const noexcept { return rateValid; }

    // Safe from any thread: each value is one relaxed 64-bit atomic load.
    double meter (Meter m) const noexcept { return engineBus.meter (m); }
    double meter (int index) const noexcept { return engineBus.meter (index); }
    MeterSnapshot meters() const noexcept { return engineBus.meters(); }

    // The settings the stages receive for a set, with the layout and rate rules applied.
    static GraphSettings settingsFor (const ParameterSet& set, bool monoInput, bool rateValid) noexcept;

    static bool isValidRate (double hostRate) noexcept;

    Bus& bus() noexcept { return engineBus; }
    const Bus& bus() const noexcept { return engineBus; }

private:
    Bus engineBus;
    ParameterSet lastSet {};
    bool rateValid = true;
    bool monoInput = false;
    bool lastBypassed = false;
    bool primed = false;
};

} // namespace orlo
