/*
 * Pure functions that turn stored values into steps, knob angles and printed scale marks for the
 * panel controls. stepStored dispatches on the parameter kind: choices move by whole indices,
 * toggles go to 0 or 1, and continuous values step by an amount chosen from their display format,
 * with Input Gain moving on a decibel grid and frequencies jumping over their Off zone.
 * pointerAngleDeg and storedFromAngleDeg map between stored values and angles over a 270 or 300
 * degree sweep, and the lever helpers pick among six positions 24 degrees apart from -60.
 * scaleMarks and dotAngles use the same angle mapping so the printed scales line up with the
 * pointer.
 */
#include "ui/ControlMath.h"

#include "model/ValueCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orlo::ui
{

namespace
{

// The stored value at or below which a frequency control is off.
constexpr double kFreqOffLimit = 0.02;

// Input Gain below its lowest anchor (-32 dB) has no useful decibel grid. The
// tolerance lets a value that sits on the anchor but for rounding step down
// linearly instead of snapping to the anchor it is already on.
constexpr double kInputGainAnchorPos = 0.1;
constexpr double kInputGainAnchorPosDown = 0.10000000000100001;

int sign (int steps) noexcept
{
    return steps > 0 ? 1 : (steps < 0 ? -1 : 0);
}

double clampUnit (double x) noexcept
{
    return std::clamp (x, 0.0, 1.0);
}

int lastChoice (const ParamDef& def) noexcept
{
    return std::max (def.choiceCount - 1, 0);
}

int nearestChoice (const ParamDef& def, double stored) noexcept
{
    const double r = std::round (stored);
    const int last = lastChoice (def);
    // Rounds then clamps into 0..last: with four choices, 2.4 gives 2, 7 gives 3, and -1 or NaN
    // gives 0.
    if (! (r > 0.0)) // NaN included
        return 0;
    if (r >= static_cast<double> (last))
        return last;
    return static_cast<int> (r);
}

// Any size outside the three named ones gets the normal step.
double pick (StepSize size, double fine, double normal, double coarse) noexcept
{
    switch (size)
    {
        case StepSize::fine:   return fine;
        case StepSize::coarse: return coarse;
        case StepSize::normal:
        default:               return normal;
    }
}

double stepInputGain (double h, int dir, StepSize size) noexcept
{
    // Below the anchor, or stepping down from it, the value moves linearly in stored units by
    // 0.001, 0.01 or 0.05.
    if (h < kInputGainAnchorPos || (dir < 0 && h <= kInputGainAnchorPosDown))
        return clampUnit (h + dir * pick (size, 0.001, 0.01, 0.05));

    const double m = pick (size, 0.1, 1.0, 4.0);
    const double d = map::inputGainNormToDb (h);
    // Goes to the next multiple of m dB strictly beyond d, with the 1e-9 nudge keeping a value
    // already on a line from counting as its own next line: with m = 4 and d = -6, up gives -4 and
    // down gives -8, and from d = -8 up gives -4.
    const double target = dir > 0 ? m * (std::floor (d / m + 1e-9) + 1.0)
                                  : m * (std::ceil (d / m - 1e-9) - 1.0);
    // A target of 12 dB or more goes straight to the top of the travel.
    if (target >= 12.0)
        return 1.0;
    const double n = map::inputGainDbToNorm (target);
    // If the decibel map gives NaN the value is only clamped, not moved.
    if (std::isnan (n))
        return clampUnit (h);
    // Off-grid values land on the next grid line in the direction of travel.
    return clampUnit (dir > 0 ? std::max (h, n) : std::min (h, n));
}

double stepFrequency (double h, int dir, StepSize size) noexcept
{
    const double step = pick (size, 0.001, 0.01, 0.1);
    // Stepping up from Off (at or below 0.02) starts one step above the limit, so 0 steps to 0.03
    // at normal size; stepping down into the zone gives exactly 0, so 0.025 less 0.01 gives 0.
    if (dir > 0 && h <= kFreqOffLimit)
        return clampUnit (kFreqOffLimit + step);
    const double r = clampUnit (h + dir * step);
    return r <= kFreqOffLimit ? 0.0 : r;
}

double continuousStep (ValueFormat format, StepSize size) noexcept
{
    // Formats not given their own sizes step by 0.001, 0.01 and 0.1.
    switch (format)
    {
        case ValueFormat::OutputGain:  return pick (size, 0.0025, 0.0125, 0.075);
        case ValueFormat::Knee:        return pick (size, 1.0 / 240, 1.0 / 48, 1.0 / 8);
        case ValueFormat::ToneShift:   return pick (size, 1.0 / 120, 1.0 / 24, 1.0 / 6);
        case ValueFormat::Headroom:    return pick (size, 1.0 / 240, 1.0 / 24, 1.0 / 6);
        case ValueFormat::Balance:
        case ValueFormat::DcThreshold: return pick (size, 0.005, 0.025, 0.125);
        case ValueFormat::InputGain:
        case ValueFormat::Amount:
        case ValueFormat::TimeConstant:
        case ValueFormat::WetDry:
        case ValueFormat::Unit:
        case ValueFormat::Frequency:
        case ValueFormat::Width:
        case ValueFormat::OnOff:
        case ValueFormat::Mode:
        default:                       return pick (size, 0.001, 0.01, 0.1);
    }
}

constexpr const char* kMinus = "\xE2\x88\x92";    // U+2212
constexpr const char* kMinusInf = "\xE2\x88\x92\xE2\x88\x9E"; // U+2212 U+221E

} // namespace

double stepStored (const ParamDef& def, double stored, int steps, StepSize size) noexcept
{
    // A non-finite stored value is stepped from the default instead.
    if (! std::isfinite (stored))
        stored = def.defaultValue;
    const int dir = sign (steps);

    switch (def.kind)
    {
        case Kind::Choice:
            // Choices move one index and clamp, so 2.6 of four choices rounds to 3 and a step up
            // stays at 3.
            return static_cast<double> (std::clamp (nearestChoice (def, stored) + dir, 0, lastChoice (def)));
        case Kind::Toggle:
            // Any positive step turns on and any negative step turns off; a zero step snaps to the
            // nearer state.
            if (dir != 0)
                return dir > 0 ? 1.0 : 0.0;
            return stored >= 0.5 ? 1.0 : 0.0;
        case Kind::Continuous:
        default:
            break;
    }

    const double h = clampUnit (stored);
    // A zero step only clamps into 0..1, which is the snap to the domain.
    if (dir == 0)
        return h;
    if (def.format == ValueFormat::InputGain)
        return stepInputGain (h, dir, size);
    if (def.format == ValueFormat::Frequency)
        return stepFrequency (h, dir, size);
    return clampUnit (h + dir * continuousStep (def.format, size));
}

double endpointStored (const ParamDef& def, bool high) noexcept
{
    if (def.kind == Kind::Choice)
        return high ? static_cast<double> (lastChoice (def)) : 0.0;
    return high ? 1.0 : 0.0;
}

double dragDeltaNorm (double pixels, bool fine) noexcept
{
    if (! std::isfinite (pixels))
        return 0.0;
    // 220 screen pixels cover the whole travel.
    return pixels / 220.0 * (fine ? 0.1 : 1.0);
}

double knobSweepDeg (const ParamDef& def) noexcept
{
    return def.format == ValueFormat::InputGain ? 300.0 : 270.0;
}

double pointerAngleDeg (const ParamDef& def, double stored) noexcept
{
    switch (def.kind)
    {
        case Kind::Choice:
            // Choices share the lever's positions, -60 + 24 i degrees, so index 5 points at 60
            // degrees.
            return -60.0 + 24.0 * nearestChoice (def, stored);
        case Kind::Toggle:
            return 0.0;
        case Kind::Continuous:
        default:
        {
            const double sweep = knobSweepDeg (def);
            // The sweep is centred on straight up: over 270 degrees a stored 0 points at -135, 0.5
            // at 0 and 1 at +135.
            return map::clamp01 (stored) * sweep - sweep / 2;
        }
    }
}

double storedFromAngleDeg (const ParamDef& def, double deg) noexcept
{
    // Choices, toggles and non-finite angles give the default rather than a value read from the
    // angle.
    if (def.kind != Kind::Continuous || ! std::isfinite (deg))
        return def.defaultValue;
    const double sweep = knobSweepDeg (def);
    // Angles beyond the sweep clamp to its ends: -200 degrees on a 270 degree sweep gives 0.
    return map::clamp01 ((deg + sweep / 2) / sweep);
}

int leverIndexForAngle (double deg) noexcept
{
    int best = 0;
    double bestDistance = std::abs (deg + 60.0);
    for (int i = 1; i < 6; ++i)
    {
        // Strict less-than keeps the earlier index on a tie: -48 degrees is 12 from both position
        // 0 and position 1 and gives 0.
        const double distance = std::abs (deg - (-60.0 + 24.0 * i));
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int leverIndexAt (DesignPoint point, DesignPoint centre) noexcept
{
    constexpr double degreesPerRadian = 57.29577951308232;
    // atan2 of the rightward offset and the upward offset measures from straight up, clockwise,
    // like pointerAngleDeg: a point straight right of the centre gives 90 degrees, and the nearest
    // position is index 5 at 60.
    return leverIndexForAngle (std::atan2 (point.x - centre.x, centre.y - point.y) * degreesPerRadian);
}

std::string signedInt (int n)
{
    if (n == 0)
        return "0";
    // Widen first: the magnitude of the most negative int does not fit an int.
    const long long v = n;
    return (v < 0 ? std::string (kMinus) : std::string ("+")) + std::to_string (v < 0 ? -v : v);
}

std::vector<ScaleMark> scaleMarks (const ControlSpec& spec)
{
    std::vector<ScaleMark> marks;
    const int index = toIndex (spec.param);
    if (index < 0 || index >= kNumParams)
        return marks;
    const ParamDef& d = def (spec.param);

    switch (spec.scale)
    {
        case ScaleStyle::inputGain:
            // The first mark sits at stored 0 and the ten others at each tenth, labelled with the
            // rounded dB value; flag is set for those above 0 dB.
            marks.push_back ({ kMinusInf, pointerAngleDeg (d, 0.0), false });
            for (int i = 1; i <= 10; ++i)
            {
                const double stored = i / 10.0;
                const double db = map::inputGainNormToDb (stored);
                marks.push_back ({ signedInt (static_cast<int> (std::lround (db))), pointerAngleDeg (d, stored), db > 0.0 });
            }
            break;
        case ScaleStyle::zeroToTen:
            for (int i = 0; i <= 10; ++i)
                marks.push_back ({ std::to_string (i), pointerAngleDeg (d, i / 10.0), false });
            break;
        case ScaleStyle::outputGain:
            marks.push_back ({ std::string (kMinus) + "20", pointerAngleDeg (d, 0.0), false });
            // Only the ends and the middle of the output gain travel are labelled.
            marks.push_back ({ "0 dB", pointerAngleDeg (d, 0.5), false });
            marks.push_back ({ "+20", pointerAngleDeg (d, 1.0), false });
            break;
        case ScaleStyle::leverSteps:
            for (int i = 0; i < 6; ++i)
                marks.push_back ({ std::to_string (i + 1), -60.0 + 24.0 * i, false });
            break;
        case ScaleStyle::none:
        case ScaleStyle::endLabels:
        default:
            break;
    }
    return marks;
}

std::vector<double> dotAngles (const ControlSpec& spec)
{
    std::vector<double> angles;
    const int index = toIndex (spec.param);
    // Only knobs get dots, one per tenth of the travel, eleven in all.
    if (spec.kind != ControlKind::knob || index < 0 || index >= kNumParams)
        return angles;
    const ParamDef& d = def (spec.param);
    for (int i = 0; i <= 10; ++i)
        angles.push_back (pointerAngleDeg (d, i / 10.0));
    return angles;
}

} // namespace orlo::ui
