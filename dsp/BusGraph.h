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
    }

    StereoFrame process (StereoFrame in, const KeyInput& key) noexcept
    {
        KeyInput compKey = key;
        compKey.present = key.present && externalKey;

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

        // The transformer hears the driven input, not a compressor output.
        const StereoFrame driven = transformer.process (in);
        StereoFrame cleanOut;
        StereoFrame colouredOut;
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
            }
            else
            {
                cleanOut = clean.process (in, compKey);
                colouredOut = coloured.process (driven, compKey);
            }
        }
        else
        {
            cleanOut = clean.process (in, compKey);
            colouredOut = coloured.process (driven, compKey);
        }
        const StereoFrame colour = tube.process (colouredOut);

        StereoFrame out = blendExact (cleanOut, colour, saturatorMix.next());
        if (g != 1.0)
        {
            out.ch1 /= g;
            out.ch2 /= g;
        }

        return blendExact (out, fourth.process (out), fourthMix.next());
    }

    const CompressorModule<Core>& cleanCompressor() const noexcept { return clean; }
    const CompressorModule<Core>& colouredCompressor() const noexcept { return coloured; }
    CompressorModule<Core>& cleanCompressor() noexcept { return clean; }
    CompressorModule<Core>& colouredCompressor() noexcept { return coloured; }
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
};

} // namespace orlo
