#include "dsp/TubeStage.h"

#include "dsp/FastMath.h"
#include "dsp/Vanishing.h"

#include <cmath>

namespace orlo
{

namespace
{
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    constexpr double kShelfHz = 3000.0;
    constexpr double kShelfSlope = 0.7;
    constexpr double kFlushLevel = 1.0e-18;

    double cleanDrive (double e) noexcept { return (! std::isfinite (e) || e < 0.0) ? 0.0 : std::fmin (e, 6.0); }
    double cleanBias (double b) noexcept { return (! std::isfinite (b) || b < 0.0) ? 0.0 : std::fmin (b, 0.8); }
    double cleanShelf (double db) noexcept { return ! std::isfinite (db) ? 0.0 : std::fmin (0.0, std::fmax (-6.0, db)); }
} // namespace

void TubeStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    rampLength = rampSamples (0.02, rate);
    workCoef = std::exp (-2.0 / (0.05 * rate));
    dcCoef = std::exp (-kTwoPi * 10.0 / rate);
    shelfAngle = cookbook::angleOf (kShelfHz, rate);
    drive.snap (0.0);
    bias.snap (0.0);
    shelfDb.snap (0.0);
    biasTanh = 0.0;
    biasSlope = 1.0;
    for (auto& s : shelf)
    {
        s.setIdentity();
        s.clearState();
    }
    dcBlocker = {};
    workLevel = {};
    blockCurvesSettled = false;
}

void TubeStage::setParams (const SaturatorParams& p) noexcept
{
    drive.glide (cleanDrive (p.tubeDrive), rampLength);
    bias.glide (cleanBias (p.tubeBias), rampLength);
    shelfDb.glide (cleanShelf (p.residualShelfDb), rampLength);
    blockCurvesSettled = false;
}

void TubeStage::snapParams (const SaturatorParams& p) noexcept
{
    drive.snap (cleanDrive (p.tubeDrive));
    bias.snap (cleanBias (p.tubeBias));
    shelfDb.snap (cleanShelf (p.residualShelfDb));
    updateBias (bias.current());
    updateShelf (shelfDb.current());
    blockCurvesSettled = false;
}

void TubeStage::updateBias (double beta) noexcept
{
    biasTanh = std::tanh (beta);
    biasSlope = 1.0 - biasTanh * biasTanh;
}

void TubeStage::updateShelf (double gainDb) noexcept
{
    // A flat shelf is exactly the identity, so a settled Tone of 0 costs no rounding.
    if (gainDb == 0.0)
    {
        shelf[0].setIdentity();
    }
    else
    {
        cookbook::highShelf (shelf[0], shelfAngle, gainDb, kShelfSlope);
    }
    shelf[1].b0 = shelf[0].b0;
    shelf[1].b1 = shelf[0].b1;
    shelf[1].b2 = shelf[0].b2;
    shelf[1].a1 = shelf[0].a1;
    shelf[1].a2 = shelf[0].a2;
}

inline double TubeStage::finish (std::size_t ch, double x, double a) noexcept
{
    auto& sh = shelf[ch];
    const double shaped = sh.process (a);
    if (a == 0.0 && std::fabs (sh.s1) < kFlushLevel && std::fabs (sh.s2) < kFlushLevel)
        sh.clearState();

    // The asymmetric curve leaves a slow offset; a 10 Hz high-pass takes it out.
    auto& dc = dcBlocker[ch];
    double d = dcCoef * dc.previousOutput + shaped - dc.previousInput;
    dc.previousInput = shaped;
    if (a == 0.0 && std::fabs (d) < kFlushLevel)
        d = 0.0;
    dc.previousOutput = d;

    double& work = workLevel[ch];
    const double d2 = d * d;
    work = d2 + (work - d2) * workCoef;
    work = flushVanishing (work);

    // A non-finite sample cannot pass on; it has been taken as silence by the curve.
    return (std::isfinite (x) ? x : 0.0) + d;
}

StereoFrame TubeStage::process (StereoFrame in) noexcept
{
    // The coefficients follow a glide in every sample and land exactly on the target's design.
    // Only what moved is redesigned: a drive glide leaves bias and shelf as they are.
    const bool biasMoving = bias.isGliding();
    const bool shelfMoving = shelfDb.isGliding();
    const double e = drive.next();
    const double beta = bias.next();
    const double gainDb = shelfDb.next();
    if (biasMoving)
        updateBias (beta);
    if (shelfMoving)
        updateShelf (gainDb);

    const double T = biasTanh;
    const double slopeDrive = biasSlope * e;
    const double linearShare = 1.0 + 0.1 * e;
    const double driveShare = 0.1 * e;

    double* const io[2] { &in.ch1, &in.ch2 };
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const double x = *io[ch];
        // What the stage would add to a vanishing input is silence too; the input passes as it is.
        const double t = flushVanishing (sanitiseSample (x));

        double a = 0.0;
        if (e != 0.0)
        {
            // The curve is scaled to a slope of 1 at rest and its offset T removed, so n is
            // what the tube adds to the signal.
            const double z = e * t;
            double n;
            if (std::fabs (z) < 1.0e-4)
                n = (z * (T * T - 1.0 / 3.0) - T) * t * z;
            else
                n = (fastmath::tanh (z + beta) - T) / slopeDrive - t;
            a = linearShare * n + driveShare * t;
        }

        *io[ch] = finish (ch, x, a);
    }
    return in;
}

void TubeStage::fillCurves (bool uniform) noexcept
{
    auto& c = blockCurves;
    bool driven = false;
    for (std::size_t p = 0; p < 4; ++p)
    {
        // As process steps them: a glide of the bias redesigns its tanh in every sample.
        const bool biasMoving = bias.isGliding();
        const double e = drive.next();
        const double beta = bias.next();
        if (biasMoving)
            updateBias (beta);
        driven = driven || e != 0.0;
        // One division here instead of one in every sample; the quotient moves by an ulp at most.
        const double inverseSlope = 1.0 / (biasSlope * e);
        for (const std::size_t slot : { 2 * p, 2 * p + 1 })
        {
            c.drive[slot] = e;
            c.bias[slot] = beta;
            c.biasTanh[slot] = biasTanh;
            c.inverseSlope[slot] = inverseSlope;
            c.linearShare[slot] = 1.0 + 0.1 * e;
            c.driveShare[slot] = 0.1 * e;
            c.seriesSlope[slot] = biasTanh * biasTanh - 1.0 / 3.0;
        }
    }
    c.driven = driven;
    c.uniform = uniform;
}

void TubeStage::process4 (double* ch1, double* ch2) noexcept
{
    if (shelfDb.isGliding())
    {
        // A glide of the tone redesigns the shelf in every phase, as process does; the kernel
        // takes each phase's design.
        std::array<Biquad, 4> designs;
        for (Biquad& design : designs)
        {
            const bool moving = shelfDb.isGliding();
            const double gainDb = shelfDb.next();
            if (moving)
                updateShelf (gainDb);
            design = shelf[0];
        }
        runBlock (ch1, ch2, designs.data());
        return;
    }
    runBlock (ch1, ch2, nullptr);
}

void TubeStage::runBlock (double* ch1, double* ch2, const Biquad* shelfDesigns) noexcept
{
    // Curves that were filled while drive and bias held still stay right until one moves again.
    const bool settled = ! drive.isGliding() && ! bias.isGliding();
    if (! (settled && blockCurvesSettled))
    {
        // Settled ramps step to the same values in every phase.
        fillCurves (settled);
        blockCurvesSettled = settled;
    }

    // The curve is a pure function of each sample and its slot's settings; only the filters after it recur.
    SaturatorLanes::tubeBlock (block (shelfDesigns), ch1, ch2);
}

void TubeStage::processRun (const StereoFrame* in, StereoFrame* out, int hostSamples) noexcept
{
    // While anything glides each host sample has curves or a shelf of its own; the run takes over
    // once they hold.
    int n = 0;
    for (; n < hostSamples && (shelfDb.isGliding() || drive.isGliding() || bias.isGliding() || ! blockCurvesSettled); ++n)
        SaturatorLanes::eachHostSample (in + 4 * n, out + 4 * n, 1, [this] (double* ch1, double* ch2) { process4 (ch1, ch2); });
    if (n < hostSamples)
        SaturatorLanes::tubeRun (block (nullptr), in + 4 * n, out + 4 * n, hostSamples - n);
}

SaturatorLanes::TubeBlock TubeStage::block (const Biquad* shelfDesigns) noexcept
{
    SaturatorLanes::TubeBlock b;
    b.curves = &blockCurves;
    b.workCoef = workCoef;
    b.dcCoef = dcCoef;
    b.shelf = shelf.data();
    b.dcBlocker = dcBlocker.data();
    b.work = workLevel.data();
    b.shelfDesigns = shelfDesigns;
    return b;
}

} // namespace orlo
