#pragma once

#include "dsp/ReductionTable.h"
#include "dsp/StaticCurve.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace orlo
{

struct LanePhases;

// Up to four compressor channels computed side by side in vector registers: the two channels of
// the clean and of the coloured compressor, or those of one core on its own while it crossfades
// modes or its module changes mid/side. The cores load their channels in pairs (first lane even), run() takes every
// lane from detector sample to output sample, and the cores read their states back.
//
// run() is the per-sample arithmetic of both cores: the level in dB, the static curve (on Classic
// lanes inverted with curve::invertStaticCurveFrom's search, each lane from its own last answer),
// the gain-reduction smoother with its programme-dependent releases, the stereo link within each
// pair, the gain and the Classic colouring. The cores around it step the ramps and the detector
// filters (dsp/DynamicsCore.cpp).
//
// runSteady() does the same for the four oversampled phases of a host sample at once, detector
// filters and Classic feedback included, while no setting of the four channels moves: the state
// stays in registers across the phases and the cores' glue runs once instead of four times. There
// the lanes read their reductions from tables of the curve (ReductionTable) wherever those hold
// them, and work them out only elsewhere.
struct CompressorLanes
{
    static constexpr int kCapacity = 4;
    using Row = std::array<double, kCapacity>;

    // Which settings each lane holds: the stamp of the channel that loaded them, 0 for none. A
    // channel whose stamp the lane still holds loads only its signals and state.
    std::array<std::uint64_t, kCapacity> settingsStamp {};

    // Filled by the cores for every sample.
    alignas (32) Row detected {};  // filtered detector sample
    alignas (32) Row input {};     // the sample the gain acts on
    alignas (32) Row classic {};   // 1: feedback detection and colouring; 0: feed-forward
    alignas (32) Row link {};      // the pair's stereo link
    alignas (32) Row wearDepth {}; // Classic colouring depth, 0.45 cal²

    // Settings, written only when the lane's settingsStamp changes.
    // The static curve, as curve::StaticCurve resolves it.
    alignas (32) Row gate {};
    alignas (32) Row threshold {};
    alignas (32) Row knee {};
    alignas (32) Row halfKnee {};
    alignas (32) Row inverseKnee {};
    alignas (32) Row slope {};
    alignas (32) Row curve {};
    alignas (32) Row curveSlope {};
    alignas (32) Row curvature {};
    // Detector magnitudes at or below this certainly stay below the curve's lower edge.
    alignas (32) Row quietMagnitude {};

    // The smoother's coefficients for the lane's time constant.
    alignas (32) Row attack {};
    alignas (32) Row release {};
    alignas (32) Row logRelease {};
    alignas (32) Row programmeDependent {}; // 1 when the release glides with pdPower
    alignas (32) Row sustainedRelease {};   // 1 when it glides further with pdLong
    alignas (32) Row powerRise {};
    alignas (32) Row powerFall {};
    alignas (32) Row longRise {};
    alignas (32) Row longFall {};
    alignas (32) Row rate {};

    // State: read in, updated by run(), read back.
    alignas (32) Row memoryOutputDb {};
    alignas (32) Row memoryInputDb {};
    alignas (32) Row memorySlope {};
    alignas (32) Row memoryBend {};
    alignas (32) Row pdPower {};
    alignas (32) Row pdLong {};
    alignas (32) Row smoothedGr {};

    // Known points of the exponentials of the gain and of the colouring's depth, exp(exponent) =
    // value, that the next ones start from; any consistent pair will do.
    alignas (32) Row gainAnchorExponent {};
    alignas (32) Row gainAnchor { 1.0, 1.0, 1.0, 1.0 };
    alignas (32) Row wearAnchorExponent {};
    alignas (32) Row wearAnchor { 1.0, 1.0, 1.0, 1.0 };
    // And of 1 / release, exp(-ln release), for the releases that glide.
    alignas (32) Row releaseAnchorExponent {};
    alignas (32) Row releaseAnchor { 1.0, 1.0, 1.0, 1.0 };

    // Results.
    alignas (32) Row appliedGr {};
    alignas (32) Row gain {};
    alignas (32) Row output {};

    // For runSteady: the detector filters and the detector's source. Each filter is transposed direct form II with its coefficients normalised by a0;
    // cut is the blend from unfiltered to high-passed, shaped 1 where the shelves run.
    alignas (32) Row highPassB0 {};
    alignas (32) Row highPassB1 {};
    alignas (32) Row highPassB2 {};
    alignas (32) Row highPassA1 {};
    alignas (32) Row highPassA2 {};
    alignas (32) Row highPassS1 {};
    alignas (32) Row highPassS2 {};
    alignas (32) Row cut {};
    alignas (32) Row shaped {};
    alignas (32) Row lowShelfB0 {};
    alignas (32) Row lowShelfB1 {};
    alignas (32) Row lowShelfB2 {};
    alignas (32) Row lowShelfA1 {};
    alignas (32) Row lowShelfA2 {};
    alignas (32) Row lowShelfS1 {};
    alignas (32) Row lowShelfS2 {};
    alignas (32) Row highShelfB0 {};
    alignas (32) Row highShelfB1 {};
    alignas (32) Row highShelfB2 {};
    alignas (32) Row highShelfA1 {};
    alignas (32) Row highShelfA2 {};
    alignas (32) Row highShelfS1 {};
    alignas (32) Row highShelfS2 {};
    // Which filter coefficients each lane holds, as settingsStamp does for the curve.
    std::array<std::uint64_t, kCapacity> filterStamp {};
    // The detector hears the lane's previous output where fromOutput is 1, the key times the
    // previous gain where keyTimesGain is 1, and the key as it is elsewhere. output and gain hold
    // the previous sample's on the way in.
    alignas (32) Row fromOutput {};
    alignas (32) Row keyTimesGain {};

    // Writes a resolved static curve into lane i's settings, with the bound on its curvature that
    // the inversion's certificates use and the magnitude below which the lane is certainly quiet.
    void putCurve (std::size_t i, const curve::StaticCurve& c, double curvatureBound, double quiet) noexcept
    {
        putCurveInto (*this, i, c, curvatureBound, quiet);
    }

    // The same into rows named as the lanes name them.
    template <typename Rows>
    static void putCurveInto (Rows& r, std::size_t i, const curve::StaticCurve& c, double curvatureBound, double quiet) noexcept
    {
        const curve::Shape& shape = c.shapeUsed();
        r.gate[i] = c.gateFactor();
        r.threshold[i] = c.thresholdLevelDb();
        r.knee[i] = c.kneeWidth();
        r.halfKnee[i] = c.halfKneeWidth();
        r.inverseKnee[i] = c.inverseKneeWidth();
        r.slope[i] = shape.slope;
        r.curve[i] = shape.curve;
        r.curveSlope[i] = shape.curveSlope;
        r.curvature[i] = curvatureBound;
        r.quietMagnitude[i] = quiet;
    }

    // Lanes from count on may hold anything finite; their results are meaningless.
    void run (int count) noexcept;

    // The phases' samples of all four lanes, detector filters included, with settings that hold
    // still for all of them but the curves, links and colouring depths, which glide with the
    // phases when they carry their own (LanePhases::settingsGlide): the same as filtering each
    // detector sample and calling run (4) per phase. count is a whole number of host samples'
    // phases, at most LanePhases::kCapacity.
    // The lanes take their reduction from `tables` where it holds their curve, and work it out
    // elsewhere; the answers agree to far within the search's tolerance. Tables are for curves
    // that hold still: with gliding ones, pass none.
    void runSteady (LanePhases& phases, const ReductionTable::View* tables, int count) noexcept;

    // For tests: the instruction sets compiled in that this machine runs (Highway's target bits),
    // and switching every later run to one of them, or with 0 back to the best; not while audio runs.
    static std::vector<std::int64_t> availableTargets();
    static void useTarget (std::int64_t target);
};

// A run of oversampled samples for CompressorLanes::runSteady, one Row of four lanes each: the
// input the gain acts on and the detector's key on the way in, the output and gain on the way out.
struct LanePhases
{
    static constexpr int kPhasesPerHostSample = 4;
    static constexpr int kMaxHostSamples = 32;
    static constexpr int kCapacity = kPhasesPerHostSample * kMaxHostSamples;
    using Row = CompressorLanes::Row;

    alignas (32) std::array<Row, kCapacity> input;
    alignas (32) std::array<Row, kCapacity> key;
    alignas (32) std::array<Row, kCapacity> output;
    alignas (32) std::array<Row, kCapacity> gain;

    // A channel pair's lanes of each row, into another pair's.
    static void copyLanePair (std::initializer_list<Row*> rows, std::size_t from, std::size_t to) noexcept
    {
        for (Row* r : rows)
        {
            (*r)[to] = (*r)[from];
            (*r)[to + 1] = (*r)[from + 1];
        }
    }

    // One phase's static curve, stereo link and Classic colouring depth on every lane, named as
    // the lanes name them.
    struct CurveRows
    {
        alignas (32) Row gate, threshold, knee, halfKnee, inverseKnee, slope, curve, curveSlope, curvature, quietMagnitude, link, wearDepth;

        // With no colouring; the Classic core adds its own.
        void put (std::size_t i, const curve::StaticCurve& c, double curvatureBound, double quiet, double linkNow) noexcept
        {
            CompressorLanes::putCurveInto (*this, i, c, curvatureBound, quiet);
            link[i] = linkNow;
            wearDepth[i] = 0.0;
        }

        // Lanes from and from + 1 into lanes to and to + 1.
        void copyPair (std::size_t from, std::size_t to) noexcept
        {
            copyLanePair ({ &gate, &threshold, &knee, &halfKnee, &inverseKnee, &slope, &curve, &curveSlope, &curvature, &quietMagnitude, &link, &wearDepth },
                          from, to);
        }
    };
    // While curves, links or colouring depths glide, each phase takes its own from here rather
    // than from the lanes' settings.
    bool settingsGlide = false;
    alignas (32) std::array<CurveRows, kCapacity> curves;

    // One phase's detector filter coefficients, cut blend and shaping on every lane, named as
    // the lanes name them.
    struct FilterRows
    {
        alignas (32) Row highPassB0, highPassB1, highPassB2, highPassA1, highPassA2;
        alignas (32) Row lowShelfB0, lowShelfB1, lowShelfB2, lowShelfA1, lowShelfA2;
        alignas (32) Row highShelfB0, highShelfB1, highShelfB2, highShelfA1, highShelfA2;
        alignas (32) Row cut, shaped;

        // Lanes from and from + 1 into lanes to and to + 1.
        void copyPair (std::size_t from, std::size_t to) noexcept
        {
            copyLanePair ({ &highPassB0, &highPassB1, &highPassB2, &highPassA1, &highPassA2, &lowShelfB0, &lowShelfB1, &lowShelfB2, &lowShelfA1,
                            &lowShelfA2, &highShelfB0, &highShelfB1, &highShelfB2, &highShelfA1, &highShelfA2, &cut, &shaped },
                          from, to);
        }
    };
    // While detector filters glide, each phase takes its own from here; shelves that are not
    // shaping at a phase hold no state from there on.
    bool filtersGlide = false;
    alignas (32) std::array<FilterRows, kCapacity> filters;
};

// Names one version of a channel's lane settings, unique across every core in the process: a
// copied core, a re-prepared one, a changed curve or time constant each get a new stamp, so a
// lane never keeps settings that no longer belong to the channel loading it.
class LaneSettingsStamp
{
public:
    LaneSettingsStamp() noexcept : stamp (fresh()) {}
    LaneSettingsStamp (const LaneSettingsStamp&) noexcept : stamp (fresh()) {}
    LaneSettingsStamp& operator= (const LaneSettingsStamp&) noexcept
    {
        renew();
        return *this;
    }

    void renew() noexcept { stamp = fresh(); }
    std::uint64_t value() const noexcept { return stamp; }

private:
    static std::uint64_t fresh() noexcept;
    std::uint64_t stamp;
};

} // namespace orlo
