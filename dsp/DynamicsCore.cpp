#include "dsp/DynamicsCore.h"

#include <algorithm>
#include <cmath>

namespace orlo
{

namespace
{
    constexpr double kTwoPi = 6.283185307179586476925286766559;

    double clampOr (double x, double lo, double hi, double fallback) noexcept
    {
        if (! std::isfinite (x))
            return fallback;
        return std::clamp (x, lo, hi);
    }

    double cleanAmount (double a) noexcept
    {
        if (! std::isfinite (a) || a < 0.0)
            return 0.0;
        return std::min (a, 10.0);
    }

    int cleanTimeConstant (int index) noexcept { return std::clamp (index, 0, 5); }

    double timeCoef (double seconds, double rate) noexcept { return std::exp (-1.0 / (seconds * rate)); }
} // namespace

namespace curve
{
    double invertStaticCurve (double outputDb, double, double, const Shape&) noexcept
    {
        // The curve is filled in with the detector cores; until then nothing is compressed.
        return outputDb;
    }
} // namespace curve

//==============================================================================
void CoreCommon::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    rampLength = rampSamples (0.02, rate);
    for (std::size_t i = 0; i < kTimeConstants.size(); ++i)
    {
        attackCoef[i] = timeCoef (kTimeConstants[i].attack, rate);
        releaseCoef[i] = timeCoef (kTimeConstants[i].release, rate);
    }
    pdPowerRiseCoef = timeCoef (0.6, rate);
    pdPowerFallCoef = timeCoef (3.0, rate);
    pdLongRiseCoef = timeCoef (6.0, rate);
    pdLongFallCoef = timeCoef (20.0, rate);

    for (auto& d : detector)
        d.prepare (rate);

    pdPower = {};
    pdLong = {};
    smoothedGr = {};
    appliedGr = {};
    snapParams (CoreParams {});
}

void CoreCommon::setParams (const CoreParams& p) noexcept
{
    amount[0].glide (cleanAmount (p.amountL), rampLength);
    amount[1].glide (cleanAmount (p.amountR), rampLength);
    timeConstant = { cleanTimeConstant (p.timeConstantL), cleanTimeConstant (p.timeConstantR) };
    dcThreshold[0].glide (clampOr (p.dcThresholdL, -1.0, 1.0, 0.0), rampLength);
    dcThreshold[1].glide (clampOr (p.dcThresholdR, -1.0, 1.0, 0.0), rampLength);
    for (auto& d : detector)
        d.setTargets (p.lowCutHz, p.tiltDb);
    knee.glide (clampOr (p.kneeDb, 0.0, 24.0, 12.0), rampLength);
    link.glide (clampOr (p.stereoLink, 0.0, 1.0, 1.0), rampLength);
}

void CoreCommon::snapParams (const CoreParams& p) noexcept
{
    amount[0].snap (cleanAmount (p.amountL));
    amount[1].snap (cleanAmount (p.amountR));
    timeConstant = { cleanTimeConstant (p.timeConstantL), cleanTimeConstant (p.timeConstantR) };
    dcThreshold[0].snap (clampOr (p.dcThresholdL, -1.0, 1.0, 0.0));
    dcThreshold[1].snap (clampOr (p.dcThresholdR, -1.0, 1.0, 0.0));
    for (auto& d : detector)
        d.snap (p.lowCutHz, p.tiltDb);
    knee.snap (clampOr (p.kneeDb, 0.0, 24.0, 12.0));
    link.snap (clampOr (p.stereoLink, 0.0, 1.0, 1.0));
}

//==============================================================================
StereoFrame ModernCore::processKeyed (StereoFrame in, StereoFrame) noexcept
{
    // Detection and gain are filled in with the cores; until then the core is transparent.
    return in;
}

StereoFrame ClassicCore::run (StereoFrame in, const StereoFrame*) noexcept
{
    previousOutput = in;
    return in;
}

//==============================================================================
void DynamicsCore::prepare (double sampleRate) noexcept
{
    modernHalf.prepare (sampleRate);
    classicHalf.prepare (sampleRate);
    classicHalf.previousOutput = {};
    classicHalf.calibration.snap (0.5);
    thumpLowPassCoef = std::exp (-kTwoPi * 120.0 / sampleRate);
    thumpHighPassCoef = std::exp (-kTwoPi * 20.0 / sampleRate);
    balanceLength = rampSamples (0.02, sampleRate);
    modeLength = rampSamples (0.01, sampleRate);
    for (auto& b : balanceRamp)
        b.snap (0.0);
    thump = {};
    mode.snap (0.0);
    modern = false;
    modeFading = false;
    lastOutput = {};
}

void DynamicsCore::setParams (const CoreParams& p) noexcept
{
    if (p.modern != modern)
    {
        if (modeFading)
        {
            // Reverse the running fade from where it is; both cores already hold live state.
            const double m = mode.current();
            const double share = p.modern ? 1.0 - m : m;
            const int n = std::max (1, static_cast<int> (std::lround (modeLength * share)));
            mode.glide (p.modern ? 1.0 : 0.0, n);
        }
        else if (p.modern)
        {
            // The entering core starts from the leaving core's gain reduction: no jump.
            static_cast<CoreCommon&> (modernHalf) = static_cast<const CoreCommon&> (classicHalf);
            mode.snap (0.0);
            mode.glide (1.0, modeLength);
        }
        else
        {
            static_cast<CoreCommon&> (classicHalf) = static_cast<const CoreCommon&> (modernHalf);
            classicHalf.previousOutput = lastOutput;
            mode.snap (1.0);
            mode.glide (0.0, modeLength);
        }
        modeFading = true;
        modern = p.modern;
    }

    modernHalf.setParams (p);
    classicHalf.setParams (p);
    classicHalf.calibration.glide (clampOr (p.calibration, 0.0, 1.0, 0.5), classicHalf.rampLength);
    balanceRamp[0].glide (clampOr (p.balanceL, -1.0, 1.0, 0.0), balanceLength);
    balanceRamp[1].glide (clampOr (p.balanceR, -1.0, 1.0, 0.0), balanceLength);
}

void DynamicsCore::snapParams (const CoreParams& p) noexcept
{
    modernHalf.snapParams (p);
    classicHalf.snapParams (p);
    classicHalf.calibration.snap (clampOr (p.calibration, 0.0, 1.0, 0.5));
    balanceRamp[0].snap (clampOr (p.balanceL, -1.0, 1.0, 0.0));
    balanceRamp[1].snap (clampOr (p.balanceR, -1.0, 1.0, 0.0));
    for (auto& t : thump)
        t.active = false;
    modern = p.modern;
    mode.snap (modern ? 1.0 : 0.0);
    modeFading = false;
}

StereoFrame DynamicsCore::run (StereoFrame in, const StereoFrame* key) noexcept
{
    StereoFrame out;
    if (! modeFading)
    {
        out = modern ? modernHalf.processKeyed (in, key != nullptr ? *key : in)
                     : classicHalf.run (in, key);
    }
    else
    {
        const StereoFrame classicOut = classicHalf.run (in, key);
        const StereoFrame modernOut = modernHalf.processKeyed (in, key != nullptr ? *key : in);
        out = blendExact (classicOut, modernOut, mode.next());
        if (! mode.isGliding())
            modeFading = false;
    }

    lastOutput = out;
    return withThump (out);
}

StereoFrame DynamicsCore::withThump (StereoFrame frame) noexcept
{
    // The thump is filled in with the cores; with no gain reduction it would add nothing.
    return frame;
}

} // namespace orlo
