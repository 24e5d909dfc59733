#pragma once

#include "dsp/CompressorLanes.h"
#include "dsp/DetectorFilter.h"
#include "dsp/EngineTypes.h"
#include "dsp/StaticCurve.h"

#include <array>

namespace orlo
{

// State and settings shared by the Classic and the Modern detector cores.
struct CoreCommon
{
    double rate = 192000.0;
    int rampLength = 0;
    std::array<double, 6> attackCoef {};
    std::array<double, 6> releaseCoef {};
    double pdPowerRiseCoef = 0.0;
    double pdPowerFallCoef = 0.0;
    double pdLongRiseCoef = 0.0;
    double pdLongFallCoef = 0.0;
    std::array<double, 2> pdPower {};
    std::array<double, 2> pdLong {};
    std::array<DetectorFilter, 2> detector {};
    std::array<LinearRamp, 2> amount {};
    std::array<LinearRamp, 2> dcThreshold {};
    LinearRamp knee;
    LinearRamp link;
    std::array<int, 2> timeConstant { 1, 1 };
    // Gain reductions in dB; appliedGr is after the stereo link and is what gains and meters use.
    std::array<double, 2> smoothedGr {};
    std::array<double, 2> appliedGr {};
    // Natural logarithms of the release times, for the programme-dependent glide between them.
    std::array<double, 6> logRelease {};

    void prepare (double sampleRate) noexcept;
    void setParams (const CoreParams& p) noexcept;
    void snapParams (const CoreParams& p) noexcept;

    // The gain of each appliedGr, kept beside it for the Classic key path and the thump.
    std::array<double, 2> appliedGain { 1.0, 1.0 };

    // Filters one detector sample; the filters run in every sample, whether or not the level is wanted.
    double detect (std::size_t ch, double detectorSignal) noexcept { return detector[ch].process (sanitiseSample (detectorSignal)); }
    // Steps the channel's ramps and puts its detector sample, curve, smoother and link into a lane.
    void loadChannel (CompressorLanes& lanes, int lane, std::size_t ch, double detected, double kneeDb, double linkNow) noexcept;
    // Takes the smoother's state and the applied reduction back from a lane.
    void storeChannel (const CompressorLanes& lanes, int lane, std::size_t ch) noexcept;

    // The static curve's settings glide.
    bool curveGlides() const noexcept;
    // What the steady path takes a phase at a time glides: the curve or the link.
    bool phaseSettingsGlide() const noexcept { return curveGlides() || link.isGliding(); }
    // A detector filter's ramp glides.
    bool filtersGlide() const noexcept;
    // loadChannel for CompressorLanes::runSteady, which also runs the detector filter.
    // lanesCurrent: the lanes hold what the caller's last runSteady left, all of it stored back
    // since, and nothing else ran on them. Then a lane this channel loaded holds its settings and
    // state already, and this loads nothing and returns true.
    bool loadSteadyChannel (CompressorLanes& lanes, int lane, std::size_t ch, bool lanesCurrent) noexcept;
    // While the curve glides: steps its ramps through count phases, each phase's curve and link
    // for the channels going into the phases (LanePhases::curves); loading the channel then puts
    // the last into the lanes.
    void loadPhaseCurves (LanePhases& phases, int first, int count) noexcept;
    // The ramps loadPhaseCurves steps stand exactly as twin's: through the same phases they
    // take the same values.
    bool phaseCurvesLike (const CoreCommon& twin) const noexcept;
    // loadPhaseCurves for a core whose ramps stood like twin's (phaseCurvesLike) before twin
    // loaded the same count phases on its lanes from twinFirst: the curves come out the same, so
    // this takes twin's rows, ramps and curves rather than resolving its own.
    void followPhaseCurves (const CoreCommon& twin, LanePhases& phases, int twinFirst, int first, int count) noexcept;
    // The detector filters' settings stand exactly as twin's (DetectorFilter::settingsStandAs).
    bool phaseFiltersLike (const CoreCommon& twin) const noexcept;
    // loadPhaseFilters for a core whose filters stood like twin's before twin loaded the same
    // count phases on its lanes from twinFirst: takes twin's rows and settings, keeping its own
    // states.
    void followPhaseFilters (const CoreCommon& twin, LanePhases& phases, int twinFirst, int first, int count) noexcept;
    // While the detector filters glide: steps them through count phases, each phase's
    // coefficients, cut blend and shaping going into the phases (LanePhases::filters).
    void loadPhaseFilters (LanePhases& phases, int first, int count) noexcept;
    // What runSteady adds to storeChannel: the detector filter's states.
    void storeDetector (const CompressorLanes& lanes, int lane, std::size_t ch) noexcept;

    double channelGain (int ch) const noexcept { return gainFromReductionDb (appliedGr[static_cast<std::size_t> (ch)]); }

private:
    void loadCurveAndState (CompressorLanes& lanes, int lane, std::size_t ch, double a, double t, double kneeDb, double linkNow) noexcept;
    // Brings the channel's curve to these settings; whether it changed.
    bool updateCurve (std::size_t ch, double a, double t, double kneeDb) noexcept;

    // The resolved curve of each channel, rebuilt only when its settings move.
    struct CurveCache
    {
        double amount = -1.0;
        double dcThreshold = 0.0;
        double kneeDb = 0.0;
        curve::StaticCurve resolved;
        double curvature = 0.0;
        double quietMagnitude = 0.0;

        bool holds (double a, double t, double k) const noexcept { return a == amount && t == dcThreshold && k == kneeDb; }
        static CurveCache resolve (double a, double t, double kneeDb) noexcept;
    };
    std::array<CurveCache, 2> curves {};
    // Renewed whenever a channel's lane settings (curve, time constant, rate) change.
    std::array<LaneSettingsStamp, 2> settingsStamp {};
};

// Feed-forward: the detector hears the input, or the external key.
struct ModernCore : CoreCommon
{
    // Without an external key the caller passes the input as the key.
    StereoFrame processKeyed (StereoFrame in, StereoFrame key) noexcept;

    // processKeyed in two steps around CompressorLanes::run, on lanes first and first + 1.
    void loadLanes (CompressorLanes& lanes, int first, StereoFrame in, StereoFrame key) noexcept;
    StereoFrame storeLanes (const CompressorLanes& lanes, int first) noexcept;

    // Around CompressorLanes::runSteady, whose caller fills the phases' inputs and keys.
    void loadSteadyLanes (CompressorLanes& lanes, int first, bool lanesCurrent) noexcept;
    StereoFrame storeSteadyLanes (const CompressorLanes& lanes, int first) noexcept;
};

// Feedback: the detector hears the previous output and inverts the static curve.
struct ClassicCore : CoreCommon
{
    LinearRamp calibration;
    StereoFrame previousOutput;
    // Each channel's last inversion: where the next one starts its search.
    std::array<curve::InversionMemory, 2> lastInversion {};

    StereoFrame run (StereoFrame in, const StereoFrame* key) noexcept;

    // run in two steps around CompressorLanes::run, on lanes first and first + 1.
    void loadLanes (CompressorLanes& lanes, int first, StereoFrame in, const StereoFrame* key) noexcept;
    StereoFrame storeLanes (const CompressorLanes& lanes, int first) noexcept;

    // Around CompressorLanes::runSteady; keyed when the phases' keys are an external key.
    void loadSteadyLanes (CompressorLanes& lanes, int first, bool keyed, bool lanesCurrent) noexcept;
    StereoFrame storeSteadyLanes (const CompressorLanes& lanes, int first) noexcept;
    // CoreCommon's, with the colouring's depth following Calibration a phase at a time.
    void loadPhaseCurves (LanePhases& phases, int first, int count) noexcept;
    bool phaseCurvesLike (const ClassicCore& twin) const noexcept;
    void followPhaseCurves (const ClassicCore& twin, LanePhases& phases, int twinFirst, int first, int count) noexcept;
    bool phaseSettingsGlide() const noexcept { return CoreCommon::phaseSettingsGlide() || calibration.isGliding(); }

    // Crossover wear of the push-pull stage: deeper with Calibration, growing with the reduction.
    static double wearDepth (double cal) noexcept { return 0.45 * cal * cal; }
};

class DynamicsCore;

// What a DynamicsCore can take from a twin that loaded the same phases just before it.
struct DynamicsPhaseTwin
{
    const DynamicsCore* core = nullptr;
    int first = 0;        // the twin's first lane
    bool curves = false;  // its curves, links and colouring stood as this core's
    bool filters = false; // its detector filters' settings stood as this core's
};

// Both cores with a crossfade between them on a mode change, plus the balance thump.
class DynamicsCore
{
public:
    void prepare (double sampleRate) noexcept;
    void setParams (const CoreParams& p) noexcept;
    void snapParams (const CoreParams& p) noexcept;

    // key is null without an external key.
    StereoFrame run (StereoFrame in, const StereoFrame* key) noexcept;
    StereoFrame withThump (StereoFrame frame) noexcept;

    // Outside a mode crossfade only one core runs, on two lanes that several cores can share:
    // load, CompressorLanes::run, store does what run does.
    bool canShareLanes() const noexcept { return ! modeFading; }
    void loadLanes (CompressorLanes& lanes, int first, StereoFrame in, const StereoFrame* key) noexcept;
    StereoFrame storeLanes (const CompressorLanes& lanes, int first) noexcept;

    // No mode fades: a run of phases can go through one CompressorLanes::runSteady, each phase
    // taking its own curve, link, colouring and detector filter while they glide. The caller
    // puts each phase's input and detector key (the input itself without an external key) into
    // the phases, and says whether settings or filters glide in them (any core's on the lanes
    // may: LanePhases::settingsGlide, filtersGlide); the store hands back each phase's output
    // with the thump, which follows each phase's gain as run would.
    bool isSteady() const noexcept { return ! modeFading; }
    // The running core's (CoreCommon, and ClassicCore's colouring).
    bool curveGlides() const noexcept { return runningHalf().curveGlides(); }
    bool phaseSettingsGlide() const noexcept { return modern ? modernHalf.phaseSettingsGlide() : classicHalf.phaseSettingsGlide(); }
    bool filtersGlide() const noexcept { return runningHalf().filtersGlide(); }
    // Two cores that follow the same settings, as the clean and the coloured compressor do,
    // usually glide alike: the second to load the same phases can then take what the first
    // worked out (twinOf, before the first loads).
    using PhaseTwin = DynamicsPhaseTwin;
    PhaseTwin twinOf (const DynamicsCore& twin, int twinFirst) const noexcept;
    void loadSteadyLanes (CompressorLanes& lanes, LanePhases& phases, int first, bool keyed, int count, bool lanesCurrent,
                          const PhaseTwin& twin = {}) noexcept;
    void storeSteadyLanes (const CompressorLanes& lanes, const LanePhases& phases, int first, StereoFrame* out, int count) noexcept;

    // Steady, with no signal in the running core and no thump to come: silence in gives exact
    // silence out. What still moves is the reduction releasing and the programme-dependence powers
    // falling.
    bool isSilent() const noexcept;
    // Takes those powers back from the lanes once they have been let fall there.
    void storeSilentLanes (const CompressorLanes& lanes, int first) noexcept;

    const ModernCore& modernCore() const noexcept { return modernHalf; }
    const ClassicCore& classicCore() const noexcept { return classicHalf; }
    const LinearRamp& balance (int ch) const noexcept { return balanceRamp[static_cast<std::size_t> (ch)]; }
    const LinearRamp& modeRamp() const noexcept { return mode; }
    // 0 = Classic, 1 = Modern.
    double modeMix() const noexcept { return mode.current(); }
    bool isModern() const noexcept { return modern; }
    bool isModeFading() const noexcept { return modeFading; }

private:
    const CoreCommon& runningHalf() const noexcept { return modern ? static_cast<const CoreCommon&> (modernHalf) : classicHalf; }
    CoreCommon& runningHalf() noexcept { return modern ? static_cast<CoreCommon&> (modernHalf) : classicHalf; }

    struct Thump
    {
        bool active = false;
        double lowPass = 0.0;
        double highPass = 0.0;
    };
    // One sample of a channel's thump from the reduction depth; returns what it adds, before
    // the balance scales it.
    double thumpStep (Thump& th, double depth) const noexcept
    {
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
        return hp;
    }

    ModernCore modernHalf;
    ClassicCore classicHalf;
    std::array<LinearRamp, 2> balanceRamp {};
    std::array<Thump, 2> thump {};
    double thumpLowPassCoef = 0.0;
    double thumpHighPassCoef = 0.0;
    int balanceLength = 0;
    LinearRamp mode;
    int modeLength = 0;
    bool modern = false;
    bool modeFading = false;
    StereoFrame lastOutput;
};

} // namespace orlo
