/*
 * Drives the reference bus the way the block engine drives its own: a repeated parameter set is
 * skipped, the first set after prepare snaps, and later ones glide.
 */
#include "dsp/reference/ReferenceEngine.h"

#include "dsp/BlockEngine.h"

#include <cstring>

namespace orlo::reference
{

Engine::Engine() noexcept
{
    lastSet.values.fill (0.0);
    // The yardstick computes every stage in every sample, heard or not.
    engineBus.setIdling (false);
    prepare (48000.0, false);
}

void Engine::prepare (double hostRate, bool mono) noexcept
{
    rateValid = BlockEngine::isValidRate (hostRate);
    monoInput = mono;
    // Cleared so that the next setParameters snaps instead of gliding from stale settings.
    primed = false;
    engineBus.prepare (rateValid ? hostRate : 48000.0);
}

void Engine::setParameters (const ParameterSet& set, bool bypassed) noexcept
{
    // An unusable rate bypasses the bus, as a host bypass would.
    const bool active = bypassed || ! rateValid;
    // Compared bit for bit, so a 0.0 that becomes -0.0 still counts as a change.
    if (primed && active == lastBypassed
        && std::memcmp (set.values.data(), lastSet.values.data(), sizeof (set.values)) == 0)
        return;

    const GraphSettings settings = BlockEngine::settingsFor (set, monoInput, rateValid);
    if (primed)
        engineBus.setSettings (settings, active);
    else
        engineBus.snapTo (settings, active);

    lastSet = set;
    lastBypassed = active;
    primed = true;
}

} // namespace orlo::reference
