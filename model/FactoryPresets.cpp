/*
 * Builds the factory preset list once and hands it out by reference. PresetValues starts each
 * preset from ParameterSet::defaults(), and chained set and both calls overwrite its slots.
 * buildPresets pushes sixteen category, name and values triples in a fixed order, and
 * buildPresetsOrNothing turns any exception from that build into an empty list. factoryPresets
 * keeps the result in a function-local static, so all of this runs on the first call only.
 */
#include "model/FactoryPresets.h"

#include "model/ValueCurves.h"

namespace orlo
{

namespace
{

// Starts from the defaults, so each preset names only what it changes.
class PresetValues
{
public:
    // Last write wins: a later set or both on the same parameter replaces an earlier one, so chain
    // order matters only for repeated parameters.
    PresetValues& set (P p, double x) noexcept
    {
        v[p] = x;
        return *this;
    }

    // Left/Mid parameter and its Right/Side twin, which follows it in the registry.
    PresetValues& both (P leftMid, double x) noexcept
    {
        v[leftMid] = x;
        // The twin is reached by index rather than by name, so leftMid must be a Left/Mid
        // parameter whose twin sits in the next slot; both (P::timeConst_L, 2) writes 2 to that
        // slot and to the one after it.
        v[toIndex (leftMid) + 1] = x;
        return *this;
    }

    // Returns a copy of the built set, which ends the chain and leaves the builder to be
    // discarded.
    ParameterSet values() const noexcept { return v; }

private:
    ParameterSet v = ParameterSet::defaults();
};

// hz and outDb only forward to the map conversions, so each preset line states frequencies in
// hertz and output gain in decibels.
double hz (double f) noexcept { return map::freqControlHzToNorm (f); }
double outDb (double db) noexcept { return map::outputGainDbToNorm (db); }

std::vector<FactoryPreset> buildPresets()
{
    constexpr const char* mixBus = "Mix bus";
    constexpr const char* drums = "Drums and parallel";
    constexpr const char* colour = "Colour";
    constexpr const char* master = "Master and width";
    constexpr const char* voice = "Voice and sources";

    std::vector<FactoryPreset> list;
    // Sixteen presets follow, matching this reserve; adding more only costs a reallocation, not a
    // failure.
    list.reserve (16);

    // The state seed writer looks up Gentle Glue, Mid/Side Control, Tube Glow and Parallel Smash
    // by name and exits when one is missing, so renaming any of them stops it.
    list.push_back ({ mixBus, "Gentle Glue",
        PresetValues()
            .both (P::compAmount_L, 0.3).both (P::timeConst_L, 2)
            .set (P::satWetDry, 0.25).set (P::transformer, 0.3).set (P::tone, 0.45).set (P::tubeStages, 0.15)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ mixBus, "Warm Mix Bus",
        PresetValues()
            .both (P::compAmount_L, 0.2).both (P::timeConst_L, 2).set (P::knee, 0.65)
            .set (P::satWetDry, 0.15).set (P::transformer, 0.55).set (P::tone, 0.4).set (P::tubeStages, 0.4)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ mixBus, "Open Glue (Modern)",
        PresetValues()
            .both (P::compAmount_L, 0.25).both (P::timeConst_L, 3).set (P::knee, 0.7).set (P::compMode, 1)
            .set (P::scLowCut, hz (80.0))
            .set (P::satWetDry, 0.3).set (P::transformer, 0.25).set (P::tubeStages, 0.2)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ mixBus, "Iron Bus",
        PresetValues()
            .both (P::compAmount_L, 0.35).both (P::outGain_L, outDb (-1.0))
            .set (P::transformer, 0.8).set (P::tone, 0.35).set (P::tubeStages, 0.3)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ drums, "Drum Bus Punch",
        PresetValues()
            .both (P::compAmount_L, 0.55).set (P::knee, 0.4).set (P::compWetDry, 0.3)
            .set (P::scLowCut, hz (100.0))
            .set (P::satWetDry, 0.2).set (P::transformer, 0.55).set (P::tubeStages, 0.25)
            .set (P::saturatorOn, 1)
            .values() });

    // The seed writer also edits this preset's serialised text at fixed anchors, such as the knee
    // written for 0.3 and timeConst_L at 0. Changing these values moves the anchors, and the
    // writer then exits with an anchor error.
    list.push_back ({ drums, "Parallel Smash",
        PresetValues()
            .both (P::compAmount_L, 0.85).both (P::timeConst_L, 0).both (P::outGain_L, outDb (-2.0))
            .set (P::knee, 0.3).set (P::compWetDry, 0.5)
            .set (P::scLowCut, hz (120.0))
            .set (P::satWetDry, 0.3).set (P::transformer, 0.65).set (P::tone, 0.45).set (P::tubeStages, 0.35)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ drums, "Room Squash",
        PresetValues()
            .both (P::compAmount_L, 0.7).both (P::timeConst_L, 0).set (P::compWetDry, 0.6)
            .set (P::scLowCut, hz (150.0))
            .set (P::satWetDry, 0.4).set (P::transformer, 0.4).set (P::tone, 0.6).set (P::tubeStages, 0.55)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ colour, "Tube Glow",
        PresetValues()
            .both (P::compAmount_L, 0.15).both (P::timeConst_L, 2)
            .set (P::satWetDry, 0.2).set (P::transformer, 0.2).set (P::tone, 0.65).set (P::tubeStages, 0.85)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ colour, "Transformer Weight",
        PresetValues()
            .set (P::transformer, 0.9).set (P::tone, 0.3).set (P::tubeStages, 0.2)
            .set (P::compressorOn, 0).set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ colour, "Bass Depth",
        PresetValues()
            .set (P::satWetDry, 0.15).set (P::transformer, 1.0).set (P::tone, 0.25).set (P::tubeStages, 0.0)
            .set (P::monoBass, hz (120.0))
            .set (P::compressorOn, 0).set (P::saturatorOn, 1).set (P::spatializerOn, 1)
            .values() });

    list.push_back ({ colour, "Full Iron and Valves",
        PresetValues()
            .both (P::compAmount_L, 0.3).both (P::timeConst_L, 2).both (P::outGain_L, outDb (-3.0))
            .set (P::satWetDry, 0.35).set (P::transformer, 1.0).set (P::tone, 0.55).set (P::tubeStages, 1.0)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ master, "Master Polish",
        PresetValues()
            .both (P::compAmount_L, 0.15).both (P::timeConst_L, 3).set (P::knee, 0.75).set (P::compMode, 1)
            .set (P::satWetDry, 0.4).set (P::transformer, 0.25).set (P::tubeStages, 0.2)
            .set (P::air, 0.3).set (P::width, 0.55).set (P::monoBass, hz (90.0))
            .set (P::saturatorOn, 1).set (P::spatializerOn, 1)
            .values() });

    list.push_back ({ master, "Wide and Airy",
        PresetValues()
            .set (P::satWetDry, 0.4).set (P::transformer, 0.2).set (P::tone, 0.6).set (P::tubeStages, 0.3)
            .set (P::air, 0.55).set (P::width, 0.68).set (P::monoBass, hz (100.0))
            .set (P::compressorOn, 0).set (P::saturatorOn, 1).set (P::spatializerOn, 1)
            .values() });

    // This is the only preset whose two compAmount slots differ, 0.3 and 0.1, so it sets each one
    // with set where the others use both.
    list.push_back ({ master, "Mid/Side Control",
        PresetValues()
            .set (P::compAmount_L, 0.3).set (P::compAmount_R, 0.1).both (P::timeConst_L, 2)
            .set (P::knee, 0.6).set (P::compMode, 1).set (P::linkControls, 0).set (P::msMode, 1)
            .set (P::satWetDry, 0.3).set (P::transformer, 0.3).set (P::tubeStages, 0.2)
            .set (P::air, 0.25).set (P::width, 0.58).set (P::monoBass, hz (100.0))
            .set (P::saturatorOn, 1).set (P::spatializerOn, 1)
            .values() });

    // Input gain has no wrapper like hz or outDb, so the 4 dB conversion calls
    // map::inputGainDbToNorm directly.
    list.push_back ({ master, "Loudness Push",
        PresetValues()
            .both (P::inGain_L, map::inputGainDbToNorm (4.0)).both (P::compAmount_L, 0.5)
            .both (P::outGain_L, outDb (-4.0)).set (P::knee, 0.45)
            .set (P::satWetDry, 0.25).set (P::tubeStages, 0.55)
            .set (P::saturatorOn, 1)
            .values() });

    list.push_back ({ voice, "Smooth Vocal Bus",
        PresetValues()
            .both (P::compAmount_L, 0.4).both (P::timeConst_L, 2).set (P::knee, 0.8)
            .set (P::scLowCut, hz (150.0))
            .set (P::satWetDry, 0.25).set (P::transformer, 0.25).set (P::tone, 0.6).set (P::tubeStages, 0.45)
            .set (P::air, 0.35).set (P::monoBass, hz (0.0))
            .set (P::saturatorOn, 1).set (P::spatializerOn, 1)
            .values() });

    return list;
}

std::vector<FactoryPreset> buildPresetsOrNothing() noexcept
{
    try
    {
        return buildPresets();
    }
    catch (...)
    {
        // Out of memory on first use: an empty menu rather than an exception
        // escaping into whichever thread asked first.
        return {};
    }
}

} // namespace

const std::vector<FactoryPreset>& factoryPresets() noexcept
{
    // Initialised on the first call only, and concurrent first callers wait for that single
    // initialisation. Since buildPresetsOrNothing never throws, an empty list from a failed build
    // stays for the rest of the run and is never retried.
    static const std::vector<FactoryPreset> presets = buildPresetsOrNothing();
    return presets;
}

} // namespace orlo
