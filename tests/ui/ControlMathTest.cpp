/*
 * Checks the control arithmetic behind the panel without any window. It covers how a key or wheel
 * step moves a stored value, how drag pixels become a change of stored value, how stored values
 * map to pointer angles and lever positions and back, and which printed marks and dots each
 * control gets. Each test runs a table of cases, and many expected values are given in displayed
 * units and converted with the ValueCurves maps, so the step rules are checked against what the
 * user reads. Non-finite, out-of-range and extreme integer inputs appear throughout.
 */
#include "ui/ControlMath.h"

#include "model/ValueCurves.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace orlo::ui
{
namespace
{

// Non-finite inputs, used to check that each function falls back to a default or zero instead of
// passing them on.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Looks up the registry by the enum's underlying value; scale marks and dots take a ControlSpec
// rather than a ParamDef.
const ControlSpec& spec (P p)
{
    return controls()[static_cast<std::size_t> (p)];
}

// Names a step size for failure messages.
const char* sizeName (StepSize s)
{
    return s == StepSize::fine ? "fine" : (s == StepSize::normal ? "normal" : "coarse");
}

// ---- Input Gain steps on a decibel grid ----------------------------------------------

TEST (ControlStep, InputGainDecibelGrid)
{
    // On the grid a normal step is 1 dB, a fine step 0.1 dB, and a coarse step goes to the next
    // multiple of 4 dB: -6 up is -4, -3 up is 0, -3 down is -4. A value off the grid moves only to
    // the next line in the step's direction, so -5.5 goes to -5 or -6.
    struct Case { double fromDb; int dir; StepSize size; double toDb; };
    const Case cases[] = {
        { -6, +1, StepSize::normal, -5 },
        { -6, -1, StepSize::normal, -7 },
        { -6, +1, StepSize::fine, -5.9 },
        { -6, -1, StepSize::fine, -6.1 },
        { -6, +1, StepSize::coarse, -4 },
        { -6, -1, StepSize::coarse, -8 },
        { 0, +1, StepSize::normal, 1 },
        { 0, -1, StepSize::normal, -1 },
        { -5.5, +1, StepSize::normal, -5 },   // off the grid: snaps to the next line up
        { -5.5, -1, StepSize::normal, -6 },   // ... or down
        { -5.95, +1, StepSize::fine, -5.9 },
        { -3, +1, StepSize::coarse, 0 },
        { -3, -1, StepSize::coarse, -4 },
        { -32, +1, StepSize::normal, -31 },   // up from the lowest anchor stays on the grid
        { -32, +1, StepSize::coarse, -28 },
        { -31, -1, StepSize::normal, -32 },
        { 12, -1, StepSize::coarse, 8 },
        { 11, -1, StepSize::fine, 10.9 },
        { -25.3, +1, StepSize::fine, -25.2 },  // on a grid line but for rounding: still a whole step
        { -28.1, -1, StepSize::fine, -28.2 },
    };
    for (const auto& c : cases)
    {
        // Converts to stored and back, so the tolerance covers the curve's rounding.
        const double from = map::inputGainDbToNorm (c.fromDb);
        const double to = stepStored (def (P::inGain_L), from, c.dir, c.size);
        EXPECT_NEAR (map::inputGainNormToDb (to), c.toDb, 1e-9)
            << c.fromDb << " dB, dir " << c.dir << ", " << sizeName (c.size);
    }
}

TEST (ControlStep, InputGainTopAndBelowTheAnchors)
{
    // The expectations put -32 dB at stored 0.1. From there down, steps are in stored units: fine
    // 0.001, normal 0.01 and coarse 0.05, never below 0. A step up that would pass +12 dB lands on
    // 1.0.
    const auto& g = def (P::inGain_R);
    struct Case { double from; int dir; StepSize size; double to; };
    const Case cases[] = {
        { map::inputGainDbToNorm (11.5), +1, StepSize::normal, 1.0 },  // +12 dB reached exactly
        { map::inputGainDbToNorm (11), +1, StepSize::coarse, 1.0 },
        { 1.0, +1, StepSize::fine, 1.0 },
        { 0.1, -1, StepSize::normal, 0.09 },                           // -32 dB down leaves the grid
        { 0.1, -1, StepSize::fine, 0.099 },
        { 0.1, -1, StepSize::coarse, 0.05 },
        { 0.1 + 1e-13, -1, StepSize::normal, 0.09 + 1e-13 },           // on the anchor but for rounding
        { 0.05, +1, StepSize::normal, 0.06 },                          // below -32 dB: stored units
        { 0.05, +1, StepSize::coarse, 0.1 },
        { 0.05, -1, StepSize::fine, 0.049 },
        { 0.095, +1, StepSize::coarse, 0.145 },
        { 0.005, -1, StepSize::normal, 0.0 },                          // never below silence
        { 0.0, -1, StepSize::coarse, 0.0 },
        { 0.0, +1, StepSize::fine, 0.001 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stepStored (g, c.from, c.dir, c.size), c.to, 1e-12)
            << c.from << ", dir " << c.dir << ", " << sizeName (c.size);

    // Exactly 1.0, not a rounding of it.
    EXPECT_EQ (stepStored (g, map::inputGainDbToNorm (11.5), +1, StepSize::normal), 1.0);
}

// ---- The frequency controls ------------------------------------------------------------

TEST (ControlStep, FrequencyControlsStepAroundOff)
{
    // For the side-chain low cut and mono bass, the expectations treat off as sitting at 0.02.
    // From 0 or 0.01, a step up adds to 0.02: normal 0.01 gives 0.03, fine 0.021 and coarse 0.12.
    // A step down that lands at or below 0.02 gives exactly 0, as from 0.03 or 0.025. Elsewhere
    // steps are 0.001, 0.01 and 0.1, clamped to 1.
    struct Case { double from; int dir; StepSize size; double to; };
    const Case cases[] = {
        { 0.0, +1, StepSize::normal, 0.03 },     // from off to the first audible step
        { 0.0, +1, StepSize::fine, 0.021 },
        { 0.0, +1, StepSize::coarse, 0.12 },
        { 0.02, +1, StepSize::normal, 0.03 },
        { 0.01, +1, StepSize::normal, 0.03 },
        { 0.03, -1, StepSize::normal, 0.0 },     // into the off zone: exactly off
        { 0.025, -1, StepSize::normal, 0.0 },
        { 0.0, -1, StepSize::normal, 0.0 },
        { 0.05, -1, StepSize::fine, 0.049 },
        { 0.5, +1, StepSize::normal, 0.51 },
        { 0.5, -1, StepSize::coarse, 0.4 },
        { 0.995, +1, StepSize::normal, 1.0 },
        { 1.0, +1, StepSize::coarse, 1.0 },
    };
    for (P p : { P::scLowCut, P::monoBass })
        for (const auto& c : cases)
        {
            const double to = stepStored (def (p), c.from, c.dir, c.size);
            EXPECT_NEAR (to, c.to, 1e-12) << def (p).id << " " << c.from << ", dir " << c.dir << ", " << sizeName (c.size);
            // A result meant to be off must be exactly zero, not just near it.
            if (c.to == 0.0)
            {
                EXPECT_EQ (to, 0.0);
            }
        }
}

// ---- Other continuous parameters: steps in displayed units -------------------------------

TEST (ControlStep, ContinuousStepsInDisplayedUnits)
{
    using Curve = std::function<double (double)>;
    // Each curve turns a stored value into what the control shows, so the deltas in the table are
    // in displayed units.
    const Curve outDb = map::outputGainNormToDb;
    const Curve kneeDb = map::kneeNormToDb;
    const Curve tiltDb = map::toneShiftNormToTiltDb;
    const Curve headroomDb = map::headroomNormToDb;
    // Percent for balance and threshold: 0 is -100, 0.5 is 0 and 1 is +100.
    const Curve percent = [] (double x) { return 100 * (2 * x - 1); };
    const Curve amount = map::amountNormToDisplayed;
    const Curve unit = [] (double x) { return x; };

    // fine, normal and coarse are the expected displayed changes for one step up; a step down must
    // give the negative. Headroom's are negative because clockwise shows less headroom.
    struct Case { P p; Curve shown; double from; double fine, normal, coarse; };
    const Case cases[] = {
        { P::outGain_L, outDb, 0.5, 0.1, 0.5, 3 },
        { P::outGain_R, outDb, 0.3, 0.1, 0.5, 3 },
        { P::knee, kneeDb, 0.5, 0.1, 0.5, 3 },
        { P::scToneShift, tiltDb, 0.5, 0.1, 0.5, 2 },
        { P::headroom, headroomDb, 0.25, -0.1, -1, -4 },  // clockwise is less headroom
        { P::balance_L, percent, 0.3, 1, 5, 25 },
        { P::dcThresh_R, percent, 0.3, 1, 5, 25 },
        { P::compAmount_L, amount, 0.3, 0.01, 0.1, 1 },
        { P::compWetDry, amount, 0.3, 0.01, 0.1, 1 },
        { P::satWetDry, amount, 0.3, 0.01, 0.1, 1 },
        { P::width, unit, 0.3, 0.001, 0.01, 0.1 },
        { P::calibration, unit, 0.3, 0.001, 0.01, 0.1 },
    };
    for (const auto& c : cases)
        for (StepSize size : { StepSize::fine, StepSize::normal, StepSize::coarse })
        {
            const double delta = size == StepSize::fine ? c.fine : (size == StepSize::normal ? c.normal : c.coarse);
            const double before = c.shown (c.from);
            SCOPED_TRACE (testing::Message() << def (c.p).id << " " << sizeName (size));
            // Both directions are taken from the same start, so the step must be symmetric around
            // it.
            EXPECT_NEAR (c.shown (stepStored (def (c.p), c.from, +1, size)) - before, delta, 1e-9);
            EXPECT_NEAR (c.shown (stepStored (def (c.p), c.from, -1, size)) - before, -delta, 1e-9);
        }
}

TEST (ControlStep, ContinuousEndsAndBadValues)
{
    // With 40 dB across the stored range, a normal 0.5 dB step is 0.0125 and a fine 0.1 dB step is
    // 0.0025. Only the sign of the step count matters, so +7 and INT_MIN act as one step. A value
    // outside 0..1 is clamped first: 1.7 down gives 1.0 - 0.0125. Non-finite values start from the
    // default, 0.5.
    const auto& out = def (P::outGain_L);
    struct Case { double from; int steps; StepSize size; double to; };
    const Case cases[] = {
        { 0.99, +1, StepSize::coarse, 1.0 },       // stops at the ends
        { 0.01, -1, StepSize::coarse, 0.0 },
        { 0.5, +7, StepSize::normal, 0.5125 },     // only the sign counts
        { 0.5, -40, StepSize::normal, 0.4875 },
        { 0.5, INT_MIN, StepSize::fine, 0.4975 },
        { 1.7, 0, StepSize::normal, 1.0 },         // no step: just back into the domain
        { -3, 0, StepSize::normal, 0.0 },
        { 1.7, -1, StepSize::normal, 0.9875 },
        { kNaN, +1, StepSize::normal, 0.5125 },    // not finite: from the default (0 dB)
        { kInf, +1, StepSize::normal, 0.5125 },
        { -kInf, -1, StepSize::normal, 0.4875 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stepStored (out, c.from, c.steps, c.size), c.to, 1e-12) << c.from << " steps " << c.steps;

    // Input Gain's default is 0 dB, so a bad value steps to +1 dB rather than from an end.
    EXPECT_NEAR (map::inputGainNormToDb (stepStored (def (P::inGain_L), kNaN, +1, StepSize::normal)), 1, 1e-9);
    EXPECT_NEAR (map::inputGainNormToDb (stepStored (def (P::inGain_L), kInf, -1, StepSize::normal)), -1, 1e-9);
}

TEST (ControlStep, ChoiceAndToggle)
{
    // Values round to the nearest position, halves away from zero, clamp to the range, then move
    // one position in the sign's direction and clamp again: 99 becomes 5 then 4, and -7 becomes 0
    // then 1. A non-finite value starts from the default: position 1 for the lever, Off for msMode
    // and On for linkControls. Zero steps give just the rounded value.
    const auto& tc = def (P::timeConst_L);
    struct Case { const ParamDef* d; double from; int steps; double to; };
    const Case cases[] = {
        { &tc, 1, +1, 2 },
        { &tc, 1, -1, 0 },
        { &tc, 5, +1, 5 },      // stays at the last position
        { &tc, 0, -1, 0 },
        { &tc, 2.4, +1, 3 },    // from the nearest position
        { &tc, 2.5, +1, 4 },    // halves round away from zero
        { &tc, 3.6, 0, 4 },
        { &tc, -7, +1, 1 },
        { &tc, 99, -1, 4 },
        { &tc, kNaN, +1, 2 },   // from the default position
        { &tc, kInf, -3, 0 },
        { &def (P::msMode), 0.3, +1, 1 },
        { &def (P::msMode), 0.7, -1, 0 },
        { &def (P::msMode), 0.7, 0, 1 },
        { &def (P::msMode), 0.49, 0, 0 },
        { &def (P::msMode), kNaN, 0, 0 },          // default Off
        { &def (P::linkControls), kNaN, 0, 1 },    // default On
        { &def (P::compMode), 1, +1, 1 },
    };
    for (const auto& c : cases)
        for (StepSize size : { StepSize::fine, StepSize::normal, StepSize::coarse })  // size is ignored
            EXPECT_EQ (stepStored (*c.d, c.from, c.steps, size), c.to) << c.d->id << " " << c.from << " steps " << c.steps;
}

TEST (ControlStep, Endpoints)
{
    // The top and bottom of each range: 5 and 0 for the lever, 1 and 0 for toggles and continuous
    // controls.
    EXPECT_EQ (endpointStored (def (P::timeConst_R), true), 5.0);
    EXPECT_EQ (endpointStored (def (P::timeConst_R), false), 0.0);
    EXPECT_EQ (endpointStored (def (P::scExternal), true), 1.0);
    EXPECT_EQ (endpointStored (def (P::scExternal), false), 0.0);
    EXPECT_EQ (endpointStored (def (P::inGain_L), true), 1.0);
    EXPECT_EQ (endpointStored (def (P::headroom), false), 0.0);
}

// ---- Drag ---------------------------------------------------------------------------------

TEST (ControlDrag, DeltaNorm)
{
    // 220 pixels cover the whole stored range, so 55 is 0.25, Shift divides by ten, and non-finite
    // pixel counts give no change.
    struct Case { double pixels; bool fine; double delta; };
    const Case cases[] = {
        { 220, false, 1.0 },  // a whole travel
        { 55, false, 0.25 },
        { 55, true, 0.025 },  // Shift: ten times finer
        { -110, false, -0.5 },
        { 0, false, 0.0 },
        { kNaN, false, 0.0 },
        { kInf, false, 0.0 },
        { -kInf, true, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (dragDeltaNorm (c.pixels, c.fine), c.delta) << c.pixels << " fine " << c.fine;

    // 55 pixels up on Output Gain at 0 dB: +10 dB, or +1 dB with Shift.
    EXPECT_NEAR (map::outputGainNormToDb (0.5 + dragDeltaNorm (55, false)), 10, 1e-9);
    EXPECT_NEAR (map::outputGainNormToDb (0.5 + dragDeltaNorm (55, true)), 1, 1e-9);
}

// ---- Pointer angles ------------------------------------------------------------------------

TEST (ControlPointer, Angles)
{
    // Input gain sweeps -150..150 degrees and other knobs -135..135, linear in stored value: 0.25
    // on output gain is -135 + 0.25 * 270 = -67.5. Lever positions sit 24 degrees apart from -60,
    // and a fractional value is rounded first, so 2.5 becomes 3 at 12 degrees. Out-of-range values
    // pin to an end, NaN gives the low end, and toggles give 0.
    struct Case { P p; double stored; double deg; };
    const Case cases[] = {
        { P::inGain_L, 0, -150 },     // input gain sweeps 300 degrees
        { P::inGain_L, 0.5, 0 },
        { P::inGain_R, 1, 150 },
        { P::outGain_L, 0, -135 },    // every other knob 270
        { P::outGain_L, 0.25, -67.5 },
        { P::balance_R, 1, 135 },
        { P::air, 7, 135 },           // out of range: the end
        { P::air, -1, -135 },
        { P::air, kNaN, -135 },
        { P::timeConst_L, 0, -60 },   // lever positions, 24 degrees apart
        { P::timeConst_L, 1, -36 },
        { P::timeConst_L, 2.5, 12 },
        { P::timeConst_L, 5, 60 },
        { P::timeConst_L, 9, 60 },
        { P::timeConst_L, kNaN, -60 },
        { P::compMode, 1, 0 },        // toggles do not turn
        { P::saturatorOn, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (pointerAngleDeg (def (c.p), c.stored), c.deg) << def (c.p).id << " " << c.stored;

    EXPECT_EQ (knobSweepDeg (def (P::inGain_R)), 300.0);
    EXPECT_EQ (knobSweepDeg (def (P::knee)), 270.0);
}

TEST (ControlPointer, AngleToStored)
{
    // Going to an angle and back must return each sample value on both sweep lengths.
    for (P p : { P::inGain_L, P::outGain_R, P::width })
        for (double x : { 0.0, 0.13, 0.5, 0.87, 1.0 })
            EXPECT_NEAR (storedFromAngleDeg (def (p), pointerAngleDeg (def (p), x)), x, 1e-12) << def (p).id << " " << x;

    // Angles past an end clamp to it. NaN gives knee's default, 0.5, +infinity on compAmount_L
    // gives 0.0, and controls that are not knobs give their default.
    EXPECT_EQ (storedFromAngleDeg (def (P::knee), 200), 1.0);
    EXPECT_EQ (storedFromAngleDeg (def (P::knee), -200), 0.0);
    EXPECT_EQ (storedFromAngleDeg (def (P::knee), kNaN), 0.5);         // the default
    EXPECT_EQ (storedFromAngleDeg (def (P::compAmount_L), kInf), 0.0);
    EXPECT_EQ (storedFromAngleDeg (def (P::timeConst_L), 12), 1.0);    // not a knob: the default
    EXPECT_EQ (storedFromAngleDeg (def (P::linkControls), -100), 1.0);
}

TEST (ControlPointer, LeverPositionNearestAngle)
{
    struct Case { double deg; int index; };
    // Positions sit at -60 + 24 * i degrees, so -48 is midway between 0 and 1. Ties go to the
    // lower index, which is why 0, midway between 2 and 3, gives 2 while 0.1 gives 3.
    const Case cases[] = {
        { -60, 0 }, { -48, 0 },   // a tie goes to the lower position
        { -47.9, 1 }, { -36, 1 }, { 0, 2 }, { 0.1, 3 }, { 12, 3 }, { 48, 4 }, { 60, 5 },
        { 170, 5 }, { -170, 0 },  // beyond the travel: the nearer end
        { kNaN, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (leverIndexForAngle (c.deg), c.index) << c.deg;

    // From the lever's centre: straight up is between positions 3 and 4, right is 6, up-left at 36 degrees is 2.
    const DesignPoint m { 604, 450 };
    const double rad = 36 * 3.14159265358979323846 / 180;
    // Straight up is 0 degrees, the tie between indices 2 and 3, so 2.
    EXPECT_EQ (leverIndexAt ({ 604, 400 }, m), 2);
    // Straight right is 90 degrees, beyond the travel, so the nearer end, 5.
    EXPECT_EQ (leverIndexAt ({ 700, 450 }, m), 5);
    EXPECT_EQ (leverIndexAt ({ 604 - 50 * std::sin (rad), 450 - 50 * std::cos (rad) }, m), 1);
    EXPECT_EQ (leverIndexAt ({ 604 + 50 * std::sin (rad), 450 - 50 * std::cos (rad) }, m), 4);
}

// ---- Printed scales --------------------------------------------------------------------------

TEST (ScaleMarks, InputGain)
{
    // Eleven marks 30 degrees apart across input gain's 300 degree sweep.
    const auto marks = scaleMarks (spec (P::inGain_L));
    const char* texts[] = { "\u2212\u221E", "\u221232", "\u221220", "\u221216", "\u221212", "\u22128", "\u22124",
                            "0", "+4", "+8", "+12" };
    ASSERT_EQ (marks.size(), 11u);
    for (std::size_t i = 0; i < marks.size(); ++i)
    {
        EXPECT_EQ (marks[i].text, texts[i]) << i;
        EXPECT_DOUBLE_EQ (marks[i].angleDeg, -150 + 30.0 * double (i)) << i;
        EXPECT_EQ (marks[i].flag, i >= 8) << i;  // above 0 dB
    }
}

TEST (ScaleMarks, OtherStyles)
{
    // Amount prints 0..10, one mark per 27 degrees of the 270 degree sweep, none flagged.
    const auto amount = scaleMarks (spec (P::compAmount_R));
    ASSERT_EQ (amount.size(), 11u);
    for (std::size_t i = 0; i < amount.size(); ++i)
    {
        EXPECT_EQ (amount[i].text, std::to_string (i));
        EXPECT_DOUBLE_EQ (amount[i].angleDeg, -135 + 27.0 * double (i));
        EXPECT_FALSE (amount[i].flag);
    }

    // Output gain prints only its two ends and its centre.
    const auto out = scaleMarks (spec (P::outGain_L));
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].text, "\u221220");
    EXPECT_EQ (out[1].text, "0 dB");
    EXPECT_EQ (out[2].text, "+20");
    EXPECT_DOUBLE_EQ (out[0].angleDeg, -135);
    EXPECT_DOUBLE_EQ (out[1].angleDeg, 0);
    EXPECT_DOUBLE_EQ (out[2].angleDeg, 135);

    // The lever prints its positions as 1..6, one per 24 degree step.
    const auto lever = scaleMarks (spec (P::timeConst_R));
    ASSERT_EQ (lever.size(), 6u);
    for (std::size_t i = 0; i < lever.size(); ++i)
    {
        EXPECT_EQ (lever[i].text, std::to_string (i + 1));
        EXPECT_DOUBLE_EQ (lever[i].angleDeg, -60 + 24.0 * double (i));
    }

    // These controls print no scale.
    for (P p : { P::knee, P::monoBass, P::compMode, P::headroom, P::spatializerOn })
        EXPECT_TRUE (scaleMarks (spec (p)).empty()) << def (p).id;
}

TEST (ScaleMarks, Dots)
{
    // Eleven dots span each sweep; knee's are 27 degrees apart.
    const auto gain = dotAngles (spec (P::inGain_R));
    ASSERT_EQ (gain.size(), 11u);
    EXPECT_DOUBLE_EQ (gain.front(), -150);
    EXPECT_DOUBLE_EQ (gain.back(), 150);
    const auto knee = dotAngles (spec (P::knee));
    ASSERT_EQ (knee.size(), 11u);
    for (std::size_t i = 0; i < knee.size(); ++i)
        EXPECT_DOUBLE_EQ (knee[i], -135 + 27.0 * double (i));

    // These controls get no dots.
    for (P p : { P::timeConst_L, P::balance_L, P::compMode, P::msMode })
        EXPECT_TRUE (dotAngles (spec (p)).empty()) << def (p).id;
}

TEST (ScaleMarks, ParameterOutOfRange)
{
    // A ControlSpec naming no parameter prints nothing instead of reading past the registry.
    for (int bad : { kNumParams, 1000, -1 })
    {
        // Copies a valid spec and changes only its parameter, so the test checks only the range
        // check on the parameter.
        ControlSpec s = spec (P::inGain_L);
        s.param = static_cast<P> (bad);
        EXPECT_TRUE (scaleMarks (s).empty()) << bad;
        EXPECT_TRUE (dotAngles (s).empty()) << bad;
    }
}

TEST (ScaleMarks, SignedInt)
{
    struct Case { int n; const char* text; };
    // Positive numbers carry a plus sign and zero none, and INT_MAX and INT_MIN are both printed
    // in full.
    for (const auto& c : { Case { 0, "0" }, Case { 7, "+7" }, Case { -20, "\u221220" }, Case { 12, "+12" },
                           Case { INT_MAX, "+2147483647" }, Case { INT_MIN, "\u22122147483648" } })
        EXPECT_EQ (signedInt (c.n), c.text) << c.n;
}

} // namespace
} // namespace orlo::ui
