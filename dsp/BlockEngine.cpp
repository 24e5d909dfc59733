/*
 * Turns a parameter set into the settings the oversampled bus runs with, and passes them on.
 * prepare checks the host rate, records whether the input is mono and clears primed, so the next
 * setParameters jumps the bus to its settings instead of gliding. setParameters skips all work
 * when the set's bytes and the bypass state match the last call. Otherwise settingsFor resolves
 * the set, copies channel 1 into channel 2 for a mono input, and turns all three stages off at an
 * unsupported rate.
 */
#include "dsp/BlockEngine.h"

#include "model/Resolve.h"
#include "model/ValueCurves.h"

#include <cmath>
#include <cstring>

namespace orlo
{

BlockEngine::BlockEngine() noexcept
{
    lastSet.values.fill (0.0);
    // Preparing here lets a freshly built engine process at once, as 48 kHz stereo.
    prepare (48000.0, false);
}

bool BlockEngine::isValidRate (double hostRate) noexcept
{
    // For example, 44100 passes, while 8000, 500000 or NaN fail.
    return std::isfinite (hostRate) && hostRate >= 11025.0 && hostRate <= 384000.0;
}

void BlockEngine::prepare (double hostRate, bool mono) noexcept
{
    rateValid = isValidRate (hostRate);
    monoInput = mono;
    primed = false;
    // An unsupported rate still prepares the bus, at 48 kHz; setParameters then treats the engine
    // as bypassed.
    engineBus.prepare (rateValid ? hostRate : 48000.0);
}

GraphSettings BlockEngine::settingsFor (const ParameterSet& set, bool mono, bool validRate) noexcept
{
    const ResolvedSettings r = resolve (set);
    GraphSettings g;

    g.inputGainL = r.channel1.inputGain;
    g.inputGainR = r.channel2.inputGain;
    g.outputGainL = r.channel1.outputGain;
    g.outputGainR = r.channel2.outputGain;
    g.midSide = r.midSide;
    g.compWet = r.compWet;
    g.compressorOn = r.compressorOn;
    g.satWet = r.satWet;
    g.saturatorOn = r.saturatorOn;
    g.spatializerOn = r.spatializerOn;
    g.externalKey = r.externalKey;
    g.headroomGain = r.headroomGain;

    CoreParams& c = g.core;
    c.amountL = r.channel1.amount;
    c.amountR = r.channel2.amount;
    c.timeConstantL = r.channel1.timeConstant;
    c.timeConstantR = r.channel2.timeConstant;
    c.kneeDb = r.kneeDb;
    c.stereoLink = r.stereoLink;
    c.lowCutHz = r.lowCutHz;
    c.tiltDb = r.tiltDb;
    c.modern = r.modern;
    c.calibration = r.calibration;
    c.dcThresholdL = r.channel1.dcThreshold;
    c.dcThresholdR = r.channel2.dcThreshold;
    c.balanceL = r.channel1.balance;
    c.balanceR = r.channel2.balance;

    g.saturator.transformerDrive = r.transformerDrive;
    g.saturator.tubeDrive = map::tubeNormToDrive (r.tubeStages);
    g.saturator.tubeBias = map::toneNormToTubeBias (r.tone);
    g.saturator.residualShelfDb = map::toneNormToResidualShelfDb (r.tone);

    g.spatial.airMidDb = r.airMidDb;
    g.spatial.airSideDb = r.airSideDb;
    g.spatial.sideGain = r.sideGain;
    g.spatial.monoBassHz = r.monoBassHz;

    if (mono)
    {
        // Channel 2 carries a copy of channel 1; its balance would thump a channel nobody hears.
        g.inputGainR = g.inputGainL;
        g.outputGainR = g.outputGainL;
        c.amountR = c.amountL;
        c.timeConstantR = c.timeConstantL;
        c.dcThresholdR = c.dcThresholdL;
        c.balanceR = 0.0;
    }

    if (! validRate)
    {
        g.compressorOn = false;
        g.saturatorOn = false;
        g.spatializerOn = false;
    }

    return g;
}

void BlockEngine::setParameters (const ParameterSet& set, bool bypassed) noexcept
{
    // Outside the supported rates the output is the delay-compensated dry input.
    const bool active = bypassed || ! rateValid;

    // Byte-for-byte, so a set holding a NaN still counts as unchanged.
    if (primed && active == lastBypassed
        && std::memcmp (set.values.data(), lastSet.values.data(), sizeof (set.values)) == 0)
        return;

    const GraphSettings settings = settingsFor (set, monoInput, rateValid);
    // The first call after prepare jumps to its settings with snapTo; later calls glide from the
    // settings the bus already holds.
    if (primed)
        engineBus.setSettings (settings, active);
    else
        engineBus.snapTo (settings, active);

    // Stored only after the bus has its settings, so the next comparison is against what the bus
    // is running.
    lastSet = set;
    lastBypassed = active;
    primed = true;
}

} // namespace orlo
