#pragma once

// A deterministic busy mix and the engine settings it is measured in: shared by the
// equivalence test and the benchmark, so both look at the same work.

#include "dsp/EngineTypes.h"
#include "model/Registry.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orlo::reference
{

struct ProgrammeFrame
{
    StereoFrame in;
    double key = 0.0; // kick and snare alone, as a drum-bus key
};

// Kick and snare transients, bass, chords and noise, peaking near 0 dBFS.
inline std::vector<ProgrammeFrame> programme (double seconds, double rate)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    const auto total = static_cast<std::size_t> (std::lround (seconds * rate));
    std::vector<ProgrammeFrame> v (total);
    std::uint32_t noiseState = 0x2545F491u;
    const auto noise = [&noiseState] {
        noiseState = noiseState * 1664525u + 1013904223u;
        return static_cast<double> (noiseState >> 8) / 8388608.0 - 1.0;
    };
    const double beat = 0.5; // seconds
    double kickPhase = 0.0;
    for (std::size_t n = 0; n < total; ++n)
    {
        const double t = static_cast<double> (n) / rate;
        const double inBeat = std::fmod (t, beat);
        const double inBar = std::fmod (t, 2.0 * beat);

        // A kick whose pitch falls from 120 Hz to 50 Hz; a snare on the off-beat.
        const double kickFreq = 50.0 + 70.0 * std::exp (-inBeat * 30.0);
        kickPhase += twoPi * kickFreq / rate;
        const double kick = 0.55 * std::exp (-inBeat * 9.0) * std::sin (kickPhase);
        const double snareAge = inBar - beat;
        const double snare = snareAge >= 0.0 ? 0.35 * std::exp (-snareAge * 18.0) * noise() : 0.0;

        // Bass and chords change every two seconds.
        const int bar = static_cast<int> (t / 2.0) % 4;
        static constexpr std::array<double, 4> roots { 55.0, 43.65, 49.0, 61.74 };
        const double root = roots[static_cast<std::size_t> (bar)];
        const double bass = 0.22 * (std::sin (twoPi * root * t) + 0.3 * std::sin (twoPi * 2.0 * root * t));
        const double chordL = 0.08 * (std::sin (twoPi * 4.0 * root * t) + std::sin (twoPi * 5.04 * root * t));
        const double chordR = 0.08 * (std::sin (twoPi * 6.0 * root * t + 0.7) + std::sin (twoPi * 5.04 * root * t + 0.3));
        const double hiss = 0.03 * noise();

        v[n].in = { kick + snare + bass + chordL + hiss, 0.9 * kick + 0.8 * snare + bass + chordR - hiss };
        v[n].key = kick + snare;
    }
    return v;
}

struct Configuration
{
    const char* name;
    ParameterSet set;
    bool externalKey;
};

// The five settings the engine is measured in, compressing hard.
inline std::array<Configuration, 5> configurations()
{
    ParameterSet classic = ParameterSet::defaults();
    classic[P::compAmount_L] = 0.75;
    classic[P::compAmount_R] = 0.75;

    ParameterSet modern = classic;
    modern[P::compMode] = 1.0;

    ParameterSet saturated = classic;
    saturated[P::saturatorOn] = 1.0;
    saturated[P::transformer] = 0.7;
    saturated[P::tubeStages] = 0.6;

    ParameterSet all = saturated;
    all[P::spatializerOn] = 1.0;
    all[P::msMode] = 1.0;
    all[P::scExternal] = 1.0;
    all[P::air] = 0.6;
    all[P::width] = 0.7;
    all[P::monoBass] = 0.4;

    ParameterSet off = classic;
    off[P::compressorOn] = 0.0;
    off[P::saturatorOn] = 0.0;
    off[P::spatializerOn] = 0.0;

    return { {
        { "ClassicDefaults", classic, false },
        { "Modern", modern, false },
        { "Saturator", saturated, false },
        { "AllSectionsMidSideExternalKey", all, true },
        { "EverythingOff", off, false },
    } };
}

} // namespace orlo::reference
