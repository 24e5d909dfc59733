/*
 * Holds the fixed table that describes each parameter (host id, display name, panel section, kind,
 * text format, default in stored form and, for choices, the number of positions) and the lookups
 * built on it. Rows sit in enum P order, so def() and ParameterSet both index by the same number,
 * while indexOfId goes the other way, from a saved id back to that index. isValidStored decides
 * which stored values each kind allows, and setIfValid writes a value only when it passes that
 * test.
 */
#include "model/Registry.h"

#include <cmath>

namespace orlo
{

namespace
{

constexpr auto C = Kind::Continuous;
constexpr auto Ch = Kind::Choice;
constexpr auto T = Kind::Toggle;

using S = Section;
using F = ValueFormat;

// Each row must sit at the position of its enum P value, because def() and ParameterSet index this
// table by that value; a row out of place hands one parameter another's id, range and default.
// Defaults are stored forms, not displayed ones: Input Gain's 0.7 is what the curve turns into 0
// dB, and the time constant's 1.0 is an index that shows as position 2.
const std::array<ParamDef, kNumParams> kRegistry { {
    { "inGain_L",      "Input Gain (Left/Mid)",            S::LeftMid,          C,  F::InputGain,   0.7, 0 },
    { "inGain_R",      "Input Gain (Right/Side)",          S::RightSide,        C,  F::InputGain,   0.7, 0 },
    { "compAmount_L",  "Compression Amount (Left/Mid)",    S::LeftMid,          C,  F::Amount,      0.0, 0 },
    { "compAmount_R",  "Compression Amount (Right/Side)",  S::RightSide,        C,  F::Amount,      0.0, 0 },
    { "timeConst_L",   "Time Constant (Left/Mid)",         S::LeftMid,          Ch, F::TimeConstant, 1.0, 6 },
    { "timeConst_R",   "Time Constant (Right/Side)",       S::RightSide,        Ch, F::TimeConstant, 1.0, 6 },
    { "outGain_L",     "Output Gain (Left/Mid)",           S::LeftMid,          C,  F::OutputGain,  0.5, 0 },
    { "outGain_R",     "Output Gain (Right/Side)",         S::RightSide,        C,  F::OutputGain,  0.5, 0 },
    { "knee",          "Knee",                             S::CommonCompressor, C,  F::Knee,        0.5, 0 },
    { "calibration",   "Calibration",                      S::CommonCompressor, C,  F::Unit,        0.5, 0 },
    { "compMode",      "Compressor Mode",                  S::CommonCompressor, T,  F::Mode,        0.0, 0 },
    { "linkControls",  "Link Controls",                    S::CommonCompressor, T,  F::OnOff,       1.0, 0 },
    { "msMode",        "Mid/Side Processing",              S::CommonCompressor, T,  F::OnOff,       0.0, 0 },
    { "compWetDry",    "Compressor Wet/Dry",               S::Sidechain,        C,  F::WetDry,      0.0, 0 },
    { "scStereoLink",  "S/C Stereo Link",                  S::Sidechain,        C,  F::Unit,        1.0, 0 },
    { "scLowCut",      "S/C Low Cut",                      S::Sidechain,        C,  F::Frequency,   0.0, 0 },
    { "scToneShift",   "S/C Tone Shift",                   S::Sidechain,        C,  F::ToneShift,   0.5, 0 },
    { "scExternal",    "External Sidechain",               S::Sidechain,        T,  F::OnOff,       0.0, 0 },
    { "satWetDry",     "Saturator Wet/Dry",                S::Saturator,        C,  F::WetDry,      0.0, 0 },
    { "transformer",   "Transformer",                      S::Saturator,        C,  F::Unit,        0.5, 0 },
    { "tone",          "Tone",                             S::Saturator,        C,  F::Unit,        0.5, 0 },
    { "tubeStages",    "Tube Stages",                      S::Saturator,        C,  F::Unit,        0.5, 0 },
    { "air",           "Air",                              S::Spatializer,      C,  F::Unit,        0.0, 0 },
    { "width",         "Width",                            S::Spatializer,      C,  F::Width,       0.5, 0 },
    { "monoBass",      "Mono Bass",                        S::Spatializer,      C,  F::Frequency,   0.0, 0 },
    { "compressorOn",  "Compressor Engage",                S::Engagement,       T,  F::OnOff,       1.0, 0 },
    { "saturatorOn",   "Saturator Engage",                 S::Engagement,       T,  F::OnOff,       0.0, 0 },
    { "spatializerOn", "Spatializer Engage",               S::Engagement,       T,  F::OnOff,       0.0, 0 },
    { "headroom",      "Headroom",                         S::CommonCompressor, C,  F::Headroom,    0.5, 0 },
    { "balance_L",     "Balance (Left/Mid)",               S::LeftMid,          C,  F::Balance,     0.5, 0 },
    { "balance_R",     "Balance (Right/Side)",             S::RightSide,        C,  F::Balance,     0.5, 0 },
    { "dcThresh_L",    "D.C. Threshold (Left/Mid)",        S::LeftMid,          C,  F::DcThreshold, 0.5, 0 },
    { "dcThresh_R",    "D.C. Threshold (Right/Side)",      S::RightSide,        C,  F::DcThreshold, 0.5, 0 },
} };

} // namespace

const std::array<ParamDef, kNumParams>& registry() noexcept
{
    return kRegistry;
}

// No range check, so p must be one of the kNumParams enum values.
const ParamDef& def (P p) noexcept
{
    return kRegistry[static_cast<std::size_t> (p)];
}

// Linear, exact and case-sensitive search over the ids. An unknown id returns kNumParams, one past
// the last index, so callers test index < kNumParams before using it as a subscript.
int indexOfId (const std::string& id) noexcept
{
    for (int i = 0; i < kNumParams; ++i)
        if (id == kRegistry[static_cast<std::size_t> (i)].id)
            return i;

    return kNumParams;
}

// An out-of-range Section value falls past the switch and gets an empty string.
const char* sectionName (Section s) noexcept
{
    switch (s)
    {
        case Section::LeftMid:          return "Left/Mid channel";
        case Section::RightSide:        return "Right/Side channel";
        case Section::CommonCompressor: return "Common compressor";
        case Section::Sidechain:        return "Sidechain";
        case Section::Saturator:        return "Saturator";
        case Section::Spatializer:      return "Spatializer";
        case Section::Engagement:       return "Section engagement";
    }
    return "";
}

// As for sections, a value outside the enum gets an empty string.
const char* kindName (Kind k) noexcept
{
    switch (k)
    {
        case Kind::Continuous: return "continuous";
        case Kind::Choice:     return "choice";
        case Kind::Toggle:     return "toggle";
    }
    return "";
}

bool isValidStored (const ParamDef& d, double x) noexcept
{
    if (! std::isfinite (x))
        return false;

    switch (d.kind)
    {
        case Kind::Continuous: return x >= 0.0 && x <= 1.0;
        case Kind::Choice:     return x >= 0.0 && x <= static_cast<double> (d.choiceCount - 1) && std::floor (x) == x;
        case Kind::Toggle:     return x == 0.0 || x == 1.0;
    }
    return false;
}

// Starts from a zeroed set and copies every default from the table; each default in the table
// passes isValidStored for its kind.
ParameterSet ParameterSet::defaults() noexcept
{
    ParameterSet s {};
    for (std::size_t i = 0; i < kRegistry.size(); ++i)
        s.values[i] = kRegistry[i].defaultValue;
    return s;
}

// On a refused value the stored one stays as it was, which is how a refused document value leaves
// a LoadResult's default in place.
bool ParameterSet::setIfValid (P p, double x) noexcept
{
    if (! isValidStored (def (p), x))
        return false;

    (*this)[p] = x;
    return true;
}

} // namespace orlo
