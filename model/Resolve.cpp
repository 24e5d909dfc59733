/*
 * Turns a set of stored parameter values into the settings the processing uses. Toggles become
 * bools at a 0.5 threshold, and each stored position goes through its curve in ValueCurves to a
 * gain, dB, Hz or fraction. The two channels share one mapping routine, which is fed either its
 * own parameters or, when linked, the Left/Mid ones twice.
 */
#include "model/Resolve.h"
#include "model/ValueCurves.h"

namespace orlo
{

namespace
{

// Half way or above counts as on, so stored toggles 0 and 1 give false and true; NaN fails the
// test and reads as off.
bool isOn (double x) noexcept { return x >= 0.5; }

struct ChannelParams
{
    P inGain, outGain, amount, timeConst, balance, dcThresh;
};

// The six per-channel parameters for each side, so one mapping routine serves both.
constexpr ChannelParams kLeftMid { P::inGain_L, P::outGain_L, P::compAmount_L, P::timeConst_L, P::balance_L, P::dcThresh_L };
constexpr ChannelParams kRightSide { P::inGain_R, P::outGain_R, P::compAmount_R, P::timeConst_R, P::balance_R, P::dcThresh_R };

ResolvedChannel resolveChannel (const ParameterSet& set, const ChannelParams& c) noexcept
{
    ResolvedChannel r {};
    r.inputGain = map::inputGainNormToLinear (set[c.inGain]);
    r.outputGain = map::dbToLinear (map::outputGainNormToDb (set[c.outGain]));
    r.amount = map::amountNormToDisplayed (set[c.amount]);
    // The curve code rounds and clamps this to an index in 0..5, whatever the stored value.
    r.timeConstant = map::clampTimeConstantIndex (set[c.timeConst]);
    r.balance = map::trimFromNorm (set[c.balance]);
    r.dcThreshold = map::trimFromNorm (set[c.dcThresh]);
    return r;
}

} // namespace

ResolvedSettings resolve (const ParameterSet& set) noexcept
{
    ResolvedSettings r {};

    r.linked = isOn (set[P::linkControls]);
    r.midSide = isOn (set[P::msMode]);
    r.modern = isOn (set[P::compMode]);
    r.externalKey = isOn (set[P::scExternal]);

    // Linking reads the Left/Mid twin instead of overwriting the Right/Side
    // values, so an unlinked Right/Side setting survives a spell of linking.
    r.channel1 = resolveChannel (set, kLeftMid);
    r.channel2 = resolveChannel (set, r.linked ? kLeftMid : kRightSide);

    // A linked pair in Mid/Side mode lets the balance thump through the Mid only.
    if (r.linked && r.midSide)
        r.channel2.balance = 0.0;

    r.kneeDb = map::kneeNormToDb (set[P::knee]);
    r.calibration = map::clamp01 (set[P::calibration]);
    r.headroomGain = map::headroomNormToGain (set[P::headroom]);
    r.compWet = map::wetFractionFromNorm (set[P::compWetDry]);
    r.stereoLink = map::clamp01 (set[P::scStereoLink]);
    r.lowCutHz = map::freqControlNormToHz (set[P::scLowCut]);
    r.tiltDb = map::toneShiftNormToTiltDb (set[P::scToneShift]);
    r.satWet = map::wetFractionFromNorm (set[P::satWetDry]);
    r.transformerDrive = map::transformerNormToDrive (set[P::transformer]);
    r.tone = map::clamp01 (set[P::tone]);
    r.tubeStages = map::clamp01 (set[P::tubeStages]);
    // One Air knob drives both shelves, the Side one at twice the Mid's dB: 1.5 dB and 3 dB at
    // full.
    r.airMidDb = map::airNormToMidShelfDb (set[P::air]);
    r.airSideDb = map::airNormToSideShelfDb (set[P::air]);
    r.sideGain = map::widthNormToSideGain (set[P::width]);
    r.monoBassHz = map::freqControlNormToHz (set[P::monoBass]);
    r.compressorOn = isOn (set[P::compressorOn]);
    r.saturatorOn = isOn (set[P::saturatorOn]);
    r.spatializerOn = isOn (set[P::spatializerOn]);

    return r;
}

} // namespace orlo
