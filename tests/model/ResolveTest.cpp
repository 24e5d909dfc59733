/*
 * Checks resolve, which turns a stored ParameterSet of normalized values into engine settings.
 * Those settings are linear gains, dB amounts, Hz, time-constant indices, booleans and two
 * per-channel records. The tests cover the default set, the curve of each shared field, how
 * linking copies the Left/Mid controls and how Mid/Side changes balance. They also cover the
 * low-cut off threshold and the fallbacks used when every stored value is NaN.
 */
#include "model/Resolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orlo
{
namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Converts decibels to a linear amplitude: 0 dB gives 1 and 20 dB gives 10.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

TEST (Resolve, DefaultSet)
{
    // Defaults resolve to unity gains. A stored wet/dry of 0 gives a wet level of 1, and knee 0.5
    // gives 12 dB.
    const auto r = resolve (ParameterSet::defaults());

    for (const auto* ch : { &r.channel1, &r.channel2 })
    {
        EXPECT_EQ (ch->inputGain, 1.0);
        EXPECT_EQ (ch->outputGain, 1.0);
        EXPECT_EQ (ch->amount, 0.0);
        EXPECT_EQ (ch->timeConstant, 1);
        EXPECT_EQ (ch->balance, 0.0);
        EXPECT_EQ (ch->dcThreshold, 0.0);
    }
    EXPECT_TRUE (r.linked);
    EXPECT_FALSE (r.midSide);
    EXPECT_FALSE (r.modern);
    EXPECT_FALSE (r.externalKey);
    EXPECT_EQ (r.kneeDb, 12.0);
    EXPECT_EQ (r.calibration, 0.5);
    EXPECT_EQ (r.headroomGain, 1.0);
    EXPECT_EQ (r.compWet, 1.0);
    EXPECT_EQ (r.stereoLink, 1.0);
    EXPECT_EQ (r.lowCutHz, 0.0);
    EXPECT_EQ (r.tiltDb, 0.0);
    EXPECT_EQ (r.satWet, 1.0);
    EXPECT_EQ (r.transformerDrive, 3.0);
    EXPECT_EQ (r.tone, 0.5);
    EXPECT_EQ (r.tubeStages, 0.5);
    EXPECT_EQ (r.airMidDb, 0.0);
    EXPECT_EQ (r.airSideDb, 0.0);
    EXPECT_EQ (r.sideGain, 1.0);
    EXPECT_EQ (r.monoBassHz, 0.0);
    EXPECT_TRUE (r.compressorOn);
    EXPECT_FALSE (r.saturatorOn);
    EXPECT_FALSE (r.spatializerOn);
}

// Every single-parameter field, each from a distinct stored value so that a
// swapped source or a wrong curve shows up.
TEST (Resolve, SharedFieldsFollowTheirOwnParameter)
{
    auto set = ParameterSet::defaults();
    set[P::knee] = 0.25;
    set[P::calibration] = 0.3;
    set[P::headroom] = 0.0;
    set[P::compWetDry] = 0.2;
    set[P::scStereoLink] = 0.4;
    set[P::scLowCut] = 0.51;
    set[P::scToneShift] = 0.75;
    set[P::satWetDry] = 0.9;
    set[P::transformer] = 1.0;
    set[P::tone] = 0.15;
    set[P::tubeStages] = 0.85;
    set[P::air] = 0.6;
    set[P::width] = 0.75;
    set[P::monoBass] = 1.0;
    set[P::compMode] = 1;
    set[P::msMode] = 1;
    set[P::scExternal] = 1;
    set[P::compressorOn] = 0;
    set[P::saturatorOn] = 1;
    set[P::spatializerOn] = 1;

    const auto r = resolve (set);
    // Worked pairs: knee 0.25 gives 6 dB, half its 12 dB at 0.5. Headroom 0 gives -12 dB, while
    // 0.5 gives unity. Wet/dry 0.2 gives wet 0.8, and 0.9 gives 0.1, so wet is 1 minus the stored
    // value. Transformer 1.0 gives 12, against 3 at 0.5.
    EXPECT_DOUBLE_EQ (r.kneeDb, 6.0);
    EXPECT_EQ (r.calibration, 0.3);
    EXPECT_NEAR (r.headroomGain, dbToGain (16.0 - 28.0), 1e-12);
    EXPECT_DOUBLE_EQ (r.compWet, 0.8);
    EXPECT_EQ (r.stereoLink, 0.4);
    // A low cut of 0.51 gives 100 Hz, and monoBass 1.0 gives 500 Hz.
    EXPECT_NEAR (r.lowCutHz, 100.0, 1e-9);
    EXPECT_DOUBLE_EQ (r.tiltDb, 3.0);
    EXPECT_NEAR (r.satWet, 0.1, 1e-12);
    EXPECT_DOUBLE_EQ (r.transformerDrive, 12.0);
    EXPECT_EQ (r.tone, 0.15);
    EXPECT_EQ (r.tubeStages, 0.85);
    // Air 0.6 gives 0.9 dB on Mid and twice that on Side. Width 0.75 gives a +3 dB side gain,
    // against unity at 0.5.
    EXPECT_DOUBLE_EQ (r.airMidDb, 0.9);
    EXPECT_DOUBLE_EQ (r.airSideDb, 1.8);
    EXPECT_NEAR (r.sideGain, dbToGain (3.0), 1e-12);
    EXPECT_NEAR (r.monoBassHz, 500.0, 1e-9);
    EXPECT_TRUE (r.modern);
    EXPECT_TRUE (r.midSide);
    EXPECT_TRUE (r.externalKey);
    EXPECT_FALSE (r.compressorOn);
    EXPECT_TRUE (r.saturatorOn);
    EXPECT_TRUE (r.spatializerOn);
}

// The six per-channel controls, in stored units.
struct ChannelValues
{
    double inGain, outGain, amount, timeConst, balance, dcThresh;
};

// Writes either the Left/Mid or the Right/Side twin of each pair, chosen by right.
void setChannel (ParameterSet& set, bool right, const ChannelValues& v)
{
    set[right ? P::inGain_R : P::inGain_L] = v.inGain;
    set[right ? P::outGain_R : P::outGain_L] = v.outGain;
    set[right ? P::compAmount_R : P::compAmount_L] = v.amount;
    set[right ? P::timeConst_R : P::timeConst_L] = v.timeConst;
    set[right ? P::balance_R : P::balance_L] = v.balance;
    set[right ? P::dcThresh_R : P::dcThresh_L] = v.dcThresh;
}

// Expected channel record, computed from the published curve definitions.
void expectChannel (const ResolvedChannel& ch, double inDb, double outDb, double amount, int tc, double balance,
                    double dc)
{
    // Gains are compared in dB through dbToGain; the other fields are compared directly in
    // resolved units.
    EXPECT_NEAR (ch.inputGain, dbToGain (inDb), 1e-12);
    EXPECT_NEAR (ch.outputGain, dbToGain (outDb), 1e-12);
    EXPECT_NEAR (ch.amount, amount, 1e-12);
    EXPECT_EQ (ch.timeConstant, tc);
    EXPECT_NEAR (ch.balance, balance, 1e-12);
    EXPECT_NEAR (ch.dcThreshold, dc, 1e-12);
}

TEST (Resolve, LinkReadsTheLeftMidTwinForAllSixPairs)
{
    auto set = ParameterSet::defaults();
    // Traced curves: input 0.7 is 0 dB, and each 0.1 moves it 4 dB, so 0.6 is -4 and 0.8 is +4.
    // Output 0.5 is 0 dB, so 0.625 is +5 and 0.25 is -10. Amount is ten times the stored value,
    // 0.3 giving 3. Balance and D.C. threshold are 2x - 1: 0.75 gives 0.5, 0.25 gives -0.5 and 0.1
    // gives -0.8.
    setChannel (set, false, { 0.6, 0.625, 0.3, 4, 0.75, 0.25 });
    setChannel (set, true, { 0.8, 0.25, 0.8, 2, 0.1, 1.0 });
    const auto before = set;

    // Linked: both channels take the Left/Mid values, and the Right/Side slots are ignored.
    set[P::linkControls] = 1;
    auto r = resolve (set);
    expectChannel (r.channel1, -4, 5, 3, 4, 0.5, -0.5);
    expectChannel (r.channel2, -4, 5, 3, 4, 0.5, -0.5);

    // Switching the link off brings the Right/Side settings back untouched.
    set[P::linkControls] = 0;
    r = resolve (set);
    expectChannel (r.channel1, -4, 5, 3, 4, 0.5, -0.5);
    expectChannel (r.channel2, 4, -10, 8, 2, -0.8, 1.0);

    set[P::linkControls] = before[P::linkControls];
    // resolve never writes to the set, so restoring the link slot makes it equal to the original.
    EXPECT_EQ (set, before);
}

TEST (Resolve, MidSideBalance)
{
    struct Case { double link, ms, balanceL, balanceR, expected1, expected2; };
    // Balance 0.8 resolves to 0.6 and 0.2 to -0.6. In the last case, 0.7 and 0.5 both read as on,
    // so it matches the first case.
    const std::vector<Case> cases = {
        { 1, 1, 0.8, 0.2, 0.6, 0.0 },   // linked Mid/Side: the thump stays in the Mid
        { 1, 0, 0.8, 0.2, 0.6, 0.6 },   // linked stereo: both sides follow Left
        { 0, 1, 0.8, 0.2, 0.6, -0.6 },  // unlinked Mid/Side: Side keeps its own screw
        { 0, 0, 0.8, 0.2, 0.6, -0.6 },
        { 0.7, 0.5, 0.8, 0.2, 0.6, 0.0 }, // toggles read as on from 0.5
    };
    for (const auto& c : cases)
    {
        auto set = ParameterSet::defaults();
        set[P::linkControls] = c.link;
        set[P::msMode] = c.ms;
        set[P::balance_L] = c.balanceL;
        set[P::balance_R] = c.balanceR;
        const auto r = resolve (set);
        EXPECT_NEAR (r.channel1.balance, c.expected1, 1e-12) << c.link << " " << c.ms;
        EXPECT_NEAR (r.channel2.balance, c.expected2, 1e-12) << c.link << " " << c.ms;
    }
}

TEST (Resolve, LowCutAtTheOffThresholdIsOff)
{
    auto set = ParameterSet::defaults();
    // 0.02 is the off threshold and still gives 0 Hz. The very next double above it gives 20 Hz,
    // so the curve jumps straight to 20 Hz past the threshold.
    set[P::scLowCut] = 0.02;
    EXPECT_EQ (resolve (set).lowCutHz, 0.0);
    set[P::scLowCut] = std::nextafter (0.02, 1.0);
    EXPECT_NEAR (resolve (set).lowCutHz, 20.0, 1e-9);
}

TEST (Resolve, NonFiniteStoredValuesGiveSafeSettings)
{
    // With every slot NaN, each field takes a fixed fallback: unity input, -20 dB output, time
    // constant 0 and every toggle off. Both wet levels are 1, tilt is -6 dB, and the remaining
    // shared fields are 0.
    ParameterSet set {};
    set.values.fill (kNaN);
    const auto r = resolve (set);

    for (const auto* ch : { &r.channel1, &r.channel2 })
    {
        EXPECT_EQ (ch->inputGain, 1.0);
        EXPECT_NEAR (ch->outputGain, dbToGain (-20.0), 1e-12);
        EXPECT_EQ (ch->amount, 0.0);
        EXPECT_EQ (ch->timeConstant, 0);
        EXPECT_EQ (ch->balance, 0.0);
        EXPECT_EQ (ch->dcThreshold, 0.0);
    }
    EXPECT_FALSE (r.linked || r.midSide || r.modern || r.externalKey);
    EXPECT_FALSE (r.compressorOn || r.saturatorOn || r.spatializerOn);
    EXPECT_EQ (r.headroomGain, 1.0);
    EXPECT_EQ (r.compWet, 1.0);
    EXPECT_EQ (r.satWet, 1.0);
    EXPECT_EQ (r.lowCutHz, 0.0);
    EXPECT_EQ (r.monoBassHz, 0.0);
    EXPECT_EQ (r.tiltDb, -6.0);
    for (double v : { r.kneeDb, r.calibration, r.stereoLink, r.transformerDrive, r.tone, r.tubeStages, r.airMidDb,
                      r.airSideDb, r.sideGain })
        EXPECT_EQ (v, 0.0);
}

} // namespace
} // namespace orlo
