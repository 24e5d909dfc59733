#include "dsp/TransformerStage.h"

#include "dsp/FastMath.h"
#include "dsp/Vanishing.h"

#include <cmath>

namespace orlo
{

namespace
{
    constexpr double kSplitHz = 180.0;
    constexpr double kButterworthQ = 0.70710678118654752440;
    constexpr double kFlushLevel = 1.0e-18;

    // tanh(u) - u. Near zero the difference would cancel to noise, so the series takes over there.
    double tanhExcess (double u) noexcept
    {
        if (std::fabs (u) < 0.05)
        {
            u = flushVanishing (u);
            const double u2 = u * u;
            return u * u2
                   * (-0.3333333333333333
                      + u2 * (0.13333333333333333
                              + u2 * (-0.05396825396825397
                                      + u2 * (0.021869488536155203 + u2 * (-0.008863235529902197 + u2 * 0.003592128036572481)))));
        }
        return fastmath::tanh (u) - u;
    }
} // namespace

void TransformerStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    rampLength = rampSamples (0.02, rate);
    workCoef = std::exp (-2.0 / (0.05 * rate));
    const auto corner = cookbook::angleOf (kSplitHz, rate);
    for (auto& lp : lowPass)
    {
        cookbook::lowPass (lp, corner, kButterworthQ);
        lp.clearState();
    }
    drive.snap (0.0);
    blockGainsSettled = false;
    workLevel = {};
}

double TransformerStage::clampDrive (double d) noexcept
{
    if (! std::isfinite (d) || d < 0.0)
        return 0.0;
    return std::fmin (d, 12.0);
}

void TransformerStage::snapDrive (double d) noexcept
{
    drive.snap (clampDrive (d));
    blockGainsSettled = false;
}

void TransformerStage::setDrive (double d) noexcept
{
    drive.glide (clampDrive (d), rampLength);
    blockGainsSettled = false;
}

inline double TransformerStage::split (std::size_t ch, double x, double& bass) noexcept
{
    // What the stage would add to a vanishing input is silence too; the input passes as it is.
    const double s = flushVanishing (sanitiseSample (x));
    auto& lp = lowPass[ch];
    // The split runs even at drive 0, so raising the drive starts from live state.
    bass = lp.process (s);
    // In silence the state would otherwise cycle through denormals for ever.
    if (s == 0.0 && std::fabs (lp.s1) < kFlushLevel && std::fabs (lp.s2) < kFlushLevel)
        lp.clearState();
    return s;
}

inline double TransformerStage::finish (std::size_t ch, double x, double boost, double added) noexcept
{
    const double colour = added - boost;
    const double w = colour * colour + boost * boost;
    double& work = workLevel[ch];
    work = w + (work - w) * workCoef;
    work = flushVanishing (work);

    // A non-finite sample cannot pass on; it has been taken as silence by the split.
    return (std::isfinite (x) ? x : 0.0) + added;
}

// The gains follow the drive; two divisions a sample are worth saving while it holds still.
// The curves' scales come as single factors, so each curve waits on one multiplication, not two.
inline void TransformerStage::follow (double k) noexcept
{
    if (! (k == gains.k))
    {
        gains.k = k;
        gains.m = 1.0 + k / 6.0;
        // h / k with h = 1 + 0.14 k, and the full-band weight k / 12 over m.
        gains.bassCeiling = (1.0 + 0.14 * k) * (k != 0.0 ? 1.0 / k : 0.0);
        gains.fullBandGain = k / 12.0 * (1.0 / gains.m);
    }
}

StereoFrame TransformerStage::process (StereoFrame in) noexcept
{
    const double k = drive.next();
    follow (k);
    // Unused at drive 0, where the stage adds nothing.
    const double m = gains.m;
    const double bassCeiling = gains.bassCeiling;
    const double fullBandGain = gains.fullBandGain;

    double* const io[2] { &in.ch1, &in.ch2 };
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const double x = *io[ch];
        double b = 0.0;
        const double s = split (ch, x, b);
        const double boost = 0.14 * k * b;
        double added = 0.0;
        if (k != 0.0)
        {
            // The bass band runs into a ceiling of h / k. The full-band curve then saturates the
            // signal as it leaves the bass stage: fed the raw input instead, its linear part would
            // keep pulling loud bass down past the ceiling and flip its polarity.
            const double bass = boost + tanhExcess (k * b) * bassCeiling;
            const double u = s + bass;
            added = bass + tanhExcess (m * u) * fullBandGain;
        }
        *io[ch] = finish (ch, x, boost, added);
    }
    return in;
}

void TransformerStage::process4 (double* ch1, double* ch2) noexcept
{
    // Gains that were filled while the drive held still stay right until it moves again.
    const bool settled = ! drive.isGliding();
    if (! (settled && blockGainsSettled))
    {
        bool driven = false;
        for (int p = 0; p < 4; ++p)
        {
            const double k = drive.next();
            driven = driven || k != 0.0;
            follow (k);
            for (const int slot : { 2 * p, 2 * p + 1 })
            {
                blockGains.k[slot] = k;
                blockGains.m[slot] = gains.m;
                blockGains.bassCeiling[slot] = gains.bassCeiling;
                blockGains.fullBandGain[slot] = gains.fullBandGain;
            }
        }
        blockGains.driven = driven;
        blockGainsSettled = settled;
    }

    SaturatorLanes::transformerBlock (block(), ch1, ch2);
}

void TransformerStage::processRun (const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept
{
    // While the drive glides each host sample has gains of its own; the run takes over once
    // they hold.
    int n = 0;
    for (; n < hostSamples && ! (blockGainsSettled && ! drive.isGliding()); ++n)
        SaturatorLanes::eachHostSample (in + 4 * n, out + 4 * n, 1, [this] (double* ch1, double* ch2) { process4 (ch1, ch2); });
    if (n < hostSamples)
        SaturatorLanes::transformerRun (block(), in + 4 * n, out + 4 * n, hostSamples - n);
}

SaturatorLanes::TransformerBlock TransformerStage::block() noexcept
{
    SaturatorLanes::TransformerBlock b;
    b.gains = &blockGains;
    b.split = lowPass.data();
    b.work = workLevel.data();
    b.workCoef = workCoef;
    return b;
}

} // namespace orlo
