#pragma once

// The front panel described in design units, with no component or graphics
// object in sight: the canvas and its scaling to a window, the regions, one
// ControlSpec per control, the boxes the controls occupy and the meter face. The
// editor builds itself from these tables; nothing here holds mutable state.

#include "model/Registry.h"

#include <array>
#include <cstdint>
#include <string>

namespace orlo::meter
{

// Levels printed on the gain-reduction meter face, ascending.
extern const std::array<double, 11> kFaceMarksDb;

} // namespace orlo::meter

namespace orlo::ui
{

// The canvas: one design unit is one screen point at a window scale of 1.
constexpr double kPanelWidth = 1920.0;
constexpr double kPanelHeight = 1280.0;
constexpr double kDrawerHeight = 500.0;
constexpr double kPanelWithDrawerHeight = kPanelHeight + kDrawerHeight;

struct Rect
{
    double x, y, w, h;
};

// Integer boxes for components, each coordinate truncated toward zero.
struct IntRect
{
    int x, y, w, h;
};

struct DesignPoint
{
    double x, y;
};

struct WindowSize
{
    int width, height;
};

enum class Region : std::int32_t
{
    title = 0,
    left = 1,
    right = 2,
    common = 3,
    sidechain = 4,
    spatializer = 5,
    saturator = 6
};

enum class ControlKind : std::int32_t
{
    knob = 0,
    lever = 1,
    modeSwitch = 2,
    button = 3,
    screw = 4
};

enum class ScaleStyle : std::int32_t
{
    none = 0,
    inputGain = 1,
    zeroToTen = 2,
    outputGain = 3,
    endLabels = 4,
    leverSteps = 5
};

// Texts are string literals; a null pointer means the control has no such text.
struct ControlSpec
{
    P param;
    ControlKind kind;
    Region region;
    double x, y;
    double size;
    ScaleStyle scale;
    const char* label;
    const char* subLabel;
    const char* lowLabel;
    const char* highLabel;
    const char* centreLabel;
    const char* help;
};

struct MeterMark
{
    double db;
    double angleDeg;
    std::string label;
    bool red;
};

// In the meter's own coordinates: origin at the top-left corner of the face.
struct MeterLayout
{
    Rect face;
    Rect window;
    double windowInset;
    double windowCorner;
    DesignPoint pivot;
    double arcRadius;
    double minAngle, maxAngle;
    std::array<MeterMark, 11> marks;
    std::array<double, 10> minorTicks;
    DesignPoint readoutCentre;
    double needleScale;
};

// Window size for a scale (cleaned to 0.1..3, 0.5 when not finite).
WindowSize windowSizeForScale (double scale, bool drawerOpen) noexcept;

// The steps of the window size menu.
inline constexpr std::array<double, 6> kScalePresets { 0.25, 0.5, 0.75, 1.0, 1.25, 1.5 };

// What a host's window frame adds around the editor, in logical pixels.
constexpr double kHostFrameWidth = 40.0;
constexpr double kHostFrameHeight = 80.0;

// The window scale of an editor whose size nobody chose, for a display's user area in
// logical pixels: the largest menu step from 50 % to 100 % at which the window and its
// host's frame fit; when 50 % does not fit, the largest scale that does, down to 10 %.
// 0.5 when the area is not positive (no display known).
double firstWindowScale (double userWidth, double userHeight, bool drawerOpen) noexcept;

// The largest scale at which the panel fits the given space; 0.5 when the space is not positive.
double fitScale (double availableWidth, double availableHeight, bool drawerOpen) noexcept;

// The scale a window of this size shows the panel at.
double scaleForWindow (int width, int height, bool drawerOpen) noexcept;

Rect regionRect (Region region) noexcept;
const char* regionTitle (Region region, bool midSide) noexcept;

// One ControlSpec per parameter, entry p describing parameter p.
const std::array<ControlSpec, kNumParams>& controls() noexcept;

// The second Headroom screw, on the right channel's panel; it edits the same parameter.
const ControlSpec& headroomTwin() noexcept;

// The artwork's rectangle.
Rect controlBounds (const ControlSpec& spec) noexcept;

// r grown about its centre so that it is at least minPixels screen pixels wide and high.
Rect hitRect (const Rect& r, double scale, double minPixels) noexcept;

// The component's box, larger than the artwork so that captions and readouts fall inside.
IntRect componentBox (const ControlSpec& spec) noexcept;

// Saturator lamps sit up and to the right of the knob they report on.
DesignPoint lampCentre (const ControlSpec& knob) noexcept;
Rect lampBox (const ControlSpec& knob) noexcept;

const MeterLayout& meterLayout() noexcept;
Rect meterRect (Region region) noexcept;

// Needle angle in degrees for a level in dB: linear in amplitude from -20 dB (-24 deg)
// to +3 dB (+24 deg), stopping at both ends. A not-a-number level reads as 0 dB.
double meterAngleDeg (double db) noexcept;

} // namespace orlo::ui
