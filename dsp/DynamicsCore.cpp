/*
 * Moves compressor state between per-core objects and shared CompressorLanes rows: each core keeps
 * per-channel setting ramps, detector filters, cached static curves and follower state, loads them
 * into a pair of lanes before a run, and takes the state back after it. prepare must come first;
 * setParams glides settings and snapParams jumps them, and both renew settings stamps so lanes
 * reload curve and timing rows only when these moved. ModernCore's detector hears the input or an
 * external key. ClassicCore's detector hears its previous output, or the key times its last gain,
 * and carries an inversion memory between frames. DynamicsCore holds one of each, crossfades
 * between them on a mode change, and adds a balance-scaled thump band-passed from the gain
 * reduction, per frame or per phase on the steady path.
 */
#include "dsp/DynamicsCore.h"

#include <algorithm>
#include <cmath>

namespace orlo
{

namespace
{
    // A detector filter's coefficients into row i of rows named as the lanes name them.
    template <typename Rows>
    void putCoefficients (Rows& r, std::size_t i, const DetectorFilter& f) noexcept
    {
        // Three sections in row order, high-pass, low shelf and high shelf, each giving b0, b1,
        // b2, a1 and a2: fifteen entries per row i.
        const Biquad& h = f.highPassFilter();
        const Biquad& l = f.lowShelfFilter();
        const Biquad& u = f.highShelfFilter();
        r.highPassB0[i] = h.b0;
        r.highPassB1[i] = h.b1;
        r.highPassB2[i] = h.b2;
        r.highPassA1[i] = h.a1;
        r.highPassA2[i] = h.a2;
        r.lowShelfB0[i] = l.b0;
        r.lowShelfB1[i] = l.b1;
        r.lowShelfB2[i] = l.b2;
        r.lowShelfA1[i] = l.a1;
        r.lowShelfA2[i] = l.a2;
        r.highShelfB0[i] = u.b0;
        r.highShelfB1[i] = u.b1;
        r.highShelfB2[i] = u.b2;
        r.highShelfA1[i] = u.a1;
        r.highShelfA2[i] = u.a2;
    }

    constexpr double kTwoPi = 6.283185307179586476925286766559;

    // Non-finite input takes fallback, since std::clamp would pass NaN through unchanged: clampOr
    // (NaN, 0, 24, 12) gives 12, clampOr (30, 0, 24, 12) gives 24.
    double clampOr (double x, double lo, double hi, double fallback) noexcept
    {
        if (! std::isfinite (x))
            return fallback;
        return std::clamp (x, lo, hi);
    }

    // Negative and non-finite amounts become 0 and large ones stop at 10: -3 gives 0, 12.5 gives
    // 10, 4 stays 4.
    double cleanAmount (double a) noexcept
    {
        if (! std::isfinite (a) || a < 0.0)
            return 0.0;
        return std::min (a, 10.0);
    }

    // Six positions, 0 to 5, matching the six-entry coefficient arrays that loadCurveAndState
    // indexes; anything outside snaps to the nearer end.
    int cleanTimeConstant (int index) noexcept { return std::clamp (index, 0, 5); }

    // One-pole smoothing coefficient exp(-1 / (seconds * rate)): at 48 kHz a 0.6 s constant gives
    // exp(-1/28800), about 0.999965.
    double timeCoef (double seconds, double rate) noexcept { return std::exp (-1.0 / (seconds * rate)); }
} // namespace


//==============================================================================
void CoreCommon::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    // Setting glides last 0.02 s of samples at this rate, so the length is recomputed whenever the
    // rate changes.
    rampLength = rampSamples (0.02, rate);
    // Attack and release coefficients depend on the rate, so each time-constant position is
    // recomputed here.
    for (std::size_t i = 0; i < kTimeConstants.size(); ++i)
    {
        attackCoef[i] = timeCoef (kTimeConstants[i].attack, rate);
        releaseCoef[i] = timeCoef (kTimeConstants[i].release, rate);
    }
    for (std::size_t i = 0; i < kTimeConstants.size(); ++i)
        logRelease[i] = std::log (kTimeConstants[i].release);
    // Programme-dependence followers: a power follower rising over 0.6 s and falling over 3 s, and
    // a long-term one rising over 6 s and falling over 20 s.
    pdPowerRiseCoef = timeCoef (0.6, rate);
    pdPowerFallCoef = timeCoef (3.0, rate);
    pdLongRiseCoef = timeCoef (6.0, rate);
    pdLongFallCoef = timeCoef (20.0, rate);

    for (auto& d : detector)
        d.prepare (rate);

    // Followers and reductions start at zero and gains at unity, so nothing from earlier audio
    // carries into the first sample.
    pdPower = {};
    pdLong = {};
    smoothedGr = {};
    appliedGr = {};
    appliedGain = { 1.0, 1.0 };
    // Default CoreParams give every ramp a defined value until the first setParams or snapParams.
    snapParams (CoreParams {});
}

void CoreCommon::setParams (const CoreParams& p) noexcept
{
    // Amount and threshold glide over rampLength samples; loadChannel or loadPhaseCurves steps
    // them once per sample.
    amount[0].glide (cleanAmount (p.amountL), rampLength);
    amount[1].glide (cleanAmount (p.amountR), rampLength);
    // Time constants switch at once, with no ramp; the stamp renewal below makes lanes pick up the
    // new coefficients.
    timeConstant = { cleanTimeConstant (p.timeConstantL), cleanTimeConstant (p.timeConstantR) };
    dcThreshold[0].glide (clampOr (p.dcThresholdL, -1.0, 1.0, 0.0), rampLength);
    dcThreshold[1].glide (clampOr (p.dcThresholdR, -1.0, 1.0, 0.0), rampLength);
    for (auto& d : detector)
        d.setTargets (p.lowCutHz, p.tiltDb);
    // Non-finite knee falls back to 12 dB within 0 to 24; non-finite link falls back to 1 within 0
    // to 1.
    knee.glide (clampOr (p.kneeDb, 0.0, 24.0, 12.0), rampLength);
    link.glide (clampOr (p.stereoLink, 0.0, 1.0, 1.0), rampLength);
    // Renewing both stamps makes any lane that compares stamps reload the curve and timing rows on
    // its next load.
    for (auto& s : settingsStamp)
        s.renew();
}

void CoreCommon::snapParams (const CoreParams& p) noexcept
{
    // Same cleaning as setParams, but each ramp jumps to its target, so nothing glides afterwards.
    amount[0].snap (cleanAmount (p.amountL));
    amount[1].snap (cleanAmount (p.amountR));
    timeConstant = { cleanTimeConstant (p.timeConstantL), cleanTimeConstant (p.timeConstantR) };
    dcThreshold[0].snap (clampOr (p.dcThresholdL, -1.0, 1.0, 0.0));
    dcThreshold[1].snap (clampOr (p.dcThresholdR, -1.0, 1.0, 0.0));
    for (auto& d : detector)
        d.snap (p.lowCutHz, p.tiltDb);
    knee.snap (clampOr (p.kneeDb, 0.0, 24.0, 12.0));
    link.snap (clampOr (p.stereoLink, 0.0, 1.0, 1.0));
    // Also taken by prepare, after it has set the rate and the coefficients.
    for (auto& s : settingsStamp)
        s.renew();
}

void CoreCommon::loadChannel (CompressorLanes& lanes, int lane, std::size_t ch, double detected, double kneeDb, double linkNow) noexcept
{
    // Amount and threshold step once per call, so one call per channel per sample keeps each glide
    // on its length; the caller steps knee and link once for both channels.
    const double a = amount[ch].next();
    const double t = dcThreshold[ch].next();
    lanes.detected[static_cast<std::size_t> (lane)] = detected;
    loadCurveAndState (lanes, lane, ch, a, t, kneeDb, linkNow);
}

bool CoreCommon::updateCurve (std::size_t ch, double a, double t, double kneeDb) noexcept
{
    CurveCache& cache = curves[ch];
    // Exact equality: any ramp step, however small, rebuilds the curve, while held settings cost
    // nothing.
    if (cache.holds (a, t, kneeDb))
        return false;
    // While a glide moves both channels alike, the second takes the first's curve as it is.
    const CurveCache& other = curves[1 - ch];
    // In a shared glide channel 0 resolves first, then channel 1 finds the same triple in
    // curves[0] and copies it instead of resolving again.
    if (other.holds (a, t, kneeDb))
        cache = other;
    else
        cache = CurveCache::resolve (a, t, kneeDb);
    // True whenever this channel's cache changed, whether copied or resolved, so the caller renews
    // the stamp either way.
    return true;
}

void CoreCommon::loadCurveAndState (CompressorLanes& lanes, int lane, std::size_t ch, double a, double t, double kneeDb, double linkNow) noexcept
{
    const auto i = static_cast<std::size_t> (lane);
    if (updateCurve (ch, a, t, kneeDb))
        settingsStamp[ch].renew();
    const CurveCache& cache = curves[ch];

    // The link is written every call because it glides without renewing the stamp.
    lanes.link[i] = linkNow;

    // A lane holding this channel's current stamp already has its curve and timing rows, so only
    // the link and state rows below are rewritten.
    if (lanes.settingsStamp[i] != settingsStamp[ch].value())
    {
        lanes.settingsStamp[i] = settingsStamp[ch].value();
        lanes.putCurve (i, cache.resolved, cache.curvature, cache.quietMagnitude);

        // timeConstant was clamped to 0..5 by cleanTimeConstant, so this index stays within the
        // six-entry arrays.
        const auto tc = static_cast<std::size_t> (timeConstant[ch]);
        lanes.attack[i] = attackCoef[tc];
        lanes.release[i] = releaseCoef[tc];
        lanes.logRelease[i] = logRelease[tc];
        lanes.programmeDependent[i] = kTimeConstants[tc].programmeDependent ? 1.0 : 0.0;
        // On the fastest position long hard compression stretches the release further.
        lanes.sustainedRelease[i] = tc == 5 ? 1.0 : 0.0;
        lanes.powerRise[i] = pdPowerRiseCoef;
        lanes.powerFall[i] = pdPowerFallCoef;
        lanes.longRise[i] = pdLongRiseCoef;
        lanes.longFall[i] = pdLongFallCoef;
        lanes.rate[i] = rate;
    }

    // State rows go in every call, since storeChannel takes them back after each run and they
    // change every sample.
    lanes.pdPower[i] = pdPower[ch];
    lanes.pdLong[i] = pdLong[ch];
    lanes.smoothedGr[i] = smoothedGr[ch];
}

CoreCommon::CurveCache CoreCommon::CurveCache::resolve (double a, double t, double kneeDb) noexcept
{
    // The cache keeps the raw settings it was built from, so holds compares against ramp values;
    // the knee width comes from both threshold and knee.
    CurveCache c { a, t, kneeDb, curve::StaticCurve (a, curve::kneeWidthDb (t, kneeDb), curve::shapeFor (t)), 0.0, 0.0 };
    c.curvature = c.resolved.curvatureBound();
    // A part in 1e9 below the edge (9e-9 dB), far beyond the logarithm's rounding and the
    // exponential's, so a level judged quiet from its magnitude is below the edge in dB too.
    // The exponential costs a third of a power, and a gliding curve takes one every sample.
    constexpr double kNepersPerDb = 0.11512925464970228420; // ln(10) / 20
    // The edge is where the knee begins: with a threshold level of -20 dB and a half knee width of
    // 6 dB, edgeDb is -26 dB and quietMagnitude is about 0.0501.
    const double edgeDb = c.resolved.thresholdLevelDb() - c.resolved.halfKneeWidth();
    c.quietMagnitude = std::exp (edgeDb * kNepersPerDb) * (1.0 - 1.0e-9);
    return c;
}

void CoreCommon::storeChannel (const CompressorLanes& lanes, int lane, std::size_t ch) noexcept
{
    const auto i = static_cast<std::size_t> (lane);
    // Mirrors the state rows loadCurveAndState writes, plus appliedGr and gain, which only the
    // lanes produce; skipping it after a run would resend stale state on the next load.
    pdPower[ch] = lanes.pdPower[i];
    pdLong[ch] = lanes.pdLong[i];
    smoothedGr[ch] = lanes.smoothedGr[i];
    appliedGr[ch] = lanes.appliedGr[i];
    appliedGain[ch] = lanes.gain[i];
}

bool CoreCommon::curveGlides() const noexcept
{
    // Either channel's amount or threshold, or the shared knee; the link is left out here and
    // joined in phaseSettingsGlide.
    for (std::size_t ch = 0; ch < 2; ++ch)
        if (amount[ch].isGliding() || dcThreshold[ch].isGliding())
            return true;
    return knee.isGliding();
}

bool CoreCommon::filtersGlide() const noexcept
{
    return ! detector[0].isAtRest() || ! detector[1].isAtRest();
}

void CoreCommon::loadPhaseCurves (LanePhases& phases, int first, int count) noexcept
{
    // The ramps step as loadLanes steps them, one phase at a time.
    bool moved[2] { false, false };
    // Each phase steps knee and link once and each channel's amount and threshold once, as
    // loadLanes does per sample, so count phases advance the ramps by count steps.
    for (std::size_t p = 0; p < static_cast<std::size_t> (count); ++p)
    {
        const double kneeDb = knee.next();
        const double linkNow = link.next();
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            // updateCurve is called before the OR so the ramps still step once moved is set; a
            // change in any phase marks the channel even if the last phase matched.
            moved[ch] = updateCurve (ch, amount[ch].next(), dcThreshold[ch].next(), kneeDb) || moved[ch];
            const CurveCache& c = curves[ch];
            // The core's two channels sit in adjacent lanes first and first + 1 of every phase
            // row.
            phases.curves[p].put (static_cast<std::size_t> (first) + ch, c.resolved, c.curvature, c.quietMagnitude, linkNow);
        }
    }
    // The lanes take the last phase's curve when they load the channel.
    for (std::size_t ch = 0; ch < 2; ++ch)
        if (moved[ch])
            settingsStamp[ch].renew();
}

bool CoreCommon::phaseCurvesLike (const CoreCommon& twin) const noexcept
{
    // The link is compared too, since followPhaseCurves takes the twin's link rows along with its
    // curves.
    for (std::size_t ch = 0; ch < 2; ++ch)
        if (! amount[ch].standsAs (twin.amount[ch]) || ! dcThreshold[ch].standsAs (twin.dcThreshold[ch]))
            return false;
    return knee.standsAs (twin.knee) && link.standsAs (twin.link);
}

void CoreCommon::followPhaseCurves (const CoreCommon& twin, LanePhases& phases, int twinFirst, int first, int count) noexcept
{
    // The pair of lanes at twinFirst in each phase row goes to first, in place of stepping and
    // resolving.
    for (std::size_t p = 0; p < static_cast<std::size_t> (count); ++p)
        phases.curves[p].copyPair (static_cast<std::size_t> (twinFirst), static_cast<std::size_t> (first));
    // The ramps are copied whole, so they stand where twin's loadPhaseCurves left them after count
    // steps, as if this core had stepped them itself.
    amount = twin.amount;
    dcThreshold = twin.dcThreshold;
    knee = twin.knee;
    link = twin.link;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        // The curve moved here too if this channel's cache held another one.
        const CurveCache& c = twin.curves[ch];
        // The stamp is renewed only when the curve really differs, as loadPhaseCurves' moved flag
        // would have done.
        if (! curves[ch].holds (c.amount, c.dcThreshold, c.kneeDb))
        {
            curves[ch] = c;
            settingsStamp[ch].renew();
        }
    }
}

void CoreCommon::loadPhaseFilters (LanePhases& phases, int first, int count) noexcept
{
    // The glides step as detect steps them, one phase at a time; the sections' states stay
    // where the lanes will take them from.
    for (std::size_t p = 0; p < static_cast<std::size_t> (count); ++p)
    {
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            DetectorFilter& f = detector[ch];
            const auto i = static_cast<std::size_t> (first) + ch;
            LanePhases::FilterRows& r = phases.filters[p];
            // stepSettings advances the filter's settings one step; its result becomes this
            // phase's cut value.
            r.cut[i] = f.stepSettings();
            // shaped is 1.0 unless the filter is flat.
            r.shaped[i] = f.isFlat() ? 0.0 : 1.0;
            putCoefficients (r, i, f);
        }
    }
}

bool CoreCommon::phaseFiltersLike (const CoreCommon& twin) const noexcept
{
    return detector[0].settingsStandAs (twin.detector[0]) && detector[1].settingsStandAs (twin.detector[1]);
}

void CoreCommon::followPhaseFilters (const CoreCommon& twin, LanePhases& phases, int twinFirst, int first, int count) noexcept
{
    for (std::size_t p = 0; p < static_cast<std::size_t> (count); ++p)
        phases.filters[p].copyPair (static_cast<std::size_t> (twinFirst), static_cast<std::size_t> (first));
    // Only settings come over; the section states stay this core's own, since its detector hears
    // its own signal.
    for (std::size_t ch = 0; ch < 2; ++ch)
        detector[ch].takeSettings (twin.detector[ch]);
}

bool CoreCommon::loadSteadyChannel (CompressorLanes& lanes, int lane, std::size_t ch, bool lanesCurrent) noexcept
{
    const auto i = static_cast<std::size_t> (lane);
    // Settings move only in a glide, which runs phase by phase, or with new settings, which renew
    // the stamp; the state went back to the core after the last run and nothing has touched it.
    if (lanesCurrent && lanes.filterStamp[i] == settingsStamp[ch].value())
        return true;

    // current() rather than next(): on this path the ramps are stepped phase by phase in
    // loadPhaseCurves, or stand still.
    loadCurveAndState (lanes, lane, ch, amount[ch].current(), dcThreshold[ch].current(), knee.current(), link.current());

    const DetectorFilter& f = detector[ch];
    // Coefficients plus the six section states; storeDetector takes the states back after
    // runSteady.
    putCoefficients (lanes, i, f);
    lanes.highPassS1[i] = f.highPassFilter().s1;
    lanes.highPassS2[i] = f.highPassFilter().s2;
    lanes.lowShelfS1[i] = f.lowShelfFilter().s1;
    lanes.lowShelfS2[i] = f.lowShelfFilter().s2;
    lanes.highShelfS1[i] = f.highShelfFilter().s1;
    lanes.highShelfS2[i] = f.highShelfFilter().s2;
    lanes.cut[i] = f.cutAmountRamp().current();
    lanes.shaped[i] = f.isFlat() ? 0.0 : 1.0;
    // Taken after the curve, whose rebuilding renews the stamp.
    lanes.filterStamp[i] = settingsStamp[ch].value();
    // false tells the caller it must also write its own remaining rows for this lane.
    return false;
}

void CoreCommon::storeDetector (const CompressorLanes& lanes, int lane, std::size_t ch) noexcept
{
    const auto i = static_cast<std::size_t> (lane);
    DetectorFilter& f = detector[ch];
    // Only the states return; coefficients stay in the DetectorFilter, which still holds them.
    f.highPassFilter().s1 = lanes.highPassS1[i];
    f.highPassFilter().s2 = lanes.highPassS2[i];
    f.lowShelfFilter().s1 = lanes.lowShelfS1[i];
    f.lowShelfFilter().s2 = lanes.lowShelfS2[i];
    f.highShelfFilter().s1 = lanes.highShelfS1[i];
    f.highShelfFilter().s2 = lanes.highShelfS2[i];
}

//==============================================================================
StereoFrame ModernCore::processKeyed (StereoFrame in, StereoFrame key) noexcept
{
    // A local lane set, loaded at lanes 0 and 1 and run for two lanes, so the single-frame path
    // goes through the same lane code as the shared one.
    CompressorLanes lanes;
    loadLanes (lanes, 0, in, key);
    lanes.run (2);
    return storeLanes (lanes, 0);
}

void ModernCore::loadLanes (CompressorLanes& lanes, int first, StereoFrame in, StereoFrame key) noexcept
{
    // Knee and link step once per frame, shared by both channels; amount and threshold step inside
    // loadChannel.
    const double kneeDb = knee.next();
    const double linkNow = link.next();
    const double keys[2] { key.ch1, key.ch2 };
    const double inputs[2] { in.ch1, in.ch2 };
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const int lane = first + static_cast<int> (ch);
        const auto i = static_cast<std::size_t> (lane);
        // The detector runs even with the curve gated off, so opening it starts from live filter state.
        loadChannel (lanes, lane, ch, detect (ch, keys[ch]), kneeDb, linkNow);
        // classic 0.0 marks the lane as Modern, with no colouring depth.
        lanes.classic[i] = 0.0;
        lanes.wearDepth[i] = 0.0;
        lanes.input[i] = inputs[ch];
    }
}

StereoFrame ModernCore::storeLanes (const CompressorLanes& lanes, int first) noexcept
{
    storeChannel (lanes, first, 0);
    storeChannel (lanes, first + 1, 1);
    const auto i = static_cast<std::size_t> (first);
    return { lanes.output[i], lanes.output[i + 1] };
}

void ModernCore::loadSteadyLanes (CompressorLanes& lanes, int first, bool lanesCurrent) noexcept
{
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const int lane = first + static_cast<int> (ch);
        const auto i = static_cast<std::size_t> (lane);
        // On a true return the lane already holds this core's rows, including the four below.
        if (loadSteadyChannel (lanes, lane, ch, lanesCurrent))
            continue;
        lanes.classic[i] = 0.0;
        lanes.wearDepth[i] = 0.0;
        // Modern sets neither of the two flags that ClassicCore sets from keyed.
        lanes.fromOutput[i] = 0.0;
        lanes.keyTimesGain[i] = 0.0;
    }
}

StereoFrame ModernCore::storeSteadyLanes (const CompressorLanes& lanes, int first) noexcept
{
    // Detector states first, then the shared state and the output of the last frame in the lanes.
    storeDetector (lanes, first, 0);
    storeDetector (lanes, first + 1, 1);
    return storeLanes (lanes, first);
}

StereoFrame ClassicCore::run (StereoFrame in, const StereoFrame* key) noexcept
{
    CompressorLanes lanes;
    loadLanes (lanes, 0, in, key);
    lanes.run (2);
    return storeLanes (lanes, 0);
}

void ClassicCore::loadLanes (CompressorLanes& lanes, int first, StereoFrame in, const StereoFrame* key) noexcept
{
    const double kneeDb = knee.next();
    const double cal = calibration.next();
    const double linkNow = link.next();
    // Without a key these are 0.0 and unused, since the signal then comes from the previous
    // output.
    const double keys[2] { key != nullptr ? key->ch1 : 0.0, key != nullptr ? key->ch2 : 0.0 };
    const double previous[2] { previousOutput.ch1, previousOutput.ch2 };
    const double inputs[2] { in.ch1, in.ch2 };
    // One depth for both channels from this frame's calibration step: a calibration of 0.5 gives
    // 0.45 * 0.25 = 0.1125.
    const double depth = wearDepth (cal);

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const int lane = first + static_cast<int> (ch);
        const auto i = static_cast<std::size_t> (lane);
        // An external key stands in for the output of the loop: it carries the gain as it was.
        const double signal = key != nullptr ? keys[ch] * appliedGain[ch] : previous[ch];
        // The previous output is last frame's, so the feedback loop runs one sample behind.
        loadChannel (lanes, lane, ch, detect (ch, signal), kneeDb, linkNow);
        lanes.classic[i] = 1.0;
        lanes.wearDepth[i] = depth;
        lanes.input[i] = inputs[ch];
        // The last inversion's memory seeds this lane's search.
        lanes.memoryOutputDb[i] = lastInversion[ch].outputDb;
        lanes.memoryInputDb[i] = lastInversion[ch].inputDb;
        lanes.memorySlope[i] = lastInversion[ch].slope;
        lanes.memoryBend[i] = lastInversion[ch].bend;
    }
}

StereoFrame ClassicCore::storeLanes (const CompressorLanes& lanes, int first) noexcept
{
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const int lane = first + static_cast<int> (ch);
        const auto i = static_cast<std::size_t> (lane);
        storeChannel (lanes, lane, ch);
        // The memory returns, so the next frame's inversion starts from this one.
        lastInversion[ch] = { lanes.memoryOutputDb[i], lanes.memoryInputDb[i], lanes.memorySlope[i], lanes.memoryBend[i] };
    }
    const auto i = static_cast<std::size_t> (first);
    // Stored so that, unkeyed, it becomes the next frame's detector signal.
    previousOutput = { lanes.output[i], lanes.output[i + 1] };
    return previousOutput;
}

void ClassicCore::loadSteadyLanes (CompressorLanes& lanes, int first, bool keyed, bool lanesCurrent) noexcept
{
    // current(): calibration is stepped per phase by loadPhaseCurves, not here.
    const double depth = wearDepth (calibration.current());
    const double previous[2] { previousOutput.ch1, previousOutput.ch2 };
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const int lane = first + static_cast<int> (ch);
        const auto i = static_cast<std::size_t> (lane);
        // Whether the key is there can change from one host sample to the next.
        lanes.fromOutput[i] = keyed ? 0.0 : 1.0;
        lanes.keyTimesGain[i] = keyed ? 1.0 : 0.0;
        if (loadSteadyChannel (lanes, lane, ch, lanesCurrent))
            continue;
        lanes.classic[i] = 1.0;
        lanes.wearDepth[i] = depth;
        lanes.memoryOutputDb[i] = lastInversion[ch].outputDb;
        lanes.memoryInputDb[i] = lastInversion[ch].inputDb;
        lanes.memorySlope[i] = lastInversion[ch].slope;
        lanes.memoryBend[i] = lastInversion[ch].bend;
        // The loop's output, or an external key carrying the gain as it was.
        lanes.output[i] = previous[ch];
        lanes.gain[i] = appliedGain[ch];
    }
}

void ClassicCore::loadPhaseCurves (LanePhases& phases, int first, int count) noexcept
{
    // The base class steps its own ramps; calibration then steps once per phase here, giving each
    // phase's depth to both lanes.
    CoreCommon::loadPhaseCurves (phases, first, count);
    const auto i = static_cast<std::size_t> (first);
    for (std::size_t p = 0; p < static_cast<std::size_t> (count); ++p)
    {
        const double depth = wearDepth (calibration.next());
        phases.curves[p].wearDepth[i] = depth;
        phases.curves[p].wearDepth[i + 1] = depth;
    }
}

bool ClassicCore::phaseCurvesLike (const ClassicCore& twin) const noexcept
{
    return CoreCommon::phaseCurvesLike (twin) && calibration.standsAs (twin.calibration);
}

void ClassicCore::followPhaseCurves (const ClassicCore& twin, LanePhases& phases, int twinFirst, int first, int count) noexcept
{
    // The rows carry the colouring depths too.
    CoreCommon::followPhaseCurves (twin, phases, twinFirst, first, count);
    // Copied after the base so the calibration ramp stands where twin's loadPhaseCurves left it.
    calibration = twin.calibration;
}

StereoFrame ClassicCore::storeSteadyLanes (const CompressorLanes& lanes, int first) noexcept
{
    storeDetector (lanes, first, 0);
    storeDetector (lanes, first + 1, 1);
    return storeLanes (lanes, first);
}

//==============================================================================
void DynamicsCore::prepare (double sampleRate) noexcept
{
    modernHalf.prepare (sampleRate);
    classicHalf.prepare (sampleRate);
    // Feedback memory cleared and calibration set midway at 0.5, which CoreCommon::prepare does
    // not touch.
    classicHalf.previousOutput = {};
    classicHalf.calibration.snap (0.5);
    // One-pole coefficients exp(-2π fc / fs) for a 120 Hz low pass and a 20 Hz high pass; at 48
    // kHz the low pass gives exp(-0.0157), about 0.9844.
    thumpLowPassCoef = std::exp (-kTwoPi * 120.0 / sampleRate);
    thumpHighPassCoef = std::exp (-kTwoPi * 20.0 / sampleRate);
    // Balance glides over 20 ms and mode fades over 10 ms.
    balanceLength = rampSamples (0.02, sampleRate);
    modeLength = rampSamples (0.01, sampleRate);
    for (auto& b : balanceRamp)
        b.snap (0.0);
    thump = {};
    mode.snap (0.0);
    // Starts in Classic with no fade running.
    modern = false;
    modeFading = false;
    lastOutput = {};
}

void DynamicsCore::setParams (const CoreParams& p) noexcept
{
    if (p.modern != modern)
    {
        // A mode change during a running fade turns it around instead of restarting it.
        if (modeFading)
        {
            // Reverse the running fade from where it is; both cores already hold live state.
            const double m = mode.current();
            // share is the part of a full fade still to travel: m at 0.3 heading to Modern needs
            // 0.7, so a modeLength of 480 gives lround (336) = 336 samples, and never fewer than
            // 1.
            const double share = p.modern ? 1.0 - m : m;
            const int n = std::max (1, static_cast<int> (std::lround (modeLength * share)));
            mode.glide (p.modern ? 1.0 : 0.0, n);
        }
        else if (p.modern)
        {
            // The entering core starts from the leaving core's gain reduction: no jump.
            static_cast<CoreCommon&> (modernHalf) = static_cast<const CoreCommon&> (classicHalf);
            // Snap then glide, so the fade always runs the full length from the Classic end.
            mode.snap (0.0);
            mode.glide (1.0, modeLength);
        }
        else
        {
            // Entering Classic copies Modern's shared state, and its previous output becomes the
            // last mixed output, so the feedback detector starts from what was heard.
            static_cast<CoreCommon&> (classicHalf) = static_cast<const CoreCommon&> (modernHalf);
            classicHalf.previousOutput = lastOutput;
            mode.snap (1.0);
            mode.glide (0.0, modeLength);
        }
        modeFading = true;
        modern = p.modern;
    }

    // Both halves take the settings, so the idle core is ready whenever a fade starts.
    modernHalf.setParams (p);
    classicHalf.setParams (p);
    // Calibration exists only in classicHalf and glides over its ramp length.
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
    // Inactive thumps restart from the current depth on their next step, so a snap causes no
    // thump.
    for (auto& t : thump)
        t.active = false;
    modern = p.modern;
    mode.snap (modern ? 1.0 : 0.0);
    // Any fade in progress ends at once.
    modeFading = false;
}

StereoFrame DynamicsCore::run (StereoFrame in, const StereoFrame* key) noexcept
{
    StereoFrame out;
    if (! modeFading)
    {
        // Modern without an external key hears the input itself.
        out = modern ? modernHalf.processKeyed (in, key != nullptr ? *key : in)
                     : classicHalf.run (in, key);
    }
    else
    {
        // During a fade both cores run every sample, so each keeps live state, and blendExact
        // mixes them by mode.
        const StereoFrame classicOut = classicHalf.run (in, key);
        const StereoFrame modernOut = modernHalf.processKeyed (in, key != nullptr ? *key : in);
        out = blendExact (classicOut, modernOut, mode.next());
        // The fade ends after the sample that takes mode's last step.
        if (! mode.isGliding())
            modeFading = false;
    }

    // Kept before the thump; setParams hands it to Classic on a switch to Classic.
    lastOutput = out;
    return withThump (out);
}

void DynamicsCore::loadLanes (CompressorLanes& lanes, int first, StereoFrame in, const StereoFrame* key) noexcept
{
    // Only the running core loads, which holds because canShareLanes allows lane sharing only
    // outside a fade.
    if (modern)
        modernHalf.loadLanes (lanes, first, in, key != nullptr ? *key : in);
    else
        classicHalf.loadLanes (lanes, first, in, key);
}

StereoFrame DynamicsCore::storeLanes (const CompressorLanes& lanes, int first) noexcept
{
    lastOutput = modern ? modernHalf.storeLanes (lanes, first) : classicHalf.storeLanes (lanes, first);
    return withThump (lastOutput);
}

bool DynamicsCore::isSilent() const noexcept
{
    // Silence is skipped without stepping the ramps.
    if (! isSteady() || phaseSettingsGlide() || filtersGlide())
        return false;
    const CoreCommon& running = runningHalf();
    for (std::size_t ch = 0; ch < 2; ++ch)
        if (! running.detector[ch].isClear())
            return false;
    // A nonzero previous output would feed Classic's detector a signal on the next sample.
    if (! modern && (classicHalf.previousOutput.ch1 != 0.0 || classicHalf.previousOutput.ch2 != 0.0))
        return false;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const LinearRamp& b = balanceRamp[ch];
        if (b.isGliding())
            return false;
        // A reduction still releasing moves the gain, which a balanced thump would let through.
        const Thump& th = thump[ch];
        // With balance nonzero the thump must be active, its band-pass settled at zero and no
        // reduction left, or the thump could still add output.
        if (b.current() != 0.0
            && (! th.active || th.lowPass != 0.0 || th.highPass != 0.0 || running.smoothedGr[ch] != 0.0 || running.appliedGr[ch] != 0.0))
            return false;
    }
    return true;
}

void DynamicsCore::storeSilentLanes (const CompressorLanes& lanes, int first) noexcept
{
    CoreCommon& running = runningHalf();
    // Only the running core's state comes back, since only it was loaded.
    running.storeChannel (lanes, first, 0);
    running.storeChannel (lanes, first + 1, 1);
}

DynamicsCore::PhaseTwin DynamicsCore::twinOf (const DynamicsCore& twin, int twinFirst) const noexcept
{
    // Different modes or a fade on either side give an empty twin, with neither curves nor filters
    // taken.
    if (modern != twin.modern || modeFading || twin.modeFading)
        return {};
    const bool curves = modern ? modernHalf.phaseCurvesLike (twin.modernHalf) : classicHalf.phaseCurvesLike (twin.classicHalf);
    return { &twin, twinFirst, curves, runningHalf().phaseFiltersLike (twin.runningHalf()) };
}

void DynamicsCore::loadSteadyLanes (CompressorLanes& lanes, LanePhases& phases, int first, bool keyed, int count, bool lanesCurrent,
                                    const PhaseTwin& twin) noexcept
{
    // The flag covers every core on the lanes, so this core writes its phase rows even when its
    // own ramps stand still.
    if (phases.settingsGlide)
    {
        if (twin.curves)
        {
            if (modern)
                modernHalf.followPhaseCurves (twin.core->modernHalf, phases, twin.first, first, count);
            else
                classicHalf.followPhaseCurves (twin.core->classicHalf, phases, twin.first, first, count);
        }
        else if (modern)
            modernHalf.loadPhaseCurves (phases, first, count);
        else
            classicHalf.loadPhaseCurves (phases, first, count);
        // The link and the colouring move without a new stamp: the lanes take them, and the
        // rest, afresh.
        lanesCurrent = false;
    }
    // Filters follow the twin only if twinOf found their settings alike; otherwise they step their
    // own glide.
    if (phases.filtersGlide)
    {
        if (twin.filters)
            runningHalf().followPhaseFilters (twin.core->runningHalf(), phases, twin.first, first, count);
        else
            runningHalf().loadPhaseFilters (phases, first, count);
        // Nor do the filters renew the stamp.
        lanesCurrent = false;
    }
    if (modern)
        modernHalf.loadSteadyLanes (lanes, first, lanesCurrent);
    else
        classicHalf.loadSteadyLanes (lanes, first, keyed, lanesCurrent);
}

void DynamicsCore::storeSteadyLanes (const CompressorLanes& lanes, const LanePhases& phases, int first, StereoFrame* out, int count) noexcept
{
    // Detector states and shared state come back; lastOutput is kept before the thump.
    lastOutput = modern ? modernHalf.storeSteadyLanes (lanes, first) : classicHalf.storeSteadyLanes (lanes, first);

    const auto i = static_cast<std::size_t> (first);
    const auto n = static_cast<std::size_t> (count);
    // Balance at zero and staying there: outputs pass straight from the phase rows and the thump
    // state is untouched.
    const bool thumpOff = std::all_of (balanceRamp.begin(), balanceRamp.end(),
                                       [] (const LinearRamp& b) { return b.current() == 0.0 && b.target() == 0.0; });
    if (thumpOff)
    {
        for (std::size_t p = 0; p < n; ++p)
            out[p] = { phases.output[p][i], phases.output[p][i + 1] };
        return;
    }

    // The thump hears the running core's gain of each phase in turn; the last is the one it keeps.
    CoreCommon& running = runningHalf();
    const bool balanceHeld = std::none_of (balanceRamp.begin(), balanceRamp.end(), [] (const LinearRamp& b) { return b.isGliding(); });
    // With the balance gliding, withThump runs per phase and steps the balance; n of zero also
    // returns here, keeping n - 1 below in range.
    if (! balanceHeld || n == 0)
    {
        for (std::size_t p = 0; p < n; ++p)
        {
            // Written each phase because withThump reads the gain from appliedGain.
            running.appliedGain = { phases.gain[p][i], phases.gain[p][i + 1] };
            out[p] = withThump ({ phases.output[p][i], phases.output[p][i + 1] });
        }
        return;
    }

    // With the balance held, the thump's filters stay in registers through the run, and its
    // two channels run side by side. Outside a mode fade the mix of the two cores' gains is
    // exactly the running core's gain.
    const double balance1 = balanceRamp[0].current();
    const double balance2 = balanceRamp[1].current();
    // Local copies of the thump states, written back after the loop.
    Thump th1 = thump[0];
    Thump th2 = thump[1];
    for (std::size_t p = 0; p < n; ++p)
    {
        StereoFrame y { phases.output[p][i], phases.output[p][i + 1] };
        if (balance1 != 0.0)
            y.ch1 += thumpStep (th1, std::clamp (1.0 - phases.gain[p][i], 0.0, 1.0)) * balance1 * 0.12;
        if (balance2 != 0.0)
            y.ch2 += thumpStep (th2, std::clamp (1.0 - phases.gain[p][i + 1], 0.0, 1.0)) * balance2 * 0.12;
        out[p] = y;
    }
    thump = { th1, th2 };
    // The last phase's gain stays, as withThump's per-phase writes would have left it.
    running.appliedGain = { phases.gain[n - 1][i], phases.gain[n - 1][i + 1] };
}

StereoFrame DynamicsCore::withThump (StereoFrame frame) noexcept
{
    double* channels[2] { &frame.ch1, &frame.ch2 };
    // Mode weights the two cores' gains: 1 is all Modern, 0 all Classic.
    const double m = mode.current();
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        LinearRamp& b = balanceRamp[ch];
        // Balance at zero and heading nowhere else: this channel is skipped and its thump left as
        // it is.
        if (b.current() == 0.0 && b.target() == 0.0)
            continue;

        const double gModern = modernHalf.appliedGain[ch];
        const double gClassic = classicHalf.appliedGain[ch];
        // m of 0.5 with gains of 0.8 and 0.6 gives a mixed gain of 0.7 and a depth of 0.3.
        const double depth = std::clamp (1.0 - (gModern * m + gClassic * (1.0 - m)), 0.0, 1.0);

        Thump& th = thump[ch];
        // The band-pass steps before the balance does, so it keeps following the depth even while
        // the balance scales it to zero.
        const double hp = thumpStep (th, depth);

        const double balance = b.next();
        // Once balance reaches zero to stay, the thump goes inactive, so a later nonzero balance
        // restarts it from the depth at that moment.
        if (balance == 0.0 && b.target() == 0.0)
            th.active = false;

        *channels[ch] += hp * balance * 0.12;
    }
    return frame;
}

} // namespace orlo
