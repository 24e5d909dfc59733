#pragma once

// The arithmetic behind the panel controls, kept apart from the components so
// that stepping, dragging and the printed scales can be checked without a window.

#include "model/Registry.h"
#include "ui/Layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlo::ui
{

enum class StepSize : std::int32_t
{
    fine = 0,
    normal = 1,
    coarse = 2
};

// One step from `stored` in the direction of the sign of `steps` (0 snaps to the
// domain). Continuous parameters step in their displayed units where that matters:
// Input Gain on a decibel grid, the frequency controls around their Off zone.
double stepStored (const ParamDef& def, double stored, int steps, StepSize size) noexcept;

// The stored value at the low or high end of the travel.
double endpointStored (const ParamDef& def, bool high) noexcept;

// Stored-value change for a vertical drag of `pixels` screen pixels (upwards positive).
double dragDeltaNorm (double pixels, bool fine) noexcept;

// Total knob travel in degrees.
double knobSweepDeg (const ParamDef& def) noexcept;

// Pointer angle in degrees, 0 straight up and clockwise positive.
double pointerAngleDeg (const ParamDef& def, double stored) noexcept;

// Inverse of pointerAngleDeg for continuous parameters; anything else gives the default.
double storedFromAngleDeg (const ParamDef& def, double deg) noexcept;

// The lever position 0..5 nearest to an angle; the lower position wins a tie.
int leverIndexForAngle (double deg) noexcept;

// The lever position pointed at from the lever's centre towards `point`.
int leverIndexAt (DesignPoint point, DesignPoint centre) noexcept;

struct ScaleMark
{
    std::string text;
    double angleDeg;
    bool flag; // above 0 dB on the input gain scale
};

// Numbers printed around a knob or lever.
std::vector<ScaleMark> scaleMarks (const ControlSpec& spec);

// Angles of the eleven dots around a knob; empty for every other kind.
std::vector<double> dotAngles (const ControlSpec& spec);

// "0", "+n", or a true minus sign (U+2212) followed by the digits.
std::string signedInt (int n);

} // namespace orlo::ui
