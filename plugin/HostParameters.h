#pragma once

#include "model/Registry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orlo::host
{

// The host parameter for registry entry `index`, with the id, name, range and
// texts the host sees.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (int index);

// The stored and the normalised host domains of one parameter.
double storedToNormalised (const ParamDef& def, double stored) noexcept;
double normalisedToStored (const ParamDef& def, double normalised) noexcept;

} // namespace orlo::host
