/*
 * Checks the parameter registry against an independently written copy of its table, field by field
 * and in order. It also checks the enumerator indices, lookup by id, the section and kind names,
 * and per-kind validation of stored values. ParameterSet is checked too: its layout, setIfValid,
 * which stores a value only when it is valid, and equality, which compares slot by slot.
 */
#include "model/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace orlo
{
namespace
{

// Trivially copyable and exactly kNumParams doubles: the set has no other fields, so it can be
// copied as raw bytes.
static_assert (std::is_trivially_copyable_v<ParameterSet>);
static_assert (sizeof (ParameterSet) == kNumParams * sizeof (double));

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Mirrors the ParamDef fields under test. section is held as an int so the table can be written
// with plain numbers.
struct ExpectedDef
{
    const char* id;
    const char* name;
    int section;
    Kind kind;
    ValueFormat format;
    double defaultValue;
    int choiceCount;
};

using F = ValueFormat;
// Short aliases keep each table row on one line.
constexpr auto Co = Kind::Continuous;
constexpr auto Ch = Kind::Choice;
constexpr auto To = Kind::Toggle;

// The published table: ids and order are an external contract (host parameter
// indices, saved projects, presets), so it is written out here independently.
const ExpectedDef kExpected[kNumParams] = {
    { "inGain_L", "Input Gain (Left/Mid)", 0, Co, F::InputGain, 0.7, 0 },
    { "inGain_R", "Input Gain (Right/Side)", 1, Co, F::InputGain, 0.7, 0 },
    { "compAmount_L", "Compression Amount (Left/Mid)", 0, Co, F::Amount, 0, 0 },
    { "compAmount_R", "Compression Amount (Right/Side)", 1, Co, F::Amount, 0, 0 },
    { "timeConst_L", "Time Constant (Left/Mid)", 0, Ch, F::TimeConstant, 1, 6 },
    { "timeConst_R", "Time Constant (Right/Side)", 1, Ch, F::TimeConstant, 1, 6 },
    { "outGain_L", "Output Gain (Left/Mid)", 0, Co, F::OutputGain, 0.5, 0 },
    { "outGain_R", "Output Gain (Right/Side)", 1, Co, F::OutputGain, 0.5, 0 },
    { "knee", "Knee", 2, Co, F::Knee, 0.5, 0 },
    { "calibration", "Calibration", 2, Co, F::Unit, 0.5, 0 },
    { "compMode", "Compressor Mode", 2, To, F::Mode, 0, 0 },
    { "linkControls", "Link Controls", 2, To, F::OnOff, 1, 0 },
    { "msMode", "Mid/Side Processing", 2, To, F::OnOff, 0, 0 },
    { "compWetDry", "Compressor Wet/Dry", 3, Co, F::WetDry, 0, 0 },
    { "scStereoLink", "S/C Stereo Link", 3, Co, F::Unit, 1, 0 },
    { "scLowCut", "S/C Low Cut", 3, Co, F::Frequency, 0, 0 },
    { "scToneShift", "S/C Tone Shift", 3, Co, F::ToneShift, 0.5, 0 },
    { "scExternal", "External Sidechain", 3, To, F::OnOff, 0, 0 },
    { "satWetDry", "Saturator Wet/Dry", 4, Co, F::WetDry, 0, 0 },
    { "transformer", "Transformer", 4, Co, F::Unit, 0.5, 0 },
    { "tone", "Tone", 4, Co, F::Unit, 0.5, 0 },
    { "tubeStages", "Tube Stages", 4, Co, F::Unit, 0.5, 0 },
    { "air", "Air", 5, Co, F::Unit, 0, 0 },
    { "width", "Width", 5, Co, F::Width, 0.5, 0 },
    { "monoBass", "Mono Bass", 5, Co, F::Frequency, 0, 0 },
    { "compressorOn", "Compressor Engage", 6, To, F::OnOff, 1, 0 },
    { "saturatorOn", "Saturator Engage", 6, To, F::OnOff, 0, 0 },
    { "spatializerOn", "Spatializer Engage", 6, To, F::OnOff, 0, 0 },
    { "headroom", "Headroom", 2, Co, F::Headroom, 0.5, 0 },
    { "balance_L", "Balance (Left/Mid)", 0, Co, F::Balance, 0.5, 0 },
    { "balance_R", "Balance (Right/Side)", 1, Co, F::Balance, 0.5, 0 },
    { "dcThresh_L", "D.C. Threshold (Left/Mid)", 0, Co, F::DcThreshold, 0.5, 0 },
    { "dcThresh_R", "D.C. Threshold (Right/Side)", 1, Co, F::DcThreshold, 0.5, 0 },
};

TEST (Registry, RecordsMatchThePublishedTableInOrder)
{
    const auto& reg = registry();
    const auto defaults = ParameterSet::defaults();

    // For each slot the loop also checks these things. def(P) must return the very same record,
    // compared by address. defaults() must hold each record's default. Each default must pass its
    // own validation.
    for (int i = 0; i < kNumParams; ++i)
    {
        SCOPED_TRACE (kExpected[i].id);
        const auto& d = reg[static_cast<std::size_t> (i)];
        EXPECT_STREQ (d.id, kExpected[i].id);
        EXPECT_STREQ (d.name, kExpected[i].name);
        EXPECT_EQ (static_cast<int> (d.section), kExpected[i].section);
        EXPECT_EQ (d.kind, kExpected[i].kind);
        EXPECT_EQ (d.format, kExpected[i].format);
        EXPECT_EQ (d.defaultValue, kExpected[i].defaultValue);
        EXPECT_EQ (d.choiceCount, kExpected[i].choiceCount);
        EXPECT_EQ (&def (static_cast<P> (i)), &d);
        EXPECT_EQ (defaults[i], kExpected[i].defaultValue);
        EXPECT_TRUE (isValidStored (d, d.defaultValue));
    }
}

TEST (Registry, EnumeratorsFollowTheTableOrder)
{
    // headroom at 28 comes after the engage toggles, not with the other common controls, so its
    // index follows the table, not any grouping.
    EXPECT_EQ (toIndex (P::inGain_L), 0);
    EXPECT_EQ (toIndex (P::timeConst_R), 5);
    EXPECT_EQ (toIndex (P::spatializerOn), 27);
    EXPECT_EQ (toIndex (P::headroom), 28);
    EXPECT_EQ (toIndex (P::dcThresh_R), 32);
}

TEST (Registry, IndexOfIdFindsEveryIdAndNothingElse)
{
    // Every id maps back to its own index.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (indexOfId (kExpected[i].id), i);

    // Unknown ids return kNumParams as "not found". Matching is exact and case-sensitive, with no
    // trimming and no prefix match.
    for (const char* unknown : { "InGain_L", "", "inGain", "inGain_L ", " knee", "KNEE", "dcThresh_R2" })
        EXPECT_EQ (indexOfId (unknown), kNumParams) << '"' << unknown << '"';

    // An embedded NUL must not let a prefix match.
    EXPECT_EQ (indexOfId (std::string ("knee\0x", 6)), kNumParams);
}

TEST (Registry, SectionAndKindNames)
{
    const char* sections[] = { "Left/Mid channel", "Right/Side channel", "Common compressor", "Sidechain",
                               "Saturator", "Spatializer", "Section engagement" };
    // Sections run from 0 to 6. Values outside that range, and kind 3, give an empty string rather
    // than failing.
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ (sectionName (static_cast<Section> (i)), sections[i]);

    EXPECT_STREQ (kindName (Kind::Continuous), "continuous");
    EXPECT_STREQ (kindName (Kind::Choice), "choice");
    EXPECT_STREQ (kindName (Kind::Toggle), "toggle");

    EXPECT_STREQ (sectionName (static_cast<Section> (7)), "");
    EXPECT_STREQ (sectionName (static_cast<Section> (-1)), "");
    EXPECT_STREQ (kindName (static_cast<Kind> (3)), "");
}

TEST (Registry, IsValidStoredByKind)
{
    struct Case { P param; double x; bool valid; };
    // Choice accepts whole numbers from 0 to choiceCount - 1; timeConst has 6 choices, so 5 passes
    // and 6 fails. Toggle accepts only 0 or 1. Continuous accepts any value in [0, 1] with both
    // ends included. NaN and infinities fail for every kind.
    const Case cases[] = {
        { P::timeConst_L, 0, true }, { P::timeConst_L, 1, true }, { P::timeConst_L, 4, true },
        { P::timeConst_L, 5, true }, { P::timeConst_L, 5.5, false }, { P::timeConst_L, 6, false },
        { P::timeConst_L, -1, false }, { P::timeConst_L, 0.5, false }, { P::timeConst_L, kNaN, false },
        { P::msMode, 0, true }, { P::msMode, 1, true }, { P::msMode, 0.5, false }, { P::msMode, 2, false },
        { P::msMode, kInf, false },
        { P::knee, 0, true }, { P::knee, 0.25, true }, { P::knee, 1, true }, { P::knee, 1.01, false },
        { P::knee, -0.01, false }, { P::knee, kNaN, false }, { P::knee, kInf, false }, { P::knee, -kInf, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValidStored (def (c.param), c.x), c.valid) << def (c.param).id << " " << c.x;

    // A copied record with an out-of-range kind rejects even a value inside [0, 1].
    ParamDef bogus = def (P::knee);
    bogus.kind = static_cast<Kind> (3);
    EXPECT_FALSE (isValidStored (bogus, 0.5));
}

TEST (Registry, SetIfValidStoresOnlyValidValues)
{
    auto set = ParameterSet::defaults();

    EXPECT_TRUE (set.setIfValid (P::timeConst_R, 5));
    EXPECT_EQ (set[P::timeConst_R], 5.0);
    EXPECT_TRUE (set.setIfValid (P::width, 0.25));
    EXPECT_EQ (set[P::width], 0.25);

    // A rejected value leaves the whole set unchanged, which the comparison with before proves
    // after four refusals.
    const auto before = set;
    EXPECT_FALSE (set.setIfValid (P::width, kNaN));
    EXPECT_FALSE (set.setIfValid (P::timeConst_R, 2.5));
    EXPECT_FALSE (set.setIfValid (P::compMode, 0.5));
    EXPECT_FALSE (set.setIfValid (P::knee, -kInf));
    EXPECT_EQ (set, before);
}

TEST (Registry, SetsCompareValueByValue)
{
    auto a = ParameterSet::defaults();
    auto b = a;
    EXPECT_EQ (a, b);
    b[P::dcThresh_R] = 0.6;
    EXPECT_NE (a, b);
    b[P::dcThresh_R] = a[P::dcThresh_R];
    a[P::air] = kNaN;
    b[P::air] = kNaN;
    // Equality uses == slot by slot, so a NaN makes two sets unequal even when both hold it.
    EXPECT_NE (a, b);
}

} // namespace
} // namespace orlo
