#pragma once

#include "model/Registry.h"

#include <array>
#include <cstdint>

namespace orlo::harmonics
{

constexpr int kNumLevels = 19;
constexpr int kNumHarmonics = 9; // H2 to H10
constexpr double kLowestDbfs = -48.0;
constexpr double kLevelStepDb = 3.0;
constexpr double kFloorDb = -140.0;

constexpr double kMeasureRate = 48000.0;
constexpr int kAnalysisLength = 4800; // 100 ms: a 10 Hz bin spacing
constexpr double kHighestHarmonicHz = 20000.0;

// Input level of curve index i.
constexpr double levelOf (int index) noexcept { return kLowestDbfs + kLevelStepDb * index; }

struct Reading
{
    double fundamentalDb = kFloorDb;                         // output level of the tone, dBFS
    std::array<double, kNumHarmonics> harmonicDb = fresh();  // H2..H10 relative to the fundamental
    double thd = 0.0;                                        // ratio: 0.01 is 1 %

    static constexpr std::array<double, kNumHarmonics> fresh() noexcept
    {
        return { kFloorDb, kFloorDb, kFloorDb, kFloorDb, kFloorDb, kFloorDb, kFloorDb, kFloorDb, kFloorDb };
    }
};

struct Curve
{
    std::array<Reading, kNumLevels> readings {};
    std::array<bool, kNumLevels> valid {};
    std::uint64_t version = 0;
};

// Plays a sine through a private engine at 48 kHz with these settings and reads the
// harmonics it adds on the left output. The tone is rounded to a multiple of 10 Hz within
// 40..5000 Hz (500 Hz when not finite); harmonics above 20 kHz stay at -140. Slow (a 4x-oversampled engine for 0.4 s of audio
// and more): for a background thread only. Never touches any other engine.
Reading measure (const ParameterSet& set, double toneHz, double levelDbfs, double settleSeconds, bool monoInput);

// False, with out untouched, when neither neighbour of the level holds a reading.
bool readingAt (const Curve& curve, double levelDbfs, Reading& out);

// Linear in dB, the THD included; t outside 0..1 is clamped and both ends are exact.
Reading mix (const Reading& a, const Reading& b, double t);

} // namespace orlo::harmonics
