/*
 * Holds the panel's fixed geometry in design units: the region rectangles and their titles, one
 * ControlSpec per parameter, the boxes derived from a spec, the analogue meter's face layout, and
 * the choice of window scale. The control table, the meter layout and the right-hand headroom copy
 * are each built once, on first call, into function-local statics and handed out by reference.
 * Needle angles come from meterAngleDeg, which maps dB through meterT; buildMeterLayout uses that
 * same mapping for its marks and minor ticks, so the marks and the needle always agree. The scale
 * functions turn host or screen sizes into a scale, and windowSizeForScale turns a scale back into
 * whole pixels.
 */
#include "ui/Layout.h"

#include "model/StateDocument.h"
#include "ui/ControlMath.h"

#include <algorithm>
#include <cmath>

namespace orlo::meter
{

// Kept in ascending dB order. buildMeterLayout places one mark per entry and one minor tick
// between each adjacent pair, so these 11 entries give 11 marks and 10 ticks.
const std::array<double, 11> kFaceMarksDb { { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 } };

} // namespace orlo::meter

namespace orlo::ui
{

namespace
{

// Design-space height only. The width used with it does not depend on the drawer.
double panelHeight (bool drawerOpen) noexcept
{
    return drawerOpen ? kPanelWithDrawerHeight : kPanelHeight;
}

// midSideTitle is the title regionTitle returns when the channels run as Mid/Side.
struct RegionRow
{
    Rect rect;
    const char* title;
    const char* midSideTitle;
};

// Rows are indexed by the numeric value of Region, so their order must match the enumerators. The
// left and right halves sit 948 units apart (976 − 28), and the control table repeats that offset
// for every paired control.
constexpr std::array<RegionRow, 7> kRegions { {
    { { 28, 0, 1864, 85 }, "KORVANE", "KORVANE" },
    { { 28, 96, 916, 450 }, "LEFT", "MID" },
    { { 976, 96, 916, 450 }, "RIGHT", "SIDE" },
    { { 28, 570, 1864, 190 }, "COMMON CONTROLS", "COMMON CONTROLS" },
    { { 28, 786, 620, 466 }, "SIDECHAIN", "SIDECHAIN" },
    { { 672, 786, 576, 466 }, "SPATIALIZER", "SPATIALIZER" },
    { { 1272, 786, 620, 466 }, "SATURATOR", "SATURATOR" },
} };

// Out-of-range values give null, so regionRect and regionTitle can return an empty rectangle or an
// empty string instead of reading past the array.
const RegionRow* regionRow (Region region) noexcept
{
    const auto i = static_cast<std::int32_t> (region);
    if (i < 0 || i >= static_cast<std::int32_t> (kRegions.size()))
        return nullptr;
    return &kRegions[static_cast<std::size_t> (i)];
}

namespace help
{
// Each string is the last field of a control row. Both channels of a pair point at the same text.
constexpr const char* inGain = "Input Gain: level into the compressor. The scale is not linear: the first marks are far apart in dB.";
constexpr const char* compAmount = "Compression Amount: how deep into the signal the compressor works. 0 is no compression.";
constexpr const char* timeConst = "Time Constant: six release and attack behaviours. 5 and 6 are programme dependent.";
constexpr const char* outGain = "Output Gain: make-up gain after the compressor, plus or minus 20 dB.";
constexpr const char* knee = "Knee: how gradually compression begins, 0 to 24 dB.";
constexpr const char* calibration = "Calibration: how worn the compressor's crossover coloration is. Active in Classic mode only; Modern leaves it alone.";
constexpr const char* compMode = "Classic: feedback detection with a vintage character. Modern: feed-forward detection and cleaner timing.";
constexpr const char* linkControls = "Link Controls: while on, the Left/Mid and Right/Side controls move together as one pair. Turn it off to set the two channels apart; the separate Right/Side settings are kept and return.";
constexpr const char* msMode = "Mid/Side: the two channels process Mid and Side instead of Left and Right. With full S/C Stereo Link in this mode the detector applies one common gain.";
constexpr const char* compWetDry = "Compressor Wet/Dry: 0 is fully compressed, 10 is the dry signal. Parallel compression.";
constexpr const char* scStereoLink = "S/C Stereo Link: how much of the applied gain-reduction movement the two channels share.";
constexpr const char* scLowCut = "S/C Low Cut: removes bass from what the detector hears, 20 to 500 Hz. The audio is not filtered.";
constexpr const char* scToneShift = "S/C Tone Shift: tilts the detector's balance toward bass or treble. The audio is not filtered.";
constexpr const char* scExternal = "External Sidechain: detect from the host's sidechain input instead of the program.";
constexpr const char* satWetDry = "Saturator Wet/Dry: 0 is fully saturated, 10 is the clean signal. The saturation is blended, not summed.";
constexpr const char* transformer = "Transformer: iron-core saturation. The lamp shows how much it is working.";
constexpr const char* tone = "Tone: bias and brightness of the tube stage's colour.";
constexpr const char* tubeStages = "Tube Stages: how hard the tube stages are driven. The lamp shows how much they are working.";
constexpr const char* air = "Air: adds a gentle high shelf, more on the sides than the centre.";
constexpr const char* width = "Width: the level of the side signal. Noon leaves the stereo image as it is.";
constexpr const char* monoBass = "Mono Bass: removes side content below the chosen frequency, 20 to 500 Hz.";
constexpr const char* compressorOn = "Compressor Engage: switches the compressor section in or out. Settings are kept.";
constexpr const char* saturatorOn = "Saturator Engage: switches the Transformer and Tube stages in or out. Settings are kept.";
constexpr const char* spatializerOn = "Spatializer Engage: switches the Air, Width and Mono Bass stage in or out. Settings are kept.";
constexpr const char* headroom = "Headroom: how much room the circuits have above the signal, one setting for both channels. Turn clockwise for less headroom: more compression and more colour at the same level. 16 dB is nominal.";
constexpr const char* balance = "Balance: noon is nulled. Off centre lets the compressor's control signal through as a low thud when gain reduction changes; the two directions have opposite polarity.";
constexpr const char* dcThresh = "D.C. Threshold: ratio, knee and threshold together. Clockwise is gentler, softer and starts earlier; counter-clockwise limits harder and starts later. CAL is the standard curve.";
} // namespace help

// Each row is stored at the index of its own param by the set lambda, so the order of the calls
// below does not matter. A later row for the same param overwrites an earlier one, and a param
// with no row keeps a value-initialised spec. The fourth and fifth fields are the control's
// design-space centre, because controlBounds subtracts half the size from them.
std::array<ControlSpec, kNumParams> buildControls() noexcept
{
    using K = ControlKind;
    using R = Region;
    using S = ScaleStyle;
    // Marks an absent legend or secondary caption.
    constexpr const char* none = nullptr;

    std::array<ControlSpec, kNumParams> t {};
    const auto set = [&t] (const ControlSpec& row) { t[static_cast<std::size_t> (row.param)] = row; };

    // Each right-channel row copies its left twin with x moved by 948: 158 → 1106, 380 → 1328, 604
    // → 1552, and 820 → 1768.
    set ({ P::inGain_L,      K::knob,       R::left,        158,  430,  100, S::inputGain,  "INPUT GAIN",           none,        none,           none,       none,      help::inGain });
    set ({ P::inGain_R,      K::knob,       R::right,       1106, 430,  100, S::inputGain,  "INPUT GAIN",           none,        none,           none,       none,      help::inGain });
    set ({ P::compAmount_L,  K::knob,       R::left,        380,  430,  100, S::zeroToTen,  "COMPRESSION AMOUNT",   "THRESHOLD", none,           none,       none,      help::compAmount });
    set ({ P::compAmount_R,  K::knob,       R::right,       1328, 430,  100, S::zeroToTen,  "COMPRESSION AMOUNT",   "THRESHOLD", none,           none,       none,      help::compAmount });
    set ({ P::timeConst_L,   K::lever,      R::left,        604,  450,  64,  S::leverSteps, "TIME CONSTANT",        none,        "fast",         "P.D.",     "slow",    help::timeConst });
    set ({ P::timeConst_R,   K::lever,      R::right,       1552, 450,  64,  S::leverSteps, "TIME CONSTANT",        none,        "fast",         "P.D.",     "slow",    help::timeConst });
    set ({ P::outGain_L,     K::knob,       R::left,        820,  430,  100, S::outputGain, "OUTPUT GAIN",          none,        none,           none,       none,      help::outGain });
    set ({ P::outGain_R,     K::knob,       R::right,       1768, 430,  100, S::outputGain, "OUTPUT GAIN",          none,        none,           none,       none,      help::outGain });
    set ({ P::knee,          K::knob,       R::common,      1069, 660,  90,  S::endLabels,  "KNEE",                 none,        "hard",         "soft",     "nominal", help::knee });
    set ({ P::calibration,   K::knob,       R::common,      1365, 660,  90,  S::endLabels,  "CALIBRATION",          none,        "clean",        "worn",     "nominal", help::calibration });
    // The switch's two legends are its captions.
    set ({ P::compMode,      K::modeSwitch, R::common,      237,  670,  72,  S::none,       "",                     none,        "CLASSIC",      "MODERN",   none,      help::compMode });
    // The embedded newline splits the caption over two lines.
    set ({ P::linkControls,  K::button,     R::common,      565,  664,  52,  S::none,       "LINK\nCONTROLS",       none,        none,           none,       none,      help::linkControls });
    set ({ P::msMode,        K::button,     R::common,      801,  664,  52,  S::none,       "MID/SIDE",             none,        none,           none,       none,      help::msMode });
    set ({ P::compWetDry,    K::knob,       R::sidechain,   170,  936,  90,  S::zeroToTen,  "COMPRESSOR\nWET/DRY",  none,        "WET",          "DRY",      none,      help::compWetDry });
    set ({ P::scStereoLink,  K::knob,       R::sidechain,   400,  936,  90,  S::endLabels,  "S/C STEREO LINK",      none,        "dual\nmono",   "linked",   none,      help::scStereoLink });
    set ({ P::scLowCut,      K::knob,       R::sidechain,   170,  1120, 90,  S::endLabels,  "S/C LOW CUT",          none,        "off",          "500 Hz",   none,      help::scLowCut });
    set ({ P::scToneShift,   K::knob,       R::sidechain,   400,  1120, 90,  S::endLabels,  "S/C TONE SHIFT",       none,        "bass",         "treble",   none,      help::scToneShift });
    set ({ P::scExternal,    K::button,     R::sidechain,   578,  1022, 52,  S::none,       "EXTERNAL\nSIDECHAIN",  none,        none,           none,       none,      help::scExternal });
    set ({ P::satWetDry,     K::knob,       R::saturator,   1356, 936,  90,  S::zeroToTen,  "SATURATOR\nWET/DRY",   none,        "WET",          "DRY",      none,      help::satWetDry });
    set ({ P::transformer,   K::knob,       R::saturator,   1596, 930,  90,  S::endLabels,  "TRANSFORMER",          none,        "clean",        "overload", "nominal", help::transformer });
    set ({ P::tone,          K::knob,       R::saturator,   1356, 1116, 90,  S::endLabels,  "TONE",                 none,        "clean",        "worn",     "nominal", help::tone });
    set ({ P::tubeStages,    K::knob,       R::saturator,   1594, 1116, 90,  S::endLabels,  "TUBE STAGES",          none,        "clean",        "overload", "nominal", help::tubeStages });
    set ({ P::air,           K::knob,       R::spatializer, 750,  946,  90,  S::endLabels,  "AIR",                  none,        "off",          "full",     none,      help::air });
    set ({ P::width,         K::knob,       R::spatializer, 960,  946,  90,  S::endLabels,  "WIDTH",                none,        "mono",         "sides",    "stereo",  help::width });
    set ({ P::monoBass,      K::knob,       R::spatializer, 1170, 946,  90,  S::endLabels,  "MONO BASS",            none,        "off",          "500 Hz",   none,      help::monoBass });
    // The size here (78) and the special case in componentBox apply only to this button.
    set ({ P::compressorOn,  K::button,     R::common,      1600, 666,  78,  S::none,       "COMPRESSOR\nENGAGE",   none,        none,           none,       none,      help::compressorOn });
    set ({ P::saturatorOn,   K::button,     R::saturator,   1818, 1015, 52,  S::none,       "SATURATOR\nENGAGE",    none,        none,           none,       none,      help::saturatorOn });
    set ({ P::spatializerOn, K::button,     R::spatializer, 960,  1120, 78,  S::none,       "SPATIALIZER\nENGAGE",  none,        none,           none,       none,      help::spatializerOn });
    // Headroom is one parameter with a row on the left only. headroomTwin supplies the matching
    // screw on the right, at 117 + 948 = 1065.
    set ({ P::headroom,      K::screw,      R::left,        117,  168,  44,  S::none,       "HR",                   none,        none,           none,       none,      help::headroom });
    set ({ P::balance_L,     K::screw,      R::left,        117,  264,  44,  S::none,       "BAL",                  none,        none,           none,       none,      help::balance });
    set ({ P::balance_R,     K::screw,      R::right,       1065, 264,  44,  S::none,       "BAL",                  none,        none,           none,       none,      help::balance });
    set ({ P::dcThresh_L,    K::screw,      R::left,        855,  214,  56,  S::none,       "D.C. THRES",           none,        none,           none,       "CAL",     help::dcThresh });
    set ({ P::dcThresh_R,    K::screw,      R::right,       1803, 214,  56,  S::none,       "D.C. THRES",           none,        none,           none,       "CAL",     help::dcThresh });
    return t;
}

// Truncation toward zero that a corrupt ControlSpec cannot turn into undefined behaviour.
int truncateToInt (double v) noexcept
{
    // A NaN or infinite value gives 0. The clamp to ±1e9 keeps the value inside int range before
    // the cast, which truncates toward zero, so −3.7 becomes −3.
    if (! std::isfinite (v))
        return 0;
    constexpr double lo = -1.0e9;
    constexpr double hi = 1.0e9;
    return static_cast<int> (std::clamp (v, lo, hi));
}

// Linear amplitude measure of the meter scale: 0 at -20 dB, 1 at +3 dB.
double meterT (double db) noexcept
{
    // NaN reads as 0 dB. At −20 dB the amplitude is 0.1, which gives 0. At +3 dB the amplitude is
    // 1.4125375…, and subtracting 0.1 gives exactly the 1.3125375… divisor, which gives 1. At 0 dB
    // the result is (1 − 0.1) / 1.3125 ≈ 0.686. Values above +3 are capped by the min, and values
    // below −20 come out negative and are clamped to 0.
    if (std::isnan (db))
        db = 0.0;
    const double t = (std::pow (10.0, std::min (db, 3.0) / 20.0) - 0.1) / 1.3125375446227543;
    return std::clamp (t, 0.0, 1.0);
}

// The needle sweeps 48 degrees. At 0 dB it sits at −24 + 48 × 0.686 ≈ 8.9 degrees.
constexpr double kMeterMinAngle = -24.0;
constexpr double kMeterMaxAngle = 24.0;

// The face, window, pivot, arc, readout and needle values are fixed design constants. Only the
// marks and the minor ticks are computed.
MeterLayout buildMeterLayout()
{
    MeterLayout m {};
    m.face = { 0, 0, 560, 182 };
    m.window = { 29.62232, 32.255496, 499.84368, 123.52576599999998 };
    m.windowInset = 2;
    m.windowCorner = 24;
    m.pivot = { 279.54416, 569.8204321907609 };
    m.arcRadius = 491.56493619076093;
    m.minAngle = kMeterMinAngle;
    m.maxAngle = kMeterMaxAngle;

    const auto& levels = meter::kFaceMarksDb;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const double d = levels[i];
        // Each mark holds its dB, its angle, a label made by signedInt from the rounded dB, and a
        // flag that is true only for marks above 0 dB.
        m.marks[i] = { d, meterAngleDeg (d), signedInt (static_cast<int> (std::lround (d))), d > 0.0 };
    }
    // A minor tick sits halfway between its neighbours in meterT, not in dB. Between −20 (t = 0)
    // and −10 (t ≈ 0.1647), the tick lands at t ≈ 0.0824, which is about −20.05 degrees.
    for (std::size_t j = 1; j < levels.size(); ++j)
        m.minorTicks[j - 1] = kMeterMinAngle
                              + (kMeterMaxAngle - kMeterMinAngle) * (meterT (levels[j - 1]) + meterT (levels[j])) / 2.0;

    m.readoutCentre = { 279.54416, 140.781262 };
    m.needleScale = 0.7736903804727104;
    return m;
}

} // namespace

// The scale is sanitised before use. Each dimension is then rounded to the nearest pixel, so a
// stored scale always turns back into the same whole-pixel size.
WindowSize windowSizeForScale (double scale, bool drawerOpen) noexcept
{
    const double s = sanitiseUiScale (scale);
    return { static_cast<int> (std::lround (kPanelWidth * s)),
             static_cast<int> (std::lround (panelHeight (drawerOpen) * s)) };
}

// A zero, negative or NaN size falls back to 0.5. Taking the smaller ratio keeps both dimensions
// inside the available area, and an infinite width simply lets the height decide.
double fitScale (double availableWidth, double availableHeight, bool drawerOpen) noexcept
{
    if (! (availableWidth > 0.0 && availableHeight > 0.0))
        return 0.5;
    const double byWidth = availableWidth / kPanelWidth;
    const double byHeight = availableHeight / panelHeight (drawerOpen);
    return sanitiseUiScale (std::isnan (byWidth) ? byHeight : std::min (byWidth, byHeight));
}

// Subtracts the host frame from the user's area, then walks the presets from last to first. It
// returns the first preset between 0.5 and 1.0 whose rounded window fits both dimensions.
double firstWindowScale (double userWidth, double userHeight, bool drawerOpen) noexcept
{
    if (! (userWidth > 0.0 && userHeight > 0.0))
        return 0.5;

    const double roomWidth = userWidth - kHostFrameWidth;
    const double roomHeight = userHeight - kHostFrameHeight;
    for (auto step = kScalePresets.rbegin(); step != kScalePresets.rend(); ++step)
    {
        if (*step < 0.5 || *step > 1.0)
            continue;
        const auto size = windowSizeForScale (*step, drawerOpen);
        if (size.width <= roomWidth && size.height <= roomHeight)
            return *step;
    }

    // Whole pixels, so that the rounded window never overhangs the room by a fraction.
    const double byWidth = std::floor (roomWidth) / kPanelWidth;
    const double byHeight = std::floor (roomHeight) / panelHeight (drawerOpen);
    // When even the 0.1 window does not fit, or the room is negative because the area is smaller
    // than the frame, the result stays at 0.1. This fallback is clamped here and is not passed
    // through sanitiseUiScale.
    return std::clamp (std::min (byWidth, byHeight), 0.1, 0.5);
}

// A dimension below one pixel gives 0.5. Any other size gets the same fit as fitScale.
double scaleForWindow (int width, int height, bool drawerOpen) noexcept
{
    if (width < 1 || height < 1)
        return 0.5;
    return fitScale (static_cast<double> (width), static_cast<double> (height), drawerOpen);
}

Rect regionRect (Region region) noexcept
{
    const auto* row = regionRow (region);
    return row != nullptr ? row->rect : Rect { 0, 0, 0, 0 };
}

const char* regionTitle (Region region, bool midSide) noexcept
{
    const auto* row = regionRow (region);
    if (row == nullptr)
        return "";
    return midSide ? row->midSideTitle : row->title;
}

// The table is built once and initialised safely under the C++ rules for function-local statics.
// Every call returns a reference to that same table.
const std::array<ControlSpec, kNumParams>& controls() noexcept
{
    static const std::array<ControlSpec, kNumParams> table = buildControls();
    return table;
}

// Uses the headroom parameter but draws in the right region. Its help text is read from the main
// table, so both screws always show the same text, and building it calls controls() first.
const ControlSpec& headroomTwin() noexcept
{
    static const ControlSpec twin { P::headroom, ControlKind::screw, Region::right, 1065, 168, 44, ScaleStyle::none,
                                    "HR", nullptr, nullptr, nullptr, nullptr,
                                    controls()[static_cast<std::size_t> (P::headroom)].help };
    return twin;
}

// The rectangle is centred on the spec's point. For compMode, with s = 72, it is {201, 625, 72,
// 90}. A lever's square has side 2.72 s and is raised by 0.255 s. For timeConst_L, with s = 64,
// the side is 174.08, the centre y is 433.68, and the rectangle is {516.96, 346.64, 174.08,
// 174.08}.
Rect controlBounds (const ControlSpec& spec) noexcept
{
    const double s = spec.size;
    switch (spec.kind)
    {
        case ControlKind::modeSwitch:
            return { spec.x - s / 2, spec.y - 1.25 * s / 2, s, 1.25 * s };
        case ControlKind::lever:
        {
            const double side = s * 1.7 * 1.6;
            const double cy = spec.y - 0.15 * 1.7 * s;
            return { spec.x - side / 2, cy - side / 2, side, side };
        }
        case ControlKind::knob:
        case ControlKind::button:
        case ControlKind::screw:
        default:
            return { spec.x - s / 2, spec.y - s / 2, s, s };
    }
}

Rect hitRect (const Rect& r, double scale, double minPixels) noexcept
{
    // A bad minimum must not blow the target up or turn it into NaN.
    const double minimum = std::isfinite (minPixels) && minPixels > 0.0 ? minPixels / sanitiseUiScale (scale) : 0.0;
    const auto grow = [minimum] (double origin, double size, double& outOrigin, double& outSize)
    {
        const double known = std::isnan (size) ? 0.0 : size;
        const double centre = origin + known / 2;
        outSize = std::isnan (size) ? minimum : std::max (size, minimum);
        outOrigin = centre - outSize / 2;
    };
    Rect out {};
    grow (r.x, r.w, out.x, out.w);
    grow (r.y, r.h, out.y, out.h);
    return out;
}

// This box is larger than the drawn bounds and holds the control with its captions and legends. A
// 100-unit knob gets a 232 × 240 box that starts 116 left of its centre and 94 above it. Fractions
// are truncated toward zero, so an origin of −0.5 becomes 0.
IntRect componentBox (const ControlSpec& spec) noexcept
{
    const double s = spec.size;
    const double x = spec.x;
    const double y = spec.y;
    Rect b {};
    switch (spec.kind)
    {
        case ControlKind::knob:       b = { x - s / 2 - 66, y - s / 2 - 44, s + 132, s + 140 }; break;
        // A screw's box is a fixed 124 units wide, whatever its size.
        case ControlKind::screw:      b = { x - 62, y - s / 2 - 28, 124, s + 80 }; break;
        case ControlKind::lever:      b = { x - 140, y - 140, 280, 232 }; break;
        case ControlKind::modeSwitch: b = { x - 150, y - 62, 300, 124 }; break;
        case ControlKind::button:
            // Only Compressor Engage carries its caption to the right of the cap.
            if (spec.param == P::compressorOn)
                b = { x - s / 2 - 24, y - s / 2 - 24, s + 188, s + 48 };
            else
                b = { x - 80, y - s / 2 - 24, 160, s + 94 };
            break;
        default:
            b = controlBounds (spec);
            break;
    }
    return { truncateToInt (b.x), truncateToInt (b.y), truncateToInt (b.w), truncateToInt (b.h) };
}

// The lamp sits 76 units right of the knob's centre and 56 above it. lampBox is a 48-unit square
// centred there.
DesignPoint lampCentre (const ControlSpec& knob) noexcept
{
    return { knob.x + 76, knob.y - 56 };
}

Rect lampBox (const ControlSpec& knob) noexcept
{
    const auto c = lampCentre (knob);
    return { c.x - 24, c.y - 24, 48, 48 };
}

// The layout is built once on first call, and every later call returns the same object.
const MeterLayout& meterLayout() noexcept
{
    static const MeterLayout layout = buildMeterLayout();
    return layout;
}

// The rectangle has the same 560 × 182 size as the meter face, is centred horizontally in the
// region, and sits 40 below the region's top. For the left region that gives x = 28 + (916 − 560)
// / 2 = 206 and y = 136. An unknown region yields {−280, 40, 560, 182}.
Rect meterRect (Region region) noexcept
{
    const Rect r = regionRect (region);
    return { r.x + (r.w - 560) / 2, r.y + 40, 560, 182 };
}

// Linear in meterT, not in dB. This is the same mapping buildMeterLayout uses, so the needle lines
// up with the printed marks.
double meterAngleDeg (double db) noexcept
{
    return kMeterMinAngle + (kMeterMaxAngle - kMeterMinAngle) * meterT (db);
}

} // namespace orlo::ui
