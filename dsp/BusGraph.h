#pragma once

#include "dsp/CompressorLanes.h"
#include "dsp/CompressorModule.h"
#include "dsp/EngineTypes.h"
#include "dsp/WakeHistory.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace orlo
{

namespace detail
{
    // Fills the fourth slot when the spatializer runs outside the oversampled graph.
    struct PassThroughStage
    {
        StereoFrame process (StereoFrame in) const noexcept { return in; }
    };

    // Cores whose channels can run as lanes of a shared CompressorLanes.
    template <typename Core, typename = void>
    struct IsLaneCore : std::false_type
    {
    };

    template <typename Core>
    struct IsLaneCore<Core, std::void_t<decltype (std::declval<Core&>().loadLanes (std::declval<CompressorLanes&>(), 0, StereoFrame {}, nullptr)),
                                        decltype (std::declval<Core&>().storeLanes (std::declval<const CompressorLanes&>(), 0)),
                                        decltype (std::declval<const Core&>().canShareLanes())>> : std::true_type
    {
    };

    // Cores that can run a run of phases in one CompressorLanes::runSteady.
    template <typename Core, typename = void>
    struct IsSteadyLaneCore : std::false_type
    {
    };

    template <typename Core>
    struct IsSteadyLaneCore<Core, std::void_t<decltype (std::declval<const Core&>().isSteady()),
                                              decltype (std::declval<Core&>().loadSteadyLanes (std::declval<CompressorLanes&>(), std::declval<LanePhases&>(), 0, false, 0,
                                                                                                false)),
                                              decltype (std::declval<Core&>().storeSteadyLanes (std::declval<const CompressorLanes&>(),
                                                                                                 std::declval<const LanePhases&>(), 0,
                                                                                                 std::declval<StereoFrame*>(), 0))>>
        : std::true_type
    {
    };

    // Stages that can tell when silence in leaves them exactly as they are.
    template <typename Stage, typename = void>
    struct KnowsSilence : std::false_type
    {
    };

    template <typename Stage>
    struct KnowsSilence<Stage, std::void_t<decltype (std::declval<const Stage&>().isSilent())>> : std::true_type
    {
    };

    template <typename Stage>
    bool isSilent (const Stage& stage) noexcept
    {
        if constexpr (KnowsSilence<Stage>::value)
            return stage.isSilent();
        return false;
    }

    // A saturator stage whose sound is silent and whose lamp has gone dark.
    template <typename Stage>
    bool isSilentAndDark (const Stage& stage) noexcept
    {
        if constexpr (KnowsSilence<Stage>::value)
            return stage.isSilent() && stage.isLampDark();
        return false;
    }

    // Stages that take a run of host samples' oversampled phases in one call.
    template <typename Stage, typename = void>
    struct HasProcessRun : std::false_type
    {
    };

    template <typename Stage>
    struct HasProcessRun<Stage, std::void_t<decltype (std::declval<Stage&>().processRun (std::declval<const StereoFrame*>(),
                                                                                          std::declval<StereoFrame*>(), 0))>>
        : std::true_type
    {
    };

    // Stages that take the four oversampled phases of one host sample in one call.
    template <typename Stage, typename = void>
    struct HasProcess4 : std::false_type
    {
    };

    template <typename Stage>
    struct HasProcess4<Stage, std::void_t<decltype (std::declval<Stage&>().process4 (std::declval<double*>(), std::declval<double*>()))>>
        : std::true_type
    {
    };
} // namespace detail

// The oversampled signal graph: headroom drive, clean and coloured compressor paths,
// saturator blend, headroom removal and the fourth-stage blend.
template <typename Core, typename Transformer, typename Tube, typename Fourth>
class BusGraph
{
    // The host samples between front and back: each phase's driven input and key, drive, the
    // transformer's output and both compressors' outputs.
    struct InFlightPhases
    {
        static constexpr std::size_t kPhases = LanePhases::kCapacity;
        std::array<StereoFrame, kPhases> in;
        std::array<KeyInput, kPhases> key;
        std::array<double, kPhases> drive;
        std::array<StereoFrame, kPhases> driven;
        std::array<StereoFrame, kPhases> cleanOut;
        std::array<StereoFrame, kPhases> colouredOut;
    };

    // What a sleeping compressor pair would have heard in one host sample's phases, and what the
    // tube would have heard: both channels of the four phases.
    struct PhaseEntry
    {
        StereoFrame in, driven;
        KeyInput key;
    };
    using SampleEntry = std::array<PhaseEntry, 4>;
    using TubeBlock = std::array<double, 8>;

public:
    // sampleRate is the oversampled rate.
    void prepare (double sampleRate) noexcept
    {
        clean.prepare (sampleRate);
        coloured.prepare (sampleRate);
        transformer.prepare (sampleRate);
        tube.prepare (sampleRate);
        mixLength = rampSamples (0.01, sampleRate);
        headroomLength = rampSamples (0.02, sampleRate);
        tubeHistory.prepare (sampleRate / 4.0, kTubeWakeSeconds);
        compressorHistory.prepare (sampleRate / 4.0, kCompressorWakeSeconds);
        heldWet = 0.0;
        headroom.snap (1.0);
        saturatorMix.snap (0.0);
        fourthMix.snap (0.0);
        steadyLoaded = false;
        forgetCurveTables();
    }

    void snapTo (const GraphSettings& s) noexcept
    {
        const double wet = s.compressorOn ? s.compWet : 0.0;
        for (auto* module : { &clean, &coloured })
        {
            module->snapTargets (s.inputGainL, s.inputGainR, s.outputGainL, s.outputGainR, s.midSide, wet);
            module->snapCoreParams (s.core);
        }
        transformer.snapDrive (s.saturator.transformerDrive);
        tube.snapParams (s.saturator);
        tubePending = false;
        externalKey = s.externalKey;
        compressorOn = s.compressorOn;
        headroom.snap (cleanHeadroom (s.headroomGain));
        saturatorMix.snap (s.saturatorOn ? cleanMix (s.satWet) : 0.0);
        fourthMix.snap (s.spatializerOn ? 1.0 : 0.0);
        steadyLoaded = false;
        forgetCurveTables();
        // A snap jumps: nothing wakes gradually from it.
        tubeHistory.forget();
        compressorHistory.forget();
        heldWet = wet;
    }

    void setSettings (const GraphSettings& s) noexcept
    {
        heldWet = s.compressorOn ? s.compWet : 0.0;
        // Compressors that slept hear what they missed before their wet share moves.
        if (compressorsAsleep && heldWet > 0.0)
            compressorHistory.wake();
        const double wet = compressorHistory.isCatchingUp() ? 0.0 : heldWet;
        for (auto* module : { &clean, &coloured })
        {
            module->setTargets (s.inputGainL, s.inputGainR, s.outputGainL, s.outputGainR, s.midSide, wet);
            module->setCoreParams (s.core);
        }
        transformer.setDrive (s.saturator.transformerDrive);
        if (colourAsleep || tubeHistory.isCatchingUp())
        {
            // The tube takes them where its history reaches this moment, so that it follows the
            // glide in the sound's own time, as if it had been running.
            pendingTube = s.saturator;
            pendingTubeAt = tubeHistory.entriesPushed();
            tubePending = true;
        }
        else
        {
            tube.setParams (s.saturator);
        }
        externalKey = s.externalKey;
        compressorOn = s.compressorOn;
        headroom.glide (cleanHeadroom (s.headroomGain), headroomLength);
        saturatorMix.glide (s.saturatorOn ? cleanMix (s.satWet) : 0.0, mixLength);
        fourthMix.glide (s.spatializerOn ? 1.0 : 0.0, mixLength);
        steadyLoaded = false;
    }

    StereoFrame process (StereoFrame in, const KeyInput& key) noexcept
    {
        KeyInput compKey = key;
        const double g = drive (in, compKey);
        // The transformer hears the driven input, not a compressor output.
        const StereoFrame driven = transformer.process (in);
        StereoFrame cleanOut;
        StereoFrame colouredOut;
        compress (in, driven, compKey, cleanOut, colouredOut);
        return mix (cleanOut, tube.process (colouredOut), g);
    }

    // Up to this many host samples can be in flight between front, compress and back.
    static constexpr int kMaxRun = LanePhases::kMaxHostSamples;

    // The four oversampled phases of one host sample, first in time first: the same as four calls
    // of process. Saturator stages that take the phases as a block compute their curves for all
    // of them at once; the compressors do too while nothing of theirs glides, and otherwise go
    // phase by phase.
    void process4 (const double* in1, const double* in2, const double* key1, const double* key2, bool keyPresent, bool keyMono,
                   double* out1, double* out2) noexcept
    {
        front (0, in1, in2, key1, key2, keyPresent, keyMono);
        transform (1);
        compress (1);
        back (1, out1, out2);
    }

    // process4 for a run of up to kMaxRun host samples, in four parts: front for each of its
    // samples in turn (headroom drive), then transform, compress and back for all of them (tube,
    // blends). Run side by side, one sample's part rarely waits on the same part of the sample
    // before, and the saturator stages and the compressors run the whole run in one go while
    // nothing of theirs glides.
    void front (int sample, const double* in1, const double* in2, const double* key1, const double* key2, bool keyPresent, bool keyMono) noexcept
    {
        const auto first = static_cast<std::size_t> (4 * sample);
        for (std::size_t p = 0; p < 4; ++p)
        {
            StereoFrame& in = flight.in[first + p];
            KeyInput& key = flight.key[first + p];
            in = { in1[p], in2[p] };
            key = KeyInput { key1[p], key2[p], keyPresent, keyMono };
            flight.drive[first + p] = drive (in, key);
        }
    }

    // The transformer over the run's driven inputs.
    void transform (int samples) noexcept
    {
        const auto count = static_cast<std::size_t> (4 * samples);
        if (colourAsleep && compressorsAsleep)
        {
            // Nothing hears the transformer. While the compressors run it keeps running even with
            // the colour asleep: the coloured compressor's lanes share vectors with the clean
            // one's, whose rounding follows from what every lane of the vector does.
            std::copy (flight.in.begin(), flight.in.begin() + static_cast<std::ptrdiff_t> (count), flight.driven.begin());
        }
        else if constexpr (detail::HasProcessRun<Transformer>::value)
        {
            transformer.processRun (flight.in.data(), flight.driven.data(), samples);
        }
        else
        {
            for (std::size_t i = 0; i < count; ++i)
                flight.driven[i] = transformer.process (flight.in[i]);
        }
    }

    void compress (int samples) noexcept
    {
        if (compressorsAsleep || compressorHistory.isCatchingUp())
        {
            // A module at wet 0 returns its input exactly.
            for (std::size_t n = 0; n < static_cast<std::size_t> (samples); ++n)
            {
                SampleEntry e;
                for (std::size_t p = 0; p < 4; ++p)
                {
                    const std::size_t i = 4 * n + p;
                    flight.cleanOut[i] = flight.in[i];
                    flight.colouredOut[i] = flight.driven[i];
                    e[p] = { flight.in[i], flight.driven[i], flight.key[i] };
                }
                compressorHistory.push (e);
            }
            if (! compressorsAsleep)
                catchUpCompressors (compressorHistory.entriesFor (samples));
            return;
        }
        compress (flight, samples);
    }

    void compress (InFlightPhases& f, int samples) noexcept
    {
        const int end = 4 * samples;
        for (int p = 0; p < end;)
        {
            if (canRunSteady())
            {
                // The longest stretch whose key is there throughout or nowhere.
                const bool keyed = f.key[static_cast<std::size_t> (p)].present;
                int q = p + 4;
                while (q < end && f.key[static_cast<std::size_t> (q)].present == keyed)
                    q += 4;
                compressSteady (f, p, q - p);
                p = q;
                continue;
            }
            for (const int last = p + 4; p < last; ++p)
            {
                const auto i = static_cast<std::size_t> (p);
                compress (f.in[i], f.driven[i], f.key[i], f.cleanOut[i], f.colouredOut[i]);
            }
        }
    }

    // The run's coloured outputs through the tube, and the blends into out1 and out2, four phases
    // a host sample.
    void back (int samples, double* out1, double* out2) noexcept
    {
        // While the tube sleeps or catches up, its history moves host sample by host sample.
        int i = 0;
        for (; i < samples && (colourAsleep || tubeHistory.isCatchingUp()); ++i)
        {
            // The blend takes the clean path alone, and the tube what it would have heard.
            TubeBlock block;
            for (std::size_t p = 0; p < 4; ++p)
            {
                block[p] = flight.colouredOut[static_cast<std::size_t> (4 * i) + p].ch1;
                block[4 + p] = flight.colouredOut[static_cast<std::size_t> (4 * i) + p].ch2;
            }
            tubeHistory.push (block);
            if (! colourAsleep)
                tubeHistory.catchUp (tubeHistory.entriesFor (1), [this] (const TubeBlock& b, std::uint64_t index) { tubeHear (b, index); });
            blend (4 * i, 4, out1, out2);
        }
        if (i == samples)
            return;

        StereoFrame* colour = flight.colouredOut.data() + 4 * i;
        if constexpr (detail::HasProcessRun<Tube>::value)
        {
            tube.processRun (colour, colour, samples - i);
        }
        else
        {
            for (int p = 0; p < 4 * (samples - i); ++p)
                colour[p] = tube.process (colour[p]);
        }
        blend (4 * i, 4 * (samples - i), out1, out2);
    }

    // Fits a few more pieces of the compressors' curve tables while the curves hold still.
    // Called between runs at points that do not depend on how the host cuts its blocks (the meter
    // ticks), so the output does not either.
    void growCurveTables() noexcept
    {
        if constexpr (detail::IsSteadyLaneCore<Core>::value)
        {
            // Tables are for curves that hold still; a gliding one passes through curves nobody
            // keeps.
            if (curvesGlide())
                return;
            // Compressors that sleep, or have not run since settling, grow their tables too, from
            // their settings alone: they are ready when the compressors wake, as they would be had
            // the compressors run all along.
            if (! steadyLoaded && canRunSteady())
            {
                const KeyInput none {};
                phases.settingsGlide = false;
                phases.filtersGlide = false;
                clean.loadSteadyLanes (lanes, phases, 0, nullptr, &none, 0, false);
                coloured.loadSteadyLanes (lanes, phases, 2, nullptr, &none, 0, false);
                steadyLoaded = true;
            }
            // Once complete for the curves the lanes hold, growing would change nothing.
            if (steadyLoaded && tablesCompleteFor != lanes.settingsStamp)
            {
                curveTables.grow (lanes, kPiecesPerGrowth);
                curveViewCurrent = false;
                if (curveTablesComplete())
                    tablesCompleteFor = lanes.settingsStamp;
            }
        }
    }

    // For tests: whether the tables of every open lane are complete.
    bool curveTablesComplete() const noexcept
    {
        if constexpr (detail::IsSteadyLaneCore<Core>::value)
        {
            for (int lane = 0; lane < ReductionTable::kLanes; ++lane)
                if (! curveTables.complete (lanes, lane))
                    return false;
        }
        return true;
    }

    // A graph prepared or snapped afresh computes what a new one would.
    void forgetCurveTables() noexcept
    {
        if constexpr (detail::IsSteadyLaneCore<Core>::value)
            curveTables.clear();
        curveViewCurrent = false;
        tablesCompleteFor = {};
    }

    // For tests: false keeps the compressors on the phase-by-phase path even when they could
    // run a host sample's phases together.
    void allowSteadyPath (bool allowed) noexcept
    {
        steadyAllowed = allowed;
        steadyLoaded = false;
    }

    // Which paths skip their work; the bus decides, from ramps that have settled where the path
    // cannot reach the output. The output is then the same as if they ran.
    void setSleeping (bool compressors, bool colour) noexcept
    {
        if (colourAsleep && ! colour)
        {
            tubeHistory.wake();
            // With nothing kept to hear, settings that came while asleep apply at once.
            if (! tubeHistory.isCatchingUp())
                takePendingTube (tubeHistory.entriesPushed());
        }
        compressorsAsleep = compressors;
        colourAsleep = colour;
    }

    // A woken path still catching up with the present, its share held at 0.
    bool isWaking() const noexcept { return tubeHistory.isCatchingUp() || compressorHistory.isCatchingUp(); }
    // Silence in would give exact silence out and leave every running stage as it is, but for the
    // compressors' reductions releasing and their programme-dependence powers falling, which
    // advanceSilence moves on.
    bool isSilent() const noexcept
    {
        if (headroom.isGliding() || saturatorMix.isGliding() || fourthMix.isGliding() || isWaking())
            return false;
        if (! compressorsAsleep)
        {
            if constexpr (detail::IsSteadyLaneCore<Core>::value && detail::KnowsSilence<Core>::value)
            {
                if (! steadyLoaded || ! clean.isSilent() || ! coloured.isSilent())
                    return false;
            }
            else
            {
                return false;
            }
        }
        if (! colourAsleep)
            return detail::isSilentAndDark (transformer) && detail::isSilentAndDark (tube);
        // Asleep, the colour's lamps read nothing whatever their levels, so a level still falling
        // may wait for sound; the transformer's sound matters while it feeds the compressors.
        return compressorsAsleep || detail::isSilent (transformer);
    }

    // What hostSamples (at most kMaxRun) of silence would do to a silent graph. While a reduction
    // releases, the compressors' lanes run on silence, as they would; once none is left, only the
    // powers fall, phase by phase with the lanes' own arithmetic (with no reduction the smoother's
    // update is power times its fall), which costs next to nothing.
    void advanceSilence (int hostSamples, bool keyPresent) noexcept
    {
        if constexpr (detail::IsSteadyLaneCore<Core>::value && detail::KnowsSilence<Core>::value)
        {
            if (compressorsAsleep)
                return;
            bool reducing = false;
            for (std::size_t i = 0; i < CompressorLanes::kCapacity; ++i)
                reducing = reducing || lanes.smoothedGr[i] != 0.0 || lanes.appliedGr[i] != 0.0;
            if (reducing)
            {
                const KeyInput key { 0.0, 0.0, keyPresent && externalKey, false };
                for (std::size_t i = 0; i < static_cast<std::size_t> (4 * hostSamples); ++i)
                {
                    missed.in[i] = missed.driven[i] = StereoFrame {};
                    missed.key[i] = key;
                }
                compress (missed, hostSamples);
                return;
            }
            bool falling = false;
            for (std::size_t i = 0; i < CompressorLanes::kCapacity; ++i)
                falling = falling || lanes.pdPower[i] != 0.0 || lanes.pdLong[i] != 0.0;
            if (! falling)
                return;
            const int phaseCount = LanePhases::kPhasesPerHostSample * hostSamples;
            // Lanes inside, so the eight products of a phase go side by side in vectors.
            auto power = lanes.pdPower;
            auto sustained = lanes.pdLong;
            for (int p = 0; p < phaseCount; ++p)
            {
                for (std::size_t i = 0; i < CompressorLanes::kCapacity; ++i)
                {
                    power[i] *= lanes.powerFall[i];
                    sustained[i] *= lanes.longFall[i];
                }
            }
            lanes.pdPower = power;
            lanes.pdLong = sustained;
            clean.storeSilentLanes (lanes, 0);
            coloured.storeSilentLanes (lanes, 2);
        }
    }

    // Both compressors and the colour asleep and nothing gliding: the graph only drives by the
    // headroom and takes it off again, which passThrough does for a run of phases.
    bool isPassingThrough() const noexcept
    {
        return compressorsAsleep && colourAsleep && ! headroom.isGliding() && ! saturatorMix.isGliding() && ! fourthMix.isGliding();
    }

    // A run of phaseCount phases. Nothing is kept for the sleeping paths here: woken from this,
    // the compressors start from where they stopped and fade in over what they hear, and the tube
    // from where it stopped, which costs less than keeping their histories all the while.
    void passThrough (int phaseCount, const double* in1, const double* in2, double* out1, double* out2) noexcept
    {
        forgetSleepingHistories();
        const double g = headroom.current();
        for (std::size_t i = 0; i < static_cast<std::size_t> (phaseCount); ++i)
        {
            // The headroom's drive taken off again, rounded as the paths would round it.
            out1[i] = g == 1.0 ? in1[i] : in1[i] * g / g;
            out2[i] = g == 1.0 ? in2[i] : in2[i] * g / g;
        }
    }

    // While everything sleeps, the sleeping paths keep no history (see passThrough).
    void forgetSleepingHistories() noexcept
    {
        compressorHistory.forget();
        tubeHistory.forget();
    }

    bool areCompressorsAsleep() const noexcept { return compressorsAsleep; }
    bool isColourAsleep() const noexcept { return colourAsleep; }

    // For tests: whether the last host sample's compressors ran their phases together.
    bool ranSteadyPath() const noexcept { return steadyLoaded; }

    const CompressorModule<Core>& cleanCompressor() const noexcept { return clean; }
    const CompressorModule<Core>& colouredCompressor() const noexcept { return coloured; }
    // Whoever may change a compressor may also change state the lanes hold a copy of.
    CompressorModule<Core>& cleanCompressor() noexcept
    {
        steadyLoaded = false;
        return clean;
    }
    CompressorModule<Core>& colouredCompressor() noexcept
    {
        steadyLoaded = false;
        return coloured;
    }
    const Transformer& transformerStage() const noexcept { return transformer; }
    const Tube& tubeStage() const noexcept { return tube; }
    Transformer& transformerStage() noexcept { return transformer; }
    Tube& tubeStage() noexcept { return tube; }
    const LinearRamp& headroomRamp() const noexcept { return headroom; }
    const LinearRamp& saturatorMixRamp() const noexcept { return saturatorMix; }
    const LinearRamp& fourthMixRamp() const noexcept { return fourthMix; }
    bool isExternalKey() const noexcept { return externalKey; }
    bool isCompressorOn() const noexcept { return compressorOn; }

private:
    // Applies the headroom drive to the input and to the compressors' key, which only an
    // external sidechain makes present; returns the drive.
    double drive (StereoFrame& in, KeyInput& compKey) noexcept
    {
        compKey.present = compKey.present && externalKey;

        // Headroom drives detectors, transformer, tube and the key alike, and is taken off at the end;
        // at the nominal setting the signal is not touched at all.
        const double g = headroom.next();
        if (g != 1.0)
        {
            in.ch1 *= g;
            in.ch2 *= g;
            compKey.key1 *= g;
            compKey.key2 *= g;
        }
        return g;
    }

    void compress (StereoFrame in, StereoFrame driven, const KeyInput& compKey, StereoFrame& cleanOut, StereoFrame& colouredOut) noexcept
    {
        steadyLoaded = false;
        if constexpr (detail::IsLaneCore<Core>::value)
        {
            if (clean.canShareLanes() && coloured.canShareLanes())
            {
                // The usual case: both compressors' channels, four lanes of one computation.
                clean.loadLanes (lanes, 0, in, compKey);
                coloured.loadLanes (lanes, 2, driven, compKey);
                lanes.run (4);
                cleanOut = clean.storeLanes (lanes, 0);
                colouredOut = coloured.storeLanes (lanes, 2);
                return;
            }
        }
        cleanOut = clean.process (in, compKey);
        colouredOut = coloured.process (driven, compKey);
    }

    // Nothing of either compressor glides: their phases can run together in runs.
    bool canRunSteady() const noexcept
    {
        if constexpr (detail::IsSteadyLaneCore<Core>::value)
            return steadyAllowed && clean.canRunSteady() && coloured.canRunSteady();
        return false;
    }

    bool curvesGlide() const noexcept { return clean.curveGlides() || coloured.curveGlides(); }

    // Both compressors' lanes through count phases of the run from first in one go, with the
    // state kept in the lanes from one run to the next.
    void compressSteady (InFlightPhases& f, int first, int count) noexcept
    {
        if constexpr (detail::IsSteadyLaneCore<Core>::value)
        {
            const auto i = static_cast<std::size_t> (first);
            phases.settingsGlide = clean.phaseSettingsGlide() || coloured.phaseSettingsGlide();
            phases.filtersGlide = clean.filtersGlide() || coloured.filtersGlide();
            // Both compressors follow the same settings, so their glides usually go alike: the
            // coloured one then takes the clean one's curves and filters rather than working
            // out its own.
            const Core& leader = clean.liveCore();
            const auto twin = phases.settingsGlide || phases.filtersGlide ? coloured.liveCore().twinOf (leader, 0) : typename Core::PhaseTwin {};
            clean.loadSteadyLanes (lanes, phases, 0, f.in.data() + i, f.key.data() + i, count, steadyLoaded);
            coloured.loadSteadyLanes (lanes, phases, 2, f.driven.data() + i, f.key.data() + i, count, steadyLoaded, twin);
            // The view changes only with the lanes' settings or the tables; gliding curves read none.
            const bool curvesHold = ! curvesGlide();
            if (curvesHold && (! curveViewCurrent || curveViewStamps != lanes.settingsStamp))
            {
                curveView = curveTables.view (lanes);
                curveViewStamps = lanes.settingsStamp;
                curveViewCurrent = true;
            }
            lanes.runSteady (phases, curvesHold ? &curveView : nullptr, count);
            clean.storeSteadyLanes (lanes, phases, 0, f.cleanOut.data() + i, count);
            coloured.storeSteadyLanes (lanes, phases, 2, f.colouredOut.data() + i, count);
            steadyLoaded = true;
        }
    }

    // Settings that reached a sleeping tube, once its history reaches the entry they came with.
    void takePendingTube (std::uint64_t index) noexcept
    {
        if (tubePending && index >= pendingTubeAt)
        {
            tube.setParams (pendingTube);
            tubePending = false;
        }
    }

    // The tube hears one host sample's four phases it missed; its output is not heard.
    void tubeHear (const TubeBlock& b, std::uint64_t index) noexcept
    {
        takePendingTube (index);
        double x1[4], x2[4];
        std::copy (b.begin(), b.begin() + 4, x1);
        std::copy (b.begin() + 4, b.end(), x2);
        if constexpr (detail::HasProcess4<Tube>::value)
        {
            tube.process4 (x1, x2);
        }
        else
        {
            for (std::size_t p = 0; p < 4; ++p)
                tube.process ({ x1[p], x2[p] });
        }
    }

    // The compressors hear up to hostSamples of what they missed, a run at a time; once they
    // have caught up, their wet share glides as the settings asked.
    void catchUpCompressors (int hostSamples) noexcept
    {
        while (hostSamples > 0 && compressorHistory.isCatchingUp())
        {
            const int samples = std::min ({ hostSamples, kMaxRun, compressorHistory.entriesBehind() });
            std::size_t i = 0;
            compressorHistory.catchUp (samples, [this, &i] (const SampleEntry& e, std::uint64_t) {
                for (const PhaseEntry& phase : e)
                {
                    missed.in[i] = phase.in;
                    missed.driven[i] = phase.driven;
                    missed.key[i] = phase.key;
                    ++i;
                }
            });
            compress (missed, samples);
            hostSamples -= samples;
        }
        if (! compressorHistory.isCatchingUp())
            for (auto* module : { &clean, &coloured })
                module->glideWet (heldWet);
    }

    // The saturator blend, the headroom taken off again and the fourth-stage blend.
    // Phases [first, first + count) of the run, both paths blended, into out1 and out2.
    void blend (int first, int count, double* out1, double* out2) noexcept
    {
        for (int p = first; p < first + count; ++p)
        {
            const auto i = static_cast<std::size_t> (p);
            const StereoFrame out = mix (flight.cleanOut[i], flight.colouredOut[i], flight.drive[i]);
            out1[i] = out.ch1;
            out2[i] = out.ch2;
        }
    }

    StereoFrame mix (StereoFrame cleanOut, StereoFrame colour, double g) noexcept
    {
        // The colour's share holds still while the tube catches up.
        const double share = tubeHistory.isCatchingUp() ? saturatorMix.current() : saturatorMix.next();
        StereoFrame out = blendExact (cleanOut, colour, share);
        if (g != 1.0)
        {
            out.ch1 /= g;
            out.ch2 /= g;
        }

        return blendExact (out, fourth.process (out), fourthMix.next());
    }

    // A zero or non-finite drive could not be taken off again.
    static double cleanHeadroom (double g) noexcept { return (std::isfinite (g) && g > 0.0) ? g : 1.0; }
    static double cleanMix (double m) noexcept { return std::isfinite (m) ? std::fmin (1.0, std::fmax (0.0, m)) : 0.0; }


    CompressorModule<Core> clean;
    CompressorModule<Core> coloured;
    CompressorLanes lanes;
    // About 20 us of fitting at each meter tick (every 0.5 ms), at most about 0.1 ms, while a curve
    // is new; a curve is complete within 30 to 80 ms. Only the lane cores use it.
    static constexpr int kPiecesPerGrowth = 2;
    std::conditional_t<detail::IsSteadyLaneCore<Core>::value, ReductionTable, detail::PassThroughStage> curveTables;
    ReductionTable::View curveView;
    std::array<std::uint64_t, CompressorLanes::kCapacity> curveViewStamps {};
    bool curveViewCurrent = false;
    // The lanes' settings for which the tables were last found complete.
    std::array<std::uint64_t, CompressorLanes::kCapacity> tablesCompleteFor {};
    InFlightPhases flight;
    // What sleeping paths missed, for waking them warm: the phases the compressors would have
    // heard, and the coloured compressor's outputs for the tube. The compressors catch up two host
    // samples' worth per host sample, so their share waits as long as their history lasts: a few
    // milliseconds, which their attack needs, and no longer. The tube, which costs less, takes
    // four, and hears long enough for its 10 Hz DC blocker.
    static constexpr double kCompressorWakeSeconds = 0.005;
    static constexpr double kTubeWakeSeconds = 0.05;
    static constexpr int kWakeCapacity = 4096; // host samples: 85 ms at 48 kHz
    WakeHistory<SampleEntry> compressorHistory { kWakeCapacity, 2, 1 };
    WakeHistory<TubeBlock> tubeHistory { kWakeCapacity, 4, 1 };
    InFlightPhases missed;
    // The compressors' wet share the settings ask for, held back while they catch up.
    double heldWet = 0.0;
    // Settings that reached a sleeping tube, and the entry of its history they came with.
    SaturatorParams pendingTube;
    std::uint64_t pendingTubeAt = 0;
    bool tubePending = false;
    Transformer transformer;
    Tube tube;
    Fourth fourth;
    LinearRamp headroom;
    LinearRamp saturatorMix;
    LinearRamp fourthMix;
    int mixLength = 0;
    int headroomLength = 0;
    bool externalKey = false;
    bool compressorOn = false;
    bool steadyAllowed = true;
    bool compressorsAsleep = false;
    bool colourAsleep = false;
    // The last host sample ran steadily and nothing has touched the lanes or the compressors'
    // settings since: the lanes still hold the settings and state the cores got back.
    bool steadyLoaded = false;
    // Last, as the largest: its rows for glides lie unused while settings hold, and would
    // otherwise stand between members that every sample touches.
    LanePhases phases;
};

} // namespace orlo
