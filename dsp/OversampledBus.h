#pragma once

#include "dsp/BusGraph.h"
#include "dsp/EngineTypes.h"
#include "dsp/MeterEngine.h"
#include "dsp/Oversampling.h"
#include "dsp/Vanishing.h"
#include "dsp/WakeHistory.h"

#include <algorithm>
#include <limits>
#include <array>
#include <atomic>
#include <cmath>

namespace orlo
{

// Indices of the published meter values.
enum class Meter : int
{
    needle1, needle2, readout1, readout2, transformerLamp, tubeLamp
};

constexpr int kNumMeters = 6;

struct MeterSnapshot
{
    double needle1 = 0.0;
    double needle2 = 0.0;
    double readout1 = 0.0;
    double readout2 = 0.0;
    double transformerLamp = 0.0;
    double tubeLamp = 0.0;
};

// Host-rate frame in, host-rate frame out: interpolate by four, run the graph, decimate,
// spatialize, blend with the 64-sample-delayed dry signal and tick the meters. Resampling picks
// the interpolating and decimating filters: the straightforward per-channel ones unless told.
template <typename Core, typename Transformer, typename Tube, typename Spatial, typename Resampling = PerChannelResampling>
class OversampledBus
{
public:
    using Graph = BusGraph<Core, Transformer, Tube, detail::PassThroughStage>;

    static constexpr int kLatencySamples = 64;
    static_assert ((kLatencySamples & (kLatencySamples - 1)) == 0, "the dry delay's index wraps by a mask");

    OversampledBus() noexcept
    {
        for (auto& m : published)
            m.store (0.0, std::memory_order_relaxed);
    }

    void prepare (double hostRate) noexcept
    {
        graph.prepare (4.0 * hostRate);
        spatial.prepare (hostRate);

        const auto& kernel = OversamplerKernel::get();
        up.bind (kernel);
        upKey.bind (kernel);
        down.bind (kernel);
        difference.bind (kernel);
        through.bind (kernel);
        passingFor = 0;
        throughRuns = false;
        handingBack = 0;

        dryDelay.fill (StereoFrame {});
        dryIndex = 0;

        mixLength = rampSamples (0.01, hostRate);
        spatialMix.snap (0.0);
        bypassMix.snap (0.0);

        meterState.prepare (hostRate);
        publish();
        forgetSilence();
        spatialHistory.prepare (hostRate, kSpatialWakeSeconds);
        chainHistory.prepare (hostRate, kChainWakeSeconds);
        spatialAsleep = bypassAsleep = false;
    }

    // The spatializer runs here at the host rate, so the graph never runs its fourth stage.
    void snapTo (const GraphSettings& settings, bool bypassed) noexcept
    {
        graph.snapTo (withoutSpatializer (settings));
        spatial.snapParams (settings.spatial);
        spatialMix.snap (settings.spatializerOn ? 1.0 : 0.0);
        bypassMix.snap (bypassed ? 1.0 : 0.0);
        forgetSilence();
        // A snap jumps: nothing wakes gradually from it.
        spatialHistory.forget();
        chainHistory.forget();
    }

    void setSettings (const GraphSettings& settings, bool bypassed) noexcept
    {
        graph.setSettings (withoutSpatializer (settings));
        spatial.setParams (settings.spatial);
        spatialMix.glide (settings.spatializerOn ? 1.0 : 0.0, mixLength);
        bypassMix.glide (bypassed ? 1.0 : 0.0, mixLength);
        forgetSilence();
    }

    StereoFrame process (StereoFrame in, const KeyInput& key) noexcept
    {
        StereoFrame out;
        process (&in, &key, &out, 1);
        return out;
    }

    // count host samples: the same as process on each in turn, and faster. Each part of the
    // chain runs over a short run of samples before the next part takes them: interpolation,
    // the graph's front, its compressors, its back, then decimation, spatializer and blends.
    // Side by side, one sample's part rarely waits on the same part of the sample before, so the
    // processor overlaps them, and the compressors take the whole run in one go.
    void process (const StereoFrame* in, const KeyInput* key, StereoFrame* out, int count) noexcept
    {
        for (int n = 0; n < count;)
        {
            // A meter tick reads the compressors, the stages and the headroom as the sample it
            // belongs to left them, so a run ends there.
            int length = std::min ({ count - n, Graph::kMaxRun, meterState.samplesToTick() });
            planSleep();
            if (bypassAsleep || chainHistory.isCatchingUp())
            {
                // The bypass holds the output until the chain has caught up; a run ends where it does.
                if (! bypassAsleep)
                    length = std::min (length, chainHistory.entriesBehind());
                passDry (in + n, key + n, out + n, length);
                if (! bypassAsleep)
                    catchUpChain (chainHistory.entriesFor (length));
                n += length;
                continue;
            }
            if (hushed)
            {
                if (hearsSilence (in + n, key + n, length) && key[n].present == hushKeyPresent)
                {
                    passSilence (in + n, out + n, length);
                    n += length;
                    continue;
                }
                hushed = false;
                silenceSettled = false;
            }
            for (int i = 0; i < length; ++i)
            {
                run.delayedDry[static_cast<std::size_t> (i)] = delayDry (in[n + i]);
                enter (in[n + i], key[n + i], i);
            }
            runChain (length, key + n);
            for (int i = 0; i < length; ++i)
                out[n + i] = leave (i);
            // Idle interpolators have had nothing but zeros for longer than a run.
            noteSilence (idling && (throughRuns ? through.isIdle() : up.isIdle()) && upKey.isIdle(), key[n].present, out[n + length - 1]);
            n += length;
        }
    }

    void tickMeters() noexcept
    {
        // Read only: a reach for a mutable compressor would make the graph reload its lanes.
        const Graph& g = graph;
        MeterInputs in;
        if (bypassMix.target() < 0.5)
        {
            const double s = g.saturatorMixRamp().current();
            if (g.isCompressorOn())
            {
                in.gain1 = (1.0 - s) * moduleGain (g.cleanCompressor(), 0) + s * moduleGain (g.colouredCompressor(), 0);
                in.gain2 = (1.0 - s) * moduleGain (g.cleanCompressor(), 1) + s * moduleGain (g.colouredCompressor(), 1);
            }

            // The lamps show the added signal as heard: referred back to the output level.
            const double h = g.headroomRamp().current();
            const auto& t = g.transformerStage();
            const auto& u = g.tubeStage();
            in.transformerLevel = s * std::sqrt (std::fmax (t.work (0), t.work (1))) / h;
            in.tubeLevel = s * std::sqrt (std::fmax (u.work (0), u.work (1))) / h;
        }

        meterState.update (in);
        publish();
    }

    double meter (Meter m) const noexcept { return published[static_cast<std::size_t> (m)].load (std::memory_order_relaxed); }
    double meter (int index) const noexcept { return published[static_cast<std::size_t> (index)].load (std::memory_order_relaxed); }

    MeterSnapshot meters() const noexcept
    {
        return { meter (Meter::needle1), meter (Meter::needle2), meter (Meter::readout1),
                 meter (Meter::readout2), meter (Meter::transformerLamp), meter (Meter::tubeLamp) };
    }

    // Idling skips the work of every path whose ramp has settled where the path cannot be heard.
    // Off, every stage runs in every sample: the yardstick idling is measured against.
    void setIdling (bool on) noexcept
    {
        idling = on;
        forgetSilence();
    }
    bool isIdling() const noexcept { return idling; }
    bool isBypassAsleep() const noexcept { return bypassAsleep; }
    bool isSpatializerAsleep() const noexcept { return spatialAsleep; }
    // Whether the engine has stopped its per-sample work for silence.
    bool isHushed() const noexcept { return hushed; }
    // Whether one filter at the host rate stands in for interpolation, graph and decimation.
    bool isFilteringAtHostRate() const noexcept { return throughRuns; }

    const Graph& busGraph() const noexcept { return graph; }
    Graph& busGraph() noexcept { return graph; }
    const Spatial& spatializer() const noexcept { return spatial; }
    const MeterEngine& meterEngine() const noexcept { return meterState; }
    const LinearRamp& spatialMixRamp() const noexcept { return spatialMix; }
    const LinearRamp& bypassMixRamp() const noexcept { return bypassMix; }

private:
    // A run of host samples between its parts, sample by sample: the dry frame 64 samples
    // back, the interpolators' inputs, their four values per sample, the graph's four outputs
    // per sample and what they decimate to.
    struct Run
    {
        static constexpr auto kLength = static_cast<std::size_t> (Graph::kMaxRun);

        std::array<StereoFrame, kLength> delayedDry;
        std::array<KeyInput, kLength> keys; // those of the missed samples the chain catches up on
        std::array<double, kLength> in1, in2, key1, key2;
        alignas (64) std::array<double, 4 * kLength> up1, up2, upKey1, upKey2, out1, out2;
        std::array<StereoFrame, kLength> decimated;
        // While the resamplers take over from the through filter: what the graph's outputs differ
        // from its inputs by, and that decimated.
        alignas (64) std::array<double, 4 * kLength> difference1, difference2;
        std::array<StereoFrame, kLength> decimatedDifference;
    };

    // Puts in into the dry delay and returns the frame that leaves it.
    StereoFrame delayDry (StereoFrame in) noexcept
    {
        auto& slot = dryDelay[static_cast<std::size_t> (dryIndex)];
        const StereoFrame delayed = slot;
        slot = passable (in);
        dryIndex = (dryIndex + 1) & (kLatencySamples - 1);
        return delayed;
    }

    // delayDry on each of count frames, where nobody wants what leaves the line.
    void fillDry (const StereoFrame* in, int count) noexcept
    {
        for (int done = 0; done < count;)
        {
            const int length = std::min (count - done, kLatencySamples - dryIndex);
            StereoFrame* slots = dryDelay.data() + dryIndex;
            for (int i = 0; i < length; ++i)
                slots[i] = passable (in[done + i]);
            dryIndex = (dryIndex + length) & (kLatencySamples - 1);
            done += length;
        }
    }

    // The bypass path keeps huge values as they are; only non-finite ones cannot pass.
    static StereoFrame passable (StereoFrame in) noexcept
    {
        return { std::isfinite (in.ch1) ? in.ch1 : 0.0, std::isfinite (in.ch2) ? in.ch2 : 0.0 };
    }

    // The interpolators' inputs.
    void enter (StereoFrame in, const KeyInput& key, int i) noexcept
    {
        const auto r = static_cast<std::size_t> (i);

        // Below the vanishing level the input is silence to any listener, and taken as silence:
        // passed on, it would reach the denormal range in the filters' products and make a
        // fading tail cost more than the music before it.
        run.in1[r] = audible (in.ch1);
        run.in2[r] = audible (in.ch2);

        double key1 = 0.0, key2 = 0.0;
        if (key.present)
        {
            key1 = audible (key.key1);
            key2 = key.mono ? 0.0 : audible (key.key2);
        }
        run.key1[r] = key1;
        run.key2[r] = key2;
    }

    // Decides, before each run, which paths sleep through it. A path sleeps once the ramp that
    // lets it through has settled exactly where it lets nothing through.
    void planSleep() noexcept
    {
        const Graph& g = graph;
        const bool compressorsIdle = ! g.isCompressorOn() && settledAt (g.cleanCompressor().wetRamp(), 0.0)
                                  && settledAt (g.colouredCompressor().wetRamp(), 0.0);
        graph.setSleeping (idling && compressorsIdle, idling && settledAt (g.saturatorMixRamp(), 0.0));

        const bool spatialWasAsleep = spatialAsleep;
        spatialAsleep = idling && settledAt (spatialMix, 0.0);
        if (spatialWasAsleep && ! spatialAsleep)
            spatialHistory.wake();

        const bool bypassWasAsleep = bypassAsleep;
        bypassAsleep = idling && settledAt (bypassMix, 1.0);
        if (bypassWasAsleep && ! bypassAsleep)
            chainHistory.wake();
    }

    static bool settledAt (const LinearRamp& r, double value) noexcept { return ! r.isGliding() && r.current() == value; }

    // Silence: once a run of silence has left every running stage holding exact zeros and the
    // next run has started and ended there, each further sample of silence would give the same
    // output and change nothing but the compressors' releasing reductions and falling powers. So
    // the dry delay, the meters and the compressors move on, and the rest waits for sound. The
    // output stays bit for bit what the stages would have given.
    bool hearsSilence (const StereoFrame* in, const KeyInput* key, int count) const noexcept
    {
        // The input without a branch per sample, so that the test runs in vectors: silence is
        // the answer while the engine is hushed, and the whole block must be read to give it.
        unsigned anyHeard = 0;
        for (int i = 0; i < count; ++i)
            anyHeard |= heard (in[i].ch1) | heard (in[i].ch2);
        if (anyHeard != 0)
            return false;
        for (int i = 0; i < count; ++i)
            if (key[i].present != key[0].present)
                return false;
        if (! key[0].present)
            return true;
        for (int i = 0; i < count; ++i)
            if (heard (key[i].key1) != 0 || (! key[i].mono && heard (key[i].key2) != 0))
                return false;
        return true;
    }

    void noteSilence (bool heardSilence, bool keyPresent, StereoFrame last) noexcept
    {
        if (! heardSilence)
        {
            silenceSettled = false;
            return;
        }
        if (silenceSettled && keyPresent == hushKeyPresent)
        {
            // This run started where it ended, so every later one would too.
            hushed = true;
            hushOutput = last;
            return;
        }
        silenceSettled = holdsSilence();
        hushKeyPresent = keyPresent;
    }

    bool holdsSilence() const noexcept
    {
        const bool resamplersIdle = throughRuns ? through.isIdle() : handingBack == 0 && up.isIdle() && down.isIdle();
        if (spatialMix.isGliding() || bypassMix.isGliding() || ! resamplersIdle || ! upKey.isIdle() || spatialHistory.isCatchingUp())
            return false;
        return (spatialAsleep || detail::isSilent (spatial)) && graph.isSilent();
    }

    void passSilence (const StereoFrame* in, StereoFrame* out, int count) noexcept
    {
        graph.advanceSilence (count, hushKeyPresent);
        fillDry (in, count);
        std::fill (out, out + count, hushOutput);
        tickAtRunEnd (count);
    }

    void forgetSilence() noexcept
    {
        hushed = false;
        silenceSettled = false;
    }

    // A run while the bypass has taken over: the dry delay, the meters and what the chain would
    // have heard, alone.
    void passDry (const StereoFrame* in, const KeyInput* key, StereoFrame* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = delayDry (in[i]);
        chainHistory.push (count, [in, key] (int i) { return HostEntry { in[i], key[i] }; });
        tickAtRunEnd (count);
    }

    // Runs end at meter ticks, so a run of count samples has at most one, at its end.
    void tickAtRunEnd (int count) noexcept
    {
        if (meterState.countTicks (count))
        {
            tickMeters();
            graph.growCurveTables();
        }
    }

    // Everything between the host samples of a run entering and the spatializer: interpolation,
    // the graph and decimation, into run.decimated.
    void runChain (int length, const KeyInput* keys) noexcept
    {
        if (! graph.isPassingThrough())
        {
            passingFor = 0;
            if (throughRuns)
                startHandingBack();
        }
        else if (! throughRuns && handingBack == 0 && passingFor >= StereoThroughFilter::kReach)
        {
            // The decimator has heard nothing but what passed through for as long as the through
            // filter reaches, which has heard all of it.
            throughRuns = true;
        }
        if (throughRuns)
        {
            // Interpolation, the graph and decimation in one filter at the host rate.
            if (! upKey.isIdle() || ! keysSilent (length))
                upKey.process (run.key1.data(), run.key2.data(), length, run.upKey1.data(), run.upKey2.data());
            graph.forgetSleepingHistories();
            through.process (run.in1.data(), run.in2.data(), length, run.decimated.data());
            return;
        }

        up.process (run.in1.data(), run.in2.data(), length, run.up1.data(), run.up2.data());
        if (graph.isPassingThrough())
        {
            // While it hands back, the through filter hears everything anyway.
            if (handingBack == 0)
            {
                through.hear (run.in1.data(), run.in2.data(), length);
                passingFor = std::min (passingFor + length, StereoThroughFilter::kReach);
            }
            // Nothing hears the key here; an idle interpolator given zeros stays as it is.
            if (! upKey.isIdle() || ! keysSilent (length))
                upKey.process (run.key1.data(), run.key2.data(), length, run.upKey1.data(), run.upKey2.data());
            graph.passThrough (4 * length, run.up1.data(), run.up2.data(), run.out1.data(), run.out2.data());
        }
        else
        {
            upKey.process (run.key1.data(), run.key2.data(), length, run.upKey1.data(), run.upKey2.data());
            for (int i = 0; i < length; ++i)
            {
                const auto p = static_cast<std::size_t> (4 * i);
                const KeyInput& k = keys[i];
                graph.front (i, run.up1.data() + p, run.up2.data() + p, run.upKey1.data() + p, run.upKey2.data() + p, k.present, k.mono);
            }
            graph.transform (length);
            graph.compress (length);
            graph.back (length, run.out1.data(), run.out2.data());
        }
        if (handingBack > 0)
            handBack (length);
        else
            down.process (run.out1.data(), run.out2.data(), length, run.decimated.data());
    }

    // The graph has more to do than pass its input through: the interpolator and the decimator
    // take over from the through filter. The interpolator is put back at once from the inputs the
    // filter kept. The decimator would need the graph's outputs for as far back as its taps reach,
    // which would cost that many samples' interpolation in one go, so it is put back over that
    // many samples instead: it keeps what it held and only hears the graph, while the through filter
    // goes on and the output is the through filter's plus the decimation of what the graph makes
    // different from its input, the same up to rounding. Then the decimator holds exactly what
    // it would had it run all along, and takes over.
    //
    // Neither needs clearing first: hearing as many inputs as it keeps overwrites all a filter
    // holds, and where it skips a write for a run of zeros, it held only zeros already. The
    // difference's decimator is left clear after each hand-back, so waking costs no clearing.
    void startHandingBack() noexcept
    {
        std::array<double, kUpsamplerReach> x1, x2;
        through.recent (x1.data(), x2.data(), kUpsamplerReach);
        up.hearWholeHistory (x1.data(), x2.data());
        handingBack = kResumeSamples;
        throughRuns = false;
    }

    // The decimation of a run while the decimator is being put back; see startHandingBack.
    void handBack (int length) noexcept
    {
        const int shared = std::min (length, handingBack);
        for (std::size_t i = 0; i < static_cast<std::size_t> (4 * shared); ++i)
        {
            run.difference1[i] = run.out1[i] - run.up1[i];
            run.difference2[i] = run.out2[i] - run.up2[i];
        }
        down.hear (run.out1.data(), run.out2.data(), shared);
        through.process (run.in1.data(), run.in2.data(), shared, run.decimated.data());
        difference.process (run.difference1.data(), run.difference2.data(), shared, run.decimatedDifference.data());
        for (std::size_t i = 0; i < static_cast<std::size_t> (shared); ++i)
        {
            run.decimated[i].ch1 += run.decimatedDifference[i].ch1;
            run.decimated[i].ch2 += run.decimatedDifference[i].ch2;
        }
        handingBack -= shared;
        if (shared < length)
        {
            const auto p = static_cast<std::size_t> (4 * shared);
            down.process (run.out1.data() + p, run.out2.data() + p, length - shared, run.decimated.data() + shared);
        }
        if (handingBack == 0)
        {
            difference.reset();
            // Taking over again needs a full reach of passing through heard afresh.
            passingFor = 0;
        }
    }

    bool keysSilent (int length) const noexcept
    {
        for (std::size_t i = 0; i < static_cast<std::size_t> (length); ++i)
            if (run.key1[i] != 0.0 || run.key2[i] != 0.0)
                return false;
        return true;
    }

    // The spatializer and its blend. Asleep, its share is exactly 0 and the blend returns d; woken,
    // it first hears what it missed while its share holds still.
    StereoFrame spatialize (StereoFrame d) noexcept
    {
        if (spatialAsleep || spatialHistory.isCatchingUp())
        {
            spatialHistory.push (d);
            if (! spatialAsleep)
                spatialHistory.catchUp (spatialHistory.entriesFor (1), [this] (const StereoFrame& f, std::uint64_t) { spatial.process (f); });
            return d;
        }
        const StereoFrame sp = spatial.process (d);
        // Channel by channel: the frames arrive in two registers, and blending them as pairs
        // would have them stored one by one and loaded back together, which waits on the stores.
        const double share = spatialMix.next();
        return { blendExact (d.ch1, sp.ch1, share), blendExact (d.ch2, sp.ch2, share) };
    }

    // The spatializer, the bypass blend and the meters.
    StereoFrame leave (int i) noexcept
    {
        const auto r = static_cast<std::size_t> (i);
        const StereoFrame w = spatialize (run.decimated[r]);
        const StereoFrame& delayedDry = run.delayedDry[r];
        const double bypassShare = bypassMix.next();
        const StereoFrame y { blendExact (w.ch1, delayedDry.ch1, bypassShare), blendExact (w.ch2, delayedDry.ch2, bypassShare) };

        if (meterState.countTick())
        {
            tickMeters();
            graph.growCurveTables();
        }

        return y;
    }

    // The chain, woken from the bypass, hears up to count host samples it missed, a run at a time;
    // what it gives is not heard.
    void catchUpChain (int count) noexcept
    {
        while (count > 0 && chainHistory.isCatchingUp())
        {
            const int length = std::min ({ count, Graph::kMaxRun, chainHistory.entriesBehind() });
            int i = 0;
            chainHistory.catchUp (length, [this, &i] (const HostEntry& e, std::uint64_t) {
                run.keys[static_cast<std::size_t> (i)] = e.key;
                enter (e.in, e.key, i++);
            });
            runChain (length, run.keys.data());
            for (std::size_t j = 0; j < static_cast<std::size_t> (length); ++j)
                spatialize (run.decimated[j]);
            count -= length;
        }
    }

    static double audible (double x) noexcept { return flushVanishing (sanitiseSample (x)); }
    // 1 where audible (x) is anything but silence: x is finite and does not vanish.
    static unsigned heard (double x) noexcept
    {
        const double a = std::fabs (x);
        return static_cast<unsigned> (a >= kVanishingLevel) & static_cast<unsigned> (a <= std::numeric_limits<double>::max());
    }

    static GraphSettings withoutSpatializer (GraphSettings s) noexcept
    {
        s.spatializerOn = false;
        return s;
    }

    static double moduleGain (const CompressorModule<Core>& module, int ch) noexcept
    {
        const auto& core = module.liveCore();
        const double m = core.modeMix();
        return core.classicCore().channelGain (ch) * (1.0 - m) + core.modernCore().channelGain (ch) * m;
    }

    void publish() noexcept
    {
        const double values[kNumMeters] { meterState.needle1, meterState.needle2, meterState.readout1,
                                           meterState.readout2, meterState.transformerGlow, meterState.tubeGlow };
        for (int i = 0; i < kNumMeters; ++i)
            published[static_cast<std::size_t> (i)].store (values[i], std::memory_order_relaxed);
    }

    Graph graph;
    Run run;
    Spatial spatial;
    typename Resampling::Up up, upKey;
    typename Resampling::Down down;
    // While the graph only passes its input through, for long enough, the through filter stands
    // in for up, the graph and down.
    typename Resampling::Through through;
    int passingFor = 0;
    bool throughRuns = false;
    // The host samples whose interpolated values reach the decimator's taps, and how many of
    // them the decimator has still to hear before it takes over from the through filter.
    static constexpr int kResumeSamples = 65;
    // The host samples the interpolator's taps reach.
    static constexpr int kUpsamplerReach = kUpsamplerIdleAfter;
    static_assert (kUpsamplerReach == StereoUpsampler4::History::kRing, "the interpolator is put back from its whole history");
    int handingBack = 0;
    // Decimates what the graph makes different from its input while the decimator is put back.
    typename Resampling::Down difference;
    std::array<StereoFrame, kLatencySamples> dryDelay {};
    int dryIndex = 0;
    LinearRamp spatialMix;
    LinearRamp bypassMix;
    int mixLength = 0;
    MeterEngine meterState;
    std::array<std::atomic<double>, kNumMeters> published;
    bool idling = true;
    bool spatialAsleep = false;
    bool bypassAsleep = false;
    // What the spatializer and the whole chain would have heard while asleep, to wake them warm.
    // The chain catches up five host samples every four, so the bypass holds four times as long
    // as its history lasts: 20 ms, while its history is enough for the resamplers and the
    // compressors' attack. Catching up any faster, a block would cost nearly twice a steady one. The spatializer, which costs less, takes six per host sample, and hears long
    // enough for its bass filters.
    struct HostEntry
    {
        StereoFrame in;
        KeyInput key;
    };
    static constexpr double kChainWakeSeconds = 0.005;
    static constexpr double kSpatialWakeSeconds = 0.05;
    static constexpr int kWakeCapacity = 4096; // 85 ms at 48 kHz
    WakeHistory<StereoFrame> spatialHistory { kWakeCapacity, 6, 1 };
    WakeHistory<HostEntry> chainHistory { kWakeCapacity, 5, 4 };
    // Silence: the last run ended holding silence; the per-sample work has stopped, and what each
    // sample of it gives.
    bool silenceSettled = false;
    bool hushed = false;
    bool hushKeyPresent = false;
    StereoFrame hushOutput;

    static_assert (std::atomic<double>::is_always_lock_free, "meter values must be published without locks");
};

} // namespace orlo
