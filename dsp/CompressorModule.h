#pragma once

#include "dsp/CompressorLanes.h"
#include "dsp/EngineTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orlo
{

// One compressor channel pair around a dynamics core: gains, mid/side, key and wet/dry.
template <typename Core>
class CompressorModule
{
public:
    void prepare (double sampleRate) noexcept
    {
        gainLength = rampSamples (0.02, sampleRate);
        wetLength = rampSamples (0.01, sampleRate);
        live.prepare (sampleRate);
        fork.prepare (sampleRate);
        for (auto& g : inputGain)
            g.snap (1.0);
        for (auto& g : outputGain)
            g.snap (1.0);
        wet.snap (0.0);
        forkMix.snap (1.0);
        forking = false;
        midSide = false;
    }

    // Used by the graph after every prepare: no glide from stale settings.
    void snapTargets (double in1, double in2, double out1, double out2, bool ms, double wetFraction) noexcept
    {
        inputGain[0].snap (cleanGain (in1));
        inputGain[1].snap (cleanGain (in2));
        outputGain[0].snap (cleanGain (out1));
        outputGain[1].snap (cleanGain (out2));
        wet.snap (cleanWet (wetFraction));
        midSide = ms;
        forkMix.snap (1.0);
        forking = false;
    }

    void setTargets (double in1, double in2, double out1, double out2, bool ms, double wetFraction) noexcept
    {
        inputGain[0].glide (cleanGain (in1), gainLength);
        inputGain[1].glide (cleanGain (in2), gainLength);
        outputGain[0].glide (cleanGain (out1), gainLength);
        outputGain[1].glide (cleanGain (out2), gainLength);
        wet.glide (cleanWet (wetFraction), wetLength);

        if (ms != midSide)
        {
            if (! forking)
            {
                // A copy keeps running in the old mode while the live core starts the new one.
                fork = live;
                forkMix.snap (0.0);
                forkMix.glide (1.0, wetLength);
                forking = true;
            }
            else
            {
                // Switched back mid-fade: the fork already runs the mode we return to.
                std::swap (live, fork);
                const double f = forkMix.current();
                forkMix.snap (1.0 - f);
                forkMix.glide (1.0, std::max (1, static_cast<int> (std::lround (f * wetLength))));
            }
            midSide = ms;
        }
    }

    void glideWet (double wetFraction) noexcept { wet.glide (cleanWet (wetFraction), wetLength); }

    // The fork runs alongside during a mid/side change, so it follows the same settings.
    void snapCoreParams (const CoreParams& p) noexcept
    {
        live.snapParams (p);
        fork.snapParams (p);
    }

    void setCoreParams (const CoreParams& p) noexcept
    {
        live.setParams (p);
        if (forking)
            fork.setParams (p);
    }

    StereoFrame process (StereoFrame in, const KeyInput& key) noexcept
    {
        in = cleanInput (in);
        const Gains gains = nextGains();
        StereoFrame wetOut = runCore (live, in, key, midSide, gains);

        if (forking)
        {
            // The fork still runs the mode we are leaving, on the same input and gains.
            const StereoFrame forkOut = runCore (fork, in, key, ! midSide, gains);
            wetOut = blendExact (forkOut, wetOut, forkMix.next());
            if (! forkMix.isGliding())
                forking = false;
        }

        return blendExact (in, wetOut, wet.next());
    }

    // Outside a mid/side change and a mode crossfade the core runs on two lanes that the graph
    // shares between modules: loadLanes, CompressorLanes::run, storeLanes does what process does.
    bool canShareLanes() const noexcept { return ! forking && live.canShareLanes(); }

    void loadLanes (CompressorLanes& lanes, int first, StereoFrame in, const KeyInput& key) noexcept
    {
        pendingIn = cleanInput (in);
        pendingGains = nextGains();
        const Encoded e = encode (pendingIn, key, midSide, pendingGains);
        live.loadLanes (lanes, first, e.signal, e.hasKey ? &e.key : nullptr);
    }

    StereoFrame storeLanes (const CompressorLanes& lanes, int first) noexcept
    {
        const StereoFrame wetOut = decode (live.storeLanes (lanes, first), midSide, pendingGains);
        return blendExact (pendingIn, wetOut, wet.next());
    }

    // No mode changes, in the core or between stereo and mid/side: a run of oversampled phases
    // can go through one CompressorLanes::runSteady, on the module's two lanes from first. The
    // gains and the wet share act outside the core, so they may glide: each phase takes its own
    // step of them, as it takes its own curve and detector filter while those glide.
    bool canRunSteady() const noexcept { return ! forking && live.isSteady(); }
    bool curveGlides() const noexcept { return live.curveGlides(); }
    bool phaseSettingsGlide() const noexcept { return live.phaseSettingsGlide(); }
    bool filtersGlide() const noexcept { return live.filtersGlide(); }

    // count phases of in and key, whose key is there in all of them or in none. lanesCurrent:
    // the lanes hold what the last runSteady left, with no settings and no other run in between
    // (see CoreCommon::loadSteadyChannel).
    // twin: what the core can take from one that loaded the same phases before it, as
    // Core::loadSteadyLanes takes it.
    template <typename... Twin>
    void loadSteadyLanes (CompressorLanes& lanes, LanePhases& phases, int first, const StereoFrame* in, const KeyInput* key, int count,
                          bool lanesCurrent, const Twin&... twin) noexcept
    {
        const auto a = static_cast<std::size_t> (first);
        const auto n = static_cast<std::size_t> (count);
        steadyGainsGlide = gainsGlide();
        const Gains held = currentGains();
        if (! steadyGainsGlide)
        {
            // The usual case, gains held: the loop carries nothing of the glides, nor of the key
            // when the signal is its own.
            const bool keyed = key[0].present;
            if (keyed && midSide)
                loadHeld<true, true> (phases, a, in, key, n, held);
            else if (keyed)
                loadHeld<false, true> (phases, a, in, key, n, held);
            else if (midSide)
                loadHeld<true, false> (phases, a, in, key, n, held);
            else
                loadHeld<false, false> (phases, a, in, key, n, held);
            live.loadSteadyLanes (lanes, phases, first, keyed, count, lanesCurrent, twin...);
            return;
        }
        for (std::size_t p = 0; p < n; ++p)
        {
            steadyIn[p] = cleanInput (in[p]);
            if (steadyGainsGlide)
                steadyGains[p] = nextGains();
            const Encoded e = encode (steadyIn[p], key[p], midSide, steadyGainsGlide ? steadyGains[p] : held);
            const StereoFrame heard = e.hasKey ? e.key : e.signal;
            phases.input[p][a] = e.signal.ch1;
            phases.input[p][a + 1] = e.signal.ch2;
            phases.key[p][a] = heard.ch1;
            phases.key[p][a + 1] = heard.ch2;
        }
        live.loadSteadyLanes (lanes, phases, first, key[0].present, count, lanesCurrent, twin...);
    }

    void storeSteadyLanes (const CompressorLanes& lanes, const LanePhases& phases, int first, StereoFrame* out, int count) noexcept
    {
        live.storeSteadyLanes (lanes, phases, first, out, count);
        if (! steadyGainsGlide && ! wet.isGliding())
        {
            // The usual case, everything held: one set of gains and one share for the whole run.
            const Gains gains = currentGains();
            const double w = wet.current();
            if (w >= 1.0)
            {
                // Fully wet, as the module usually runs: the blend returns the wet side as it is.
                if (midSide)
                    decodeHeld<true> (out, static_cast<std::size_t> (count), gains);
                else
                    decodeHeld<false> (out, static_cast<std::size_t> (count), gains);
                return;
            }
            for (std::size_t p = 0; p < static_cast<std::size_t> (count); ++p)
                out[p] = blendExact (steadyIn[p], decode (out[p], midSide, gains), w);
            return;
        }
        const Gains held = currentGains();
        for (std::size_t p = 0; p < static_cast<std::size_t> (count); ++p)
            out[p] = blendExact (steadyIn[p], decode (out[p], midSide, steadyGainsGlide ? steadyGains[p] : held), wet.next());
    }

    // Silence is skipped without stepping the ramps, so none of them may be under way.
    bool isSilent() const noexcept { return canRunSteady() && ! gainsGlide() && ! wet.isGliding() && live.isSilent(); }
    void storeSilentLanes (const CompressorLanes& lanes, int first) noexcept { live.storeSilentLanes (lanes, first); }

    Core& liveCore() noexcept { return live; }
    const Core& liveCore() const noexcept { return live; }
    Core& forkCore() noexcept { return fork; }

    const LinearRamp& inputGainRamp (int ch) const noexcept { return inputGain[static_cast<std::size_t> (ch)]; }
    const LinearRamp& outputGainRamp (int ch) const noexcept { return outputGain[static_cast<std::size_t> (ch)]; }
    const LinearRamp& wetRamp() const noexcept { return wet; }
    bool isMidSide() const noexcept { return midSide; }
    bool isForking() const noexcept { return forking; }

private:
    struct Gains
    {
        double in1;
        double in2;
        double out1;
        double out2;
    };

    struct Encoded
    {
        StereoFrame signal;
        StereoFrame key;
        bool hasKey;
    };

    // The bus cleans its input; this keeps a stray non-finite sample from reaching a core's state.
    static StereoFrame cleanInput (StereoFrame in) noexcept
    {
        return { std::isfinite (in.ch1) ? in.ch1 : 0.0, std::isfinite (in.ch2) ? in.ch2 : 0.0 };
    }

    bool gainsGlide() const noexcept
    {
        return inputGain[0].isGliding() || inputGain[1].isGliding() || outputGain[0].isGliding() || outputGain[1].isGliding();
    }
    Gains nextGains() noexcept { return { inputGain[0].next(), inputGain[1].next(), outputGain[0].next(), outputGain[1].next() }; }
    Gains currentGains() const noexcept
    {
        return { inputGain[0].current(), inputGain[1].current(), outputGain[0].current(), outputGain[1].current() };
    }

    // Encode and gain the signal and the key for one mode. Halving each term keeps the sum from overflowing.
    static Encoded encode (StereoFrame in, const KeyInput& key, bool ms, const Gains& g) noexcept
    {
        return { encodeSignal (in, ms, g), key.present ? encodeKey (key, ms) : StereoFrame {}, key.present };
    }

    static StereoFrame encodeSignal (StereoFrame in, bool ms, const Gains& g) noexcept
    {
        StereoFrame s = in;
        if (ms)
            s = { 0.5 * in.ch1 + 0.5 * in.ch2, 0.5 * in.ch1 - 0.5 * in.ch2 };
        return { s.ch1 * g.in1, s.ch2 * g.in2 };
    }

    // The key is never scaled by the input gain; a mono key feeds both detectors as it is.
    static StereoFrame encodeKey (const KeyInput& key, bool ms) noexcept
    {
        const StereoFrame k { key.key1, key.mono ? key.key1 : key.key2 };
        if (ms && ! key.mono)
            return { 0.5 * k.ch1 + 0.5 * k.ch2, 0.5 * k.ch1 - 0.5 * k.ch2 };
        return k;
    }

    template <bool kMidSide, bool kKeyed>
    void loadHeld (LanePhases& phases, std::size_t a, const StereoFrame* in, const KeyInput* key, std::size_t n, const Gains& g) noexcept
    {
        for (std::size_t p = 0; p < n; ++p)
        {
            const StereoFrame x = cleanInput (in[p]);
            steadyIn[p] = x;
            const StereoFrame s = encodeSignal (x, kMidSide, g);
            const StereoFrame heard = kKeyed ? encodeKey (key[p], kMidSide) : s;
            phases.input[p][a] = s.ch1;
            phases.input[p][a + 1] = s.ch2;
            phases.key[p][a] = heard.ch1;
            phases.key[p][a + 1] = heard.ch2;
        }
    }

    template <bool kMidSide>
    static void decodeHeld (StereoFrame* out, std::size_t n, const Gains& g) noexcept
    {
        for (std::size_t p = 0; p < n; ++p)
            out[p] = decode (out[p], kMidSide, g);
    }

    static StereoFrame decode (StereoFrame y, bool ms, const Gains& g) noexcept
    {
        const double w1 = y.ch1 * g.out1;
        const double w2 = y.ch2 * g.out2;
        if (ms)
            return { w1 + w2, w1 - w2 };
        return { w1, w2 };
    }

    static StereoFrame runCore (Core& core, StereoFrame in, const KeyInput& key, bool ms, const Gains& g) noexcept
    {
        const Encoded e = encode (in, key, ms, g);
        return decode (core.run (e.signal, e.hasKey ? &e.key : nullptr), ms, g);
    }

    static double cleanGain (double g) noexcept { return std::isfinite (g) ? std::fmax (0.0, g) : 1.0; }
    static double cleanWet (double w) noexcept { return std::isfinite (w) ? std::fmin (1.0, std::fmax (0.0, w)) : 0.0; }

    Core live;
    Core fork;
    LinearRamp forkMix;
    bool forking = false;
    std::array<LinearRamp, 2> inputGain {};
    std::array<LinearRamp, 2> outputGain {};
    LinearRamp wet;
    int gainLength = 0;
    int wetLength = 0;
    bool midSide = false;
    // What loadLanes leaves for storeLanes.
    StereoFrame pendingIn;
    Gains pendingGains {};
    // What loadSteadyLanes leaves for storeSteadyLanes: each phase's input, and its gains while
    // they glide.
    std::array<StereoFrame, LanePhases::kCapacity> steadyIn {};
    std::array<Gains, LanePhases::kCapacity> steadyGains {};
    bool steadyGainsGlide = false;
};

} // namespace orlo
