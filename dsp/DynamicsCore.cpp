#include "dsp/DynamicsCore.h"

#include "dsp/FastMath.h"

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

    constexpr double kDbToNeper = 0.11512925464970228420; // ln(10) / 20

    // The linear gain of a reduction in dB; exactly 1 without reduction.
    double reductionGain (double grDb) noexcept { return grDb > 0.0 ? std::exp (-grDb * kDbToNeper) : 1.0; }

    const double kLogTenSeconds = std::log (10.0);
    const double kLogTwentyFiveSeconds = std::log (25.0);

    // The Classic colouring: a tanh-shaped step of this height around zero.
    constexpr double kCrossoverLevel = 0.00316;
} // namespace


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
    for (std::size_t i = 0; i < kTimeConstants.size(); ++i)
        logRelease[i] = std::log (kTimeConstants[i].release);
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

double CoreCommon::levelDb (double filtered) noexcept
{
    const double d = std::abs (filtered);
    if (d <= 1.0e-10)
        return -200.0;
    return fastmath::decibels (std::min (d, 1.0e10));
}

void CoreCommon::smoothReduction (std::size_t ch, double staticGr) noexcept
{
    const double g = staticGr;
    const double a = std::clamp (g / 12.0, 0.0, 1.0);
    double& power = pdPower[ch];
    power = a + (power - a) * (a > power ? pdPowerRiseCoef : pdPowerFallCoef);
    const double b = a * power;
    double& sustained = pdLong[ch];
    sustained = b + (sustained - b) * (b > sustained ? pdLongRiseCoef : pdLongFallCoef);

    double& smoothed = smoothedGr[ch];
    if (g == smoothed)
        return;

    const auto tc = static_cast<std::size_t> (timeConstant[ch]);
    double coef = 0.0;
    if (g > smoothed)
    {
        coef = attackCoef[tc];
    }
    else if (kTimeConstants[tc].programmeDependent)
    {
        // Hard compression stretches the release from its own time towards 10 s and, on the
        // fastest position, long hard compression further towards 25 s: glides in log time.
        double logR = logRelease[tc] + power * (kLogTenSeconds - logRelease[tc]);
        if (tc == 5)
            logR += sustained * (kLogTwentyFiveSeconds - logR);
        coef = std::exp (-std::exp (-logR) / rate);
    }
    else
    {
        coef = releaseCoef[tc];
    }

    double next = g + (smoothed - g) * coef;
    if (g == 0.0 && next < 1.0e-7)
        next = 0.0;
    smoothed = next;
}

void CoreCommon::linkReductions() noexcept
{
    const double l = link.next();
    const double louder = std::max (smoothedGr[0], smoothedGr[1]);
    for (std::size_t ch = 0; ch < 2; ++ch)
        appliedGr[ch] = (1.0 - l) * smoothedGr[ch] + l * louder;
}

//==============================================================================
StereoFrame ModernCore::processKeyed (StereoFrame in, StereoFrame key) noexcept
{
    const double kneeDb = knee.next();
    const double keys[2] { key.ch1, key.ch2 };
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const double a = amount[ch].next();
        const double t = dcThreshold[ch].next();
        // The detector runs even with the curve gated off, so opening it starts from live filter state.
        const double d = detect (ch, keys[ch]);
        double g = 0.0;
        if (a > 0.0)
            g = curve::staticGainReduction (levelDb (d), a, curve::kneeWidthDb (t, kneeDb), curve::shapeFor (t));
        smoothReduction (ch, g);
    }
    linkReductions();
    return { in.ch1 * reductionGain (appliedGr[0]), in.ch2 * reductionGain (appliedGr[1]) };
}

StereoFrame ClassicCore::run (StereoFrame in, const StereoFrame* key) noexcept
{
    const double kneeDb = knee.next();
    const double cal = calibration.next();
    const double keys[2] { key != nullptr ? key->ch1 : 0.0, key != nullptr ? key->ch2 : 0.0 };
    const double previous[2] { previousOutput.ch1, previousOutput.ch2 };

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const double a = amount[ch].next();
        const double t = dcThreshold[ch].next();
        // An external key stands in for the output of the loop: it carries the gain as it was.
        const double signal = key != nullptr ? keys[ch] * reductionGain (appliedGr[ch]) : previous[ch];
        const double d = detect (ch, signal);
        double g = 0.0;
        if (a > 0.0)
        {
            const double level = levelDb (d);
            const curve::StaticCurve c (a, curve::kneeWidthDb (t, kneeDb), curve::shapeFor (t));
            const double x = curve::invertStaticCurveFrom (level, lastInversion[ch], c);
            g = std::clamp (x - level, 0.0, curve::kMaxReductionDb);
        }
        smoothReduction (ch, g);
    }
    linkReductions();

    // Crossover wear of the push-pull stage: deeper with Calibration, growing with the reduction.
    const double depth = 0.45 * cal * cal;
    const double inputs[2] { in.ch1, in.ch2 };
    double outputs[2] {};
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const double gr = appliedGr[ch];
        double v = inputs[ch] * reductionGain (gr);
        if (gr > 0.0 && depth > 0.0)
        {
            const double wear = -fastmath::expMinusOne (-gr / 6.0) * depth;
            const double z = v / kCrossoverLevel;
            const double shaped = fastmath::tanh (z);
            v -= kCrossoverLevel * wear * shaped;
        }
        outputs[ch] = v;
    }
    previousOutput = { outputs[0], outputs[1] };
    return previousOutput;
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
    double* channels[2] { &frame.ch1, &frame.ch2 };
    const double m = mode.current();
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        LinearRamp& b = balanceRamp[ch];
        if (b.current() == 0.0 && b.target() == 0.0)
            continue;

        const double gModern = reductionGain (modernHalf.appliedGr[ch]);
        const double gClassic = reductionGain (classicHalf.appliedGr[ch]);
        const double depth = std::clamp (1.0 - (gModern * m + gClassic * (1.0 - m)), 0.0, 1.0);

        Thump& th = thump[ch];
        if (! th.active)
        {
            // Start from where the reduction already is, so engaging the trim makes no thump of its own.
            th.active = true;
            th.lowPass = depth;
            th.highPass = 0.0;
        }

        // A band-pass of the reduction depth: only its movement comes through.
        double lp = depth + (th.lowPass - depth) * thumpLowPassCoef;
        if (std::abs (lp - depth) < 1.0e-12)
            lp = depth;
        double hp = (th.highPass + lp - th.lowPass) * thumpHighPassCoef;
        if (std::abs (hp) < 1.0e-12)
            hp = 0.0;
        th.lowPass = lp;
        th.highPass = hp;

        const double balance = b.next();
        if (balance == 0.0 && b.target() == 0.0)
            th.active = false;

        *channels[ch] += hp * balance * 0.12;
    }
    return frame;
}

} // namespace orlo
