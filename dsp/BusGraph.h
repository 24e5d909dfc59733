#pragma once

#include "dsp/CompressorLanes.h"
#include "dsp/CompressorModule.h"
#include "dsp/EngineTypes.h"

#include <cmath>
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

    // Cores that can run a host sample's phases in one CompressorLanes::runSteady.
    template <typename Core, typename = void>
    struct IsSteadyLaneCore : std::false_type
    {
    };

    template <typename Core>
    struct IsSteadyLaneCore<Core, std::void_t<decltype (std::declval<const Core&>().isSteady()),
                                              decltype (std::declval<Core&>().loadSteadyLanes (std::declval<CompressorLanes&>(), 0, false, false)),
                                              decltype (std::declval<Core&>().storeSteadyLanes (std::declval<const CompressorLanes&>(), 0,
                                                                                                 std::declval<StereoFrame*>()))>>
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
        headroom.snap (1.0);
        saturatorMix.snap (0.0);
        fourthMix.snap (0.0);
        steadyLoaded = false;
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
        externalKey = s.externalKey;
        compressorOn = s.compressorOn;
        headroom.snap (cleanHeadroom (s.headroomGain));
        saturatorMix.snap (s.saturatorOn ? cleanMix (s.satWet) : 0.0);
        fourthMix.snap (s.spatializerOn ? 1.0 : 0.0);
        steadyLoaded = false;
    }

    void setSettings (const GraphSettings& s) noexcept
    {
        const double wet = s.compressorOn ? s.compWet : 0.0;
        for (auto* module : { &clean, &coloured })
        {
            module->setTargets (s.inputGainL, s.inputGainR, s.outputGainL, s.outputGainR, s.midSide, wet);
            module->setCoreParams (s.core);
        }
        transformer.setDrive (s.saturator.transformerDrive);
        tube.setParams (s.saturator);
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

    // The four oversampled phases of one host sample, first in time first: the same as four calls
    // of process. Saturator stages that take the phases as a block compute their curves for all
    // of them at once; the compressors do too while nothing of theirs glides, and otherwise go
    // phase by phase.
    void process4 (const double* in1, const double* in2, const double* key1, const double* key2, bool keyPresent, bool keyMono,
                   double* out1, double* out2) noexcept
    {
        if constexpr (detail::HasProcess4<Transformer>::value && detail::HasProcess4<Tube>::value)
        {
            StereoFrame in[4];
            KeyInput compKey[4];
            double g[4];
            double t1[4], t2[4];
            for (int p = 0; p < 4; ++p)
            {
                in[p] = { in1[p], in2[p] };
                compKey[p] = KeyInput { key1[p], key2[p], keyPresent, keyMono };
                g[p] = drive (in[p], compKey[p]);
                t1[p] = in[p].ch1;
                t2[p] = in[p].ch2;
            }
            transformer.process4 (t1, t2);

            StereoFrame cleanOut[4];
            StereoFrame colouredOut[4];
            if (! compressSteady (in, t1, t2, compKey, cleanOut, colouredOut))
            {
                for (int p = 0; p < 4; ++p)
                    compress (in[p], { t1[p], t2[p] }, compKey[p], cleanOut[p], colouredOut[p]);
            }
            double c1[4], c2[4];
            for (int p = 0; p < 4; ++p)
            {
                c1[p] = colouredOut[p].ch1;
                c2[p] = colouredOut[p].ch2;
            }
            tube.process4 (c1, c2);

            for (int p = 0; p < 4; ++p)
            {
                const StereoFrame out = mix (cleanOut[p], { c1[p], c2[p] }, g[p]);
                out1[p] = out.ch1;
                out2[p] = out.ch2;
            }
        }
        else
        {
            for (int p = 0; p < 4; ++p)
            {
                const StereoFrame out = process ({ in1[p], in2[p] }, KeyInput { key1[p], key2[p], keyPresent, keyMono });
                out1[p] = out.ch1;
                out2[p] = out.ch2;
            }
        }
    }

    // For tests: false keeps the compressors on the phase-by-phase path even when they could
    // run a host sample's phases together.
    void allowSteadyPath (bool allowed) noexcept
    {
        steadyAllowed = allowed;
        steadyLoaded = false;
    }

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

    // Both compressors, all four phases in one run of the lanes while nothing of theirs glides;
    // false when they must go phase by phase.
    bool compressSteady (const StereoFrame* in, const double* driven1, const double* driven2, const KeyInput* compKey, StereoFrame* cleanOut,
                         StereoFrame* colouredOut) noexcept
    {
        if constexpr (detail::IsSteadyLaneCore<Core>::value)
        {
            if (steadyAllowed && clean.canRunSteady() && coloured.canRunSteady())
            {
                const StereoFrame driven[4] { { driven1[0], driven2[0] }, { driven1[1], driven2[1] }, { driven1[2], driven2[2] }, { driven1[3], driven2[3] } };
                clean.loadSteadyLanes (lanes, 0, in, compKey, steadyLoaded);
                coloured.loadSteadyLanes (lanes, 2, driven, compKey, steadyLoaded);
                lanes.runSteady();
                clean.storeSteadyLanes (lanes, 0, cleanOut);
                coloured.storeSteadyLanes (lanes, 2, colouredOut);
                steadyLoaded = true;
                return true;
            }
        }
        steadyLoaded = false;
        return false;
    }

    // The saturator blend, the headroom taken off again and the fourth-stage blend.
    StereoFrame mix (StereoFrame cleanOut, StereoFrame colour, double g) noexcept
    {
        StereoFrame out = blendExact (cleanOut, colour, saturatorMix.next());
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
    // The last host sample ran steadily and nothing has touched the lanes or the compressors'
    // settings since: the lanes still hold the settings and state the cores got back.
    bool steadyLoaded = false;
};

} // namespace orlo
