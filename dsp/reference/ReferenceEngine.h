#pragma once

// The engine built from the frozen scalar stages, driven exactly as BlockEngine drives its bus:
// what the optimised engine must reproduce, sample for sample.

#include "dsp/EngineTypes.h"
#include "dsp/OversampledBus.h"
#include "dsp/SpatializerStage.h"
#include "dsp/reference/ReferenceDynamicsCore.h"
#include "dsp/reference/ReferenceTransformerStage.h"
#include "dsp/reference/ReferenceTubeStage.h"
#include "model/Registry.h"

namespace orlo::reference
{

class Engine
{
public:
    using Bus = OversampledBus<DynamicsCore, TransformerStage, TubeStage, SpatializerStage>;

    Engine() noexcept;

    void prepare (double hostRate, bool monoInput) noexcept;
    void setParameters (const ParameterSet& set, bool bypassed) noexcept;
    StereoFrame process (StereoFrame in, const KeyInput& key) noexcept { return engineBus.process (in, key); }

    MeterSnapshot meters() const noexcept { return engineBus.meters(); }

private:
    Bus engineBus;
    ParameterSet lastSet {};
    bool rateValid = true;
    bool monoInput = false;
    bool lastBypassed = false;
    bool primed = false;
};

} // namespace orlo::reference
