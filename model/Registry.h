/*
 * Declares the parameter model: enum P gives each parameter a fixed index, ParamDef describes it,
 * and ParameterSet holds one stored double per index, filled by defaults() and checked on write
 * through setIfValid.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace orlo
{

// Registry order is fixed: host parameter indices, history and presets depend on it.
enum class P : int
{
    inGain_L, inGain_R, compAmount_L, compAmount_R, timeConst_L, timeConst_R,
    outGain_L, outGain_R, knee, calibration, compMode, linkControls, msMode,
    compWetDry, scStereoLink, scLowCut, scToneShift, scExternal, satWetDry,
    transformer, tone, tubeStages, air, width, monoBass, compressorOn,
    saturatorOn, spatializerOn, headroom, balance_L, balance_R, dcThresh_L,
    dcThresh_R
};

// Must equal both the number of P values and the number of table rows. The std::array types use
// it, so a table with too many rows fails to compile, but one with too few leaves zeroed trailing
// rows with null ids.
constexpr int kNumParams = 33;

constexpr int toIndex (P p) noexcept { return static_cast<int> (p); }

enum class Section : int
{
    LeftMid, RightSide, CommonCompressor, Sidechain, Saturator, Spatializer, Engagement
};

enum class Kind : int { Continuous, Choice, Toggle };

enum class ValueFormat : int
{
    InputGain, Amount, TimeConstant, OutputGain, WetDry, Unit, Knee, Frequency,
    ToneShift, Width, OnOff, Mode, Headroom, Balance, DcThreshold
};

struct ParamDef
{
    const char* id;
    const char* name;
    Section section;
    Kind kind;
    ValueFormat format;
    double defaultValue;
    // Only Choice parameters use this; the others carry 0.
    int choiceCount;
};

struct ParameterSet
{
    // Stored values in enum P order. A set made with ParameterSet {} holds zeros, which are not
    // the defaults, so use defaults() for a fresh set.
    std::array<double, kNumParams> values;

    static ParameterSet defaults() noexcept;
    bool setIfValid (P p, double x) noexcept;

    double& operator[] (P p) noexcept { return values[static_cast<std::size_t> (p)]; }
    double operator[] (P p) const noexcept { return values[static_cast<std::size_t> (p)]; }
    // The int forms take a registry index, 0..kNumParams - 1, with no bounds check.
    double& operator[] (int i) noexcept { return values[static_cast<std::size_t> (i)]; }
    double operator[] (int i) const noexcept { return values[static_cast<std::size_t> (i)]; }

    // Value by value: NaN differs from everything, as for plain doubles.
    friend bool operator== (const ParameterSet& a, const ParameterSet& b) noexcept { return a.values == b.values; }
    friend bool operator!= (const ParameterSet& a, const ParameterSet& b) noexcept { return ! (a == b); }
};

const std::array<ParamDef, kNumParams>& registry() noexcept;
const ParamDef& def (P p) noexcept;
int indexOfId (const std::string& id) noexcept;
const char* sectionName (Section s) noexcept;
const char* kindName (Kind k) noexcept;
bool isValidStored (const ParamDef& def, double x) noexcept;

} // namespace orlo
