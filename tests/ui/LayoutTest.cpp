/*
 * Checks the geometry behind the editor against literal numbers. It covers the window size for a
 * zoom scale and back again, and the first scale chosen for a display. It also covers the fixed
 * region and control rectangles on a 1920 × 1280 design panel, the padded component boxes and
 * enlarged hit areas, and the needle meter's angle law and face layout. Moving a control or
 * changing a padding means updating the tables here. Every function is also given NaN, infinities,
 * zero, negative values and out-of-range enum values, which fixes the fallback each one takes.
 */
#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace orlo::ui
{
namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Valid because the table holds exactly one entry per parameter in parameter order, as
// EntryPDescribesParameterP checks.
const ControlSpec& spec (P p)
{
    return controls()[static_cast<std::size_t> (p)];
}

// Edges may touch: all four comparisons are inclusive.
bool contains (const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w
           && inner.y + inner.h <= outer.y + outer.h;
}

// ---- Window scale -----------------------------------------------------------------

TEST (WindowScale, SizeForScale)
{
    struct Case { double scale; bool drawer; int w, h; };
    // The panel is 1920 × 1280 design units, and the drawer adds 500 units of height (1780). The
    // scale is clamped to 0.1…3 before multiplying, so 5.0 gives 3 × 1920 = 5760, and 0 or −2 give
    // 0.1 × 1920 = 192. A scale that is not finite, −∞ included, becomes 0.5 before any clamping.
    // That is why −∞ yields 960 × 890 and not the 10 % size.
    const Case cases[] = {
        { 0.5, false, 960, 640 },
        { 0.5, true, 960, 890 },
        { 1.0, false, 1920, 1280 },
        { 1.0, true, 1920, 1780 },
        { 5.0, false, 5760, 3840 },  // limited to 3
        { 1e300, true, 5760, 5340 },
        { 0.01, false, 192, 128 },   // limited to 0.1
        { 0.0, false, 192, 128 },
        { -2.0, true, 192, 178 },
        { kNaN, false, 960, 640 },   // not finite: the 50 % size
        { kInf, false, 960, 640 },
        { -kInf, true, 960, 890 },
    };
    for (const auto& c : cases)
    {
        const auto size = windowSizeForScale (c.scale, c.drawer);
        EXPECT_EQ (size.width, c.w) << c.scale << " drawer " << c.drawer;
        EXPECT_EQ (size.height, c.h) << c.scale << " drawer " << c.drawer;
    }
}

TEST (WindowScale, SizeRoundsToNearest)
{
    for (double s : { 0.3333, 0.6667, 0.1234, 2.71828 })
        for (bool drawer : { false, true })
        {
            const auto size = windowSizeForScale (s, drawer);
            // Rounding is half up through floor(v + 0.5); for example 1920 × 0.3333 = 639.936
            // becomes 640.
            EXPECT_EQ (size.width, static_cast<int> (std::floor (1920 * s + 0.5))) << s;
            EXPECT_EQ (size.height, static_cast<int> (std::floor ((drawer ? 1780 : 1280) * s + 0.5))) << s;
        }
}

TEST (WindowScale, FitScale)
{
    struct Case { double w, h; bool drawer; double expected; };
    // The scale is the smaller of width / 1920 and height / 1280 (height / 1780 with the drawer),
    // clamped to 0.1…3. A zero, negative or NaN side gives 0.5. With an infinite width, 640 / 1280
    // = 0.5 decides. With both sides infinite the result is not finite and falls back to 0.5.
    const Case cases[] = {
        { 1920, 1280, false, 1.0 },
        { 3840, 1280, false, 1.0 },       // the height limits
        { 1920, 2560, false, 1.0 },       // the width limits
        { 1920, 1780, true, 1.0 },
        { 1920, 1280, true, 1280.0 / 1780 },
        { 1000, 900, false, 1000.0 / 1920 },
        { 0, 900, true, 0.5 },
        { 900, 0, false, 0.5 },
        { -100, 900, false, 0.5 },
        { kNaN, 900, false, 0.5 },
        { 900, kNaN, false, 0.5 },
        { 1e6, 1e6, false, 3.0 },         // limited to 3
        { 10, 10, false, 0.1 },           // limited to 0.1
        { kInf, 640, false, 0.5 },        // the height ratio decides
        { kInf, kInf, false, 0.5 },       // not finite: 0.5
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (fitScale (c.w, c.h, c.drawer), c.expected) << c.w << " x " << c.h << " drawer " << c.drawer;
}

// The window plus 40 × 80 for the host's frame must fit the display's user area.
TEST (WindowScale, FirstScaleIsTheLargestMenuStepThatFits)
{
    struct Case { double w, h; bool drawer; double expected; };
    // The frame is taken off first: 1920 × 1040 leaves 1880 × 960. At 75 % the window is 1440 ×
    // 960 and fits, while 100 % at 1920 × 1280 does not. When 50 % does not fit, the free area
    // decides instead. For 800 × 600 it is 760 × 520, and 760 / 1920 ≈ 0.396 is below 520 / 1280 ≈
    // 0.406, so the width wins. A zero or NaN display gives 0.5.
    const Case cases[] = {
        { 1920, 1040, false, 0.75 },  // 1440 × 960 + frame = 1480 × 1040
        { 2560, 1400, false, 1.0 },
        { 1366, 728, false, 0.5 },
        { 3840, 2160, false, 1.0 },   // never above 100 %
        { 1919, 1040, false, 0.75 },
        { 1480, 1039, false, 0.5 },   // one pixel short of 75 %
        { 2560, 1415, true, 0.75 },   // with the drawer 75 % is 1440 × 1335
        { 2560, 1414, true, 0.5 },
        // Below 50 % only when 50 % does not fit: the largest scale that does.
        { 800, 600, false, (800.0 - 40) / 1920 },
        { 1366, 600, false, (600.0 - 80) / 1280 },
        { 1000, 600, true, (600.0 - 80) / 1780 },
        { 100, 100, false, 0.1 },     // smaller than the smallest window: 10 %
        { 30, 50, false, 0.1 },
        // No display known.
        { 0, 0, false, 0.5 },
        { kNaN, 1080, false, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (firstWindowScale (c.w, c.h, c.drawer), c.expected) << c.w << " x " << c.h << " drawer " << c.drawer;
}

TEST (WindowScale, ScaleForWindow)
{
    // The inverse of windowSizeForScale: 1440 × 960 reads as 0.75, and 960 × 890 with the drawer
    // reads as 0.5. Non-positive sizes give 0.5, a 1 × 1 window is clamped up to 0.1, and INT_MAX
    // is clamped down to 3.0.
    struct Case { int w, h; bool drawer; double expected; };
    const Case cases[] = {
        { 960, 640, false, 0.5 },
        { 1440, 960, false, 0.75 },
        { 1920, 1780, true, 1.0 },
        { 960, 890, true, 0.5 },
        { 0, 640, false, 0.5 },
        { 960, 0, false, 0.5 },
        { -5, -5, true, 0.5 },
        { 1, 1, false, 0.1 },
        { INT_MAX, INT_MAX, false, 3.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (scaleForWindow (c.w, c.h, c.drawer), c.expected) << c.w << " x " << c.h;
}

TEST (WindowScale, SizeAndScaleRoundTrip)
{
    for (double s : { 0.1, 0.25, 0.5, 1.0, 1.5, 3.0 })
        for (bool drawer : { false, true })
        {
            const auto size = windowSizeForScale (s, drawer);
            // Sizes are rounded to whole pixels, so the recovered scale can be off by up to half a
            // pixel over the height. A tolerance of 1/1280 covers that.
            EXPECT_NEAR (scaleForWindow (size.width, size.height, drawer), s, 1.0 / 1280) << s;
        }
}

// ---- Regions ----------------------------------------------------------------------

TEST (Layout, Regions)
{
    struct Case { Region r; Rect rect; const char* title; const char* msTitle; };
    // The right channel region starts 948 units right of the left one (976 − 28). Out-of-range
    // enum values give an empty rectangle and an empty title, never nullptr. In Mid/Side the
    // channel titles read MID and SIDE, while the other titles stay the same.
    const Case cases[] = {
        { Region::title, { 28, 0, 1864, 85 }, "KORVANE", "KORVANE" },
        { Region::left, { 28, 96, 916, 450 }, "LEFT", "MID" },
        { Region::right, { 976, 96, 916, 450 }, "RIGHT", "SIDE" },
        { Region::common, { 28, 570, 1864, 190 }, "COMMON CONTROLS", "COMMON CONTROLS" },
        { Region::sidechain, { 28, 786, 620, 466 }, "SIDECHAIN", "SIDECHAIN" },
        { Region::spatializer, { 672, 786, 576, 466 }, "SPATIALIZER", "SPATIALIZER" },
        { Region::saturator, { 1272, 786, 620, 466 }, "SATURATOR", "SATURATOR" },
        { static_cast<Region> (7), { 0, 0, 0, 0 }, "", "" },
        { static_cast<Region> (-1), { 0, 0, 0, 0 }, "", "" },
    };
    for (const auto& c : cases)
    {
        const auto r = regionRect (c.r);
        EXPECT_EQ (r.x, c.rect.x);
        EXPECT_EQ (r.y, c.rect.y);
        EXPECT_EQ (r.w, c.rect.w);
        EXPECT_EQ (r.h, c.rect.h);
        ASSERT_NE (regionTitle (c.r, false), nullptr);
        EXPECT_STREQ (regionTitle (c.r, false), c.title);
        EXPECT_STREQ (regionTitle (c.r, true), c.msTitle);
    }
}

// ---- The controls table -------------------------------------------------------------

TEST (Layout, EntryPDescribesParameterP)
{
    // Because entry p describes parameter p, code may index controls() with a parameter cast to
    // size_t.
    ASSERT_EQ (controls().size(), static_cast<std::size_t> (kNumParams));
    for (int p = 0; p < kNumParams; ++p)
        EXPECT_EQ (controls()[static_cast<std::size_t> (p)].param, static_cast<P> (p)) << p;
}

TEST (Layout, EveryControlSitsInsideItsRegion)
{
    // The second headroom screw lives outside the table, so it is added here to get the same
    // checks.
    std::vector<const ControlSpec*> all;
    for (const auto& c : controls())
        all.push_back (&c);
    all.push_back (&headroomTwin());

    // Component boxes must fit the panel without the drawer. Each control's drawn bounds must fit
    // both its region and its own component box.
    const Rect panel { 0, 0, 1920, 1280 };
    for (const auto* c : all)
    {
        ASSERT_NE (c->help, nullptr);
        EXPECT_GT (std::strlen (c->help), 0u);
        ASSERT_NE (c->label, nullptr) << toIndex (c->param);
        EXPECT_TRUE (contains (regionRect (c->region), controlBounds (*c))) << toIndex (c->param);

        const auto box = componentBox (*c);
        // The box has integer fields; converting it to Rect lets contains() compare it with the
        // panel and with the double-valued bounds.
        const Rect boxRect { double (box.x), double (box.y), double (box.w), double (box.h) };
        EXPECT_TRUE (contains (panel, boxRect)) << toIndex (c->param);
        EXPECT_TRUE (contains (boxRect, controlBounds (*c))) << toIndex (c->param);
    }
}

TEST (Layout, SampleRows)
{
    struct Row
    {
        P p; ControlKind kind; Region region; double x, y, size; ScaleStyle scale;
        const char* label; const char* subLabel; const char* low; const char* high; const char* centre;
    };
    // The columns low, high and centre map to lowLabel, highLabel and centreLabel. nullptr means
    // the control must have no such label at all. An empty string, as for the mode switch label,
    // must stay an empty string.
    const Row rows[] = {
        { P::inGain_R, ControlKind::knob, Region::right, 1106, 430, 100, ScaleStyle::inputGain, "INPUT GAIN", nullptr, nullptr, nullptr, nullptr },
        { P::compAmount_L, ControlKind::knob, Region::left, 380, 430, 100, ScaleStyle::zeroToTen, "COMPRESSION AMOUNT", "THRESHOLD", nullptr, nullptr, nullptr },
        { P::timeConst_R, ControlKind::lever, Region::right, 1552, 450, 64, ScaleStyle::leverSteps, "TIME CONSTANT", nullptr, "fast", "P.D.", "slow" },
        { P::compMode, ControlKind::modeSwitch, Region::common, 237, 670, 72, ScaleStyle::none, "", nullptr, "CLASSIC", "MODERN", nullptr },
        { P::linkControls, ControlKind::button, Region::common, 565, 664, 52, ScaleStyle::none, "LINK\nCONTROLS", nullptr, nullptr, nullptr, nullptr },
        { P::scStereoLink, ControlKind::knob, Region::sidechain, 400, 936, 90, ScaleStyle::endLabels, "S/C STEREO LINK", nullptr, "dual\nmono", "linked", nullptr },
        { P::width, ControlKind::knob, Region::spatializer, 960, 946, 90, ScaleStyle::endLabels, "WIDTH", nullptr, "mono", "sides", "stereo" },
        { P::monoBass, ControlKind::knob, Region::spatializer, 1170, 946, 90, ScaleStyle::endLabels, "MONO BASS", nullptr, "off", "500 Hz", nullptr },
        { P::compressorOn, ControlKind::button, Region::common, 1600, 666, 78, ScaleStyle::none, "COMPRESSOR\nENGAGE", nullptr, nullptr, nullptr, nullptr },
        { P::headroom, ControlKind::screw, Region::left, 117, 168, 44, ScaleStyle::none, "HR", nullptr, nullptr, nullptr, nullptr },
        { P::dcThresh_R, ControlKind::screw, Region::right, 1803, 214, 56, ScaleStyle::none, "D.C. THRES", nullptr, nullptr, nullptr, "CAL" },
    };
    const auto sameText = [] (const char* actual, const char* expected)
    {
        // nullptr matches only nullptr; otherwise the texts are compared by content, not by
        // pointer.
        return expected == nullptr ? actual == nullptr : (actual != nullptr && std::string (actual) == expected);
    };
    for (const auto& r : rows)
    {
        const auto& c = spec (r.p);
        SCOPED_TRACE (toIndex (r.p));
        EXPECT_EQ (c.kind, r.kind);
        EXPECT_EQ (c.region, r.region);
        EXPECT_EQ (c.x, r.x);
        EXPECT_EQ (c.y, r.y);
        EXPECT_EQ (c.size, r.size);
        EXPECT_EQ (c.scale, r.scale);
        EXPECT_TRUE (sameText (c.label, r.label));
        EXPECT_TRUE (sameText (c.subLabel, r.subLabel));
        EXPECT_TRUE (sameText (c.lowLabel, r.low));
        EXPECT_TRUE (sameText (c.highLabel, r.high));
        EXPECT_TRUE (sameText (c.centreLabel, r.centre));
    }
}

TEST (Layout, ChannelTwinsShareTextsAndMirrorAcrossThePanel)
{
    // The right channel's panel repeats the left one 948 units further right.
    const std::pair<P, P> twins[] = { { P::inGain_L, P::inGain_R }, { P::compAmount_L, P::compAmount_R },
                                      { P::timeConst_L, P::timeConst_R }, { P::outGain_L, P::outGain_R },
                                      { P::balance_L, P::balance_R }, { P::dcThresh_L, P::dcThresh_R } };
    for (const auto& [l, r] : twins)
    {
        const auto& a = spec (l);
        const auto& b = spec (r);
        // Compared exactly, so the right x must be the left x plus 948 with no drift; for Input
        // Gain, 158 + 948 = 1106, as in SampleRows.
        EXPECT_EQ (b.x - a.x, 948.0) << toIndex (l);
        EXPECT_EQ (a.y, b.y);
        EXPECT_STREQ (a.help, b.help);
        EXPECT_STREQ (a.label, b.label);
        EXPECT_EQ (a.region, Region::left);
        EXPECT_EQ (b.region, Region::right);
    }
}

TEST (Layout, HeadroomTwin)
{
    // The second screw sits on the right panel at 1065, which is 948 units right of the first one
    // at 117 from SampleRows. It reuses the first screw's help text. Unlike the D.C. Threshold
    // screw, it has no centre label.
    const auto& twin = headroomTwin();
    const auto& first = spec (P::headroom);
    EXPECT_EQ (twin.param, P::headroom);
    EXPECT_EQ (twin.kind, ControlKind::screw);
    EXPECT_EQ (twin.region, Region::right);
    EXPECT_EQ (twin.x, 1065.0);
    EXPECT_EQ (twin.y, 168.0);
    EXPECT_EQ (twin.size, 44.0);
    EXPECT_STREQ (twin.label, "HR");
    EXPECT_STREQ (twin.help, first.help);
    EXPECT_EQ (twin.centreLabel, nullptr);
    // Kept outside the table: the table still holds one screw per parameter.
    for (const auto& c : controls())
        EXPECT_NE (&c, &twin);
}

TEST (Layout, HelpTextsQuoted)
{
    // Compared character for character, so any edit to these help strings must be copied here.
    EXPECT_STREQ (spec (P::compMode).help,
                  "Classic: feedback detection with a vintage character. Modern: feed-forward detection and cleaner timing.");
    EXPECT_STREQ (spec (P::headroom).help,
                  "Headroom: how much room the circuits have above the signal, one setting for both channels. Turn "
                  "clockwise for less headroom: more compression and more colour at the same level. 16 dB is nominal.");
    EXPECT_STREQ (spec (P::dcThresh_R).help,
                  "D.C. Threshold: ratio, knee and threshold together. Clockwise is gentler, softer and starts earlier; "
                  "counter-clockwise limits harder and starts later. CAL is the standard curve.");
}

// ---- Geometry ---------------------------------------------------------------------

TEST (Layout, ControlBounds)
{
    struct Case { P p; Rect expected; };
    // A lever's bounds are a square of side size × 1.7 × 1.6, which is 174.08 for size 64, centred
    // 0.255 × size (16.32) above the pivot. Knobs, buttons and screws are squares of their size
    // centred on x, y. The mode switch is 72 wide and 90 high.
    const double lever = 64 * 1.7 * 1.6;
    const Case cases[] = {
        { P::inGain_L, { 158 - 50, 430 - 50, 100, 100 } },
        { P::knee, { 1069 - 45, 660 - 45, 90, 90 } },
        { P::compMode, { 237 - 36, 670 - 45, 72, 90 } },                                       // 1.25 x as high as wide
        { P::timeConst_L, { 604 - lever / 2, 450 - 0.255 * 64 - lever / 2, lever, lever } },  // raised above the pivot
        { P::compressorOn, { 1600 - 39, 666 - 39, 78, 78 } },
        { P::dcThresh_L, { 855 - 28, 214 - 28, 56, 56 } },
    };
    for (const auto& c : cases)
    {
        const auto r = controlBounds (spec (c.p));
        SCOPED_TRACE (toIndex (c.p));
        EXPECT_NEAR (r.x, c.expected.x, 1e-9);
        EXPECT_NEAR (r.y, c.expected.y, 1e-9);
        EXPECT_NEAR (r.w, c.expected.w, 1e-9);
        EXPECT_NEAR (r.h, c.expected.h, 1e-9);
    }
}

TEST (Layout, ComponentBoxes)
{
    struct Case { P p; IntRect expected; };
    // Paddings traced from the rows. A knob of size s gets 66 on each side and 44 above, so 100
    // becomes 232 × 240 (s + 132 by s + 140). A screw is 124 wide, starts s above its centre and
    // is s + 80 high. A lever is a fixed 280 × 232 starting 140 left of and above the pivot. The
    // mode switch is 300 × 124. Buttons keep a 24 margin. They add 188 of width for a caption on
    // the right, or become 160 wide and gain 94 of height for a caption below.
    const Case cases[] = {
        { P::inGain_L, { 158 - 50 - 66, 430 - 50 - 44, 232, 240 } },
        { P::satWetDry, { 1356 - 45 - 66, 936 - 45 - 44, 222, 230 } },
        { P::dcThresh_L, { 855 - 62, 214 - 28 - 28, 124, 136 } },
        { P::timeConst_R, { 1552 - 140, 450 - 140, 280, 232 } },
        { P::compMode, { 237 - 150, 670 - 62, 300, 124 } },
        { P::compressorOn, { 1600 - 39 - 24, 666 - 39 - 24, 78 + 188, 78 + 48 } },  // caption to the right
        { P::spatializerOn, { 960 - 80, 1120 - 39 - 24, 160, 78 + 94 } },           // caption below
        { P::linkControls, { 565 - 80, 664 - 26 - 24, 160, 52 + 94 } },
    };
    for (const auto& c : cases)
    {
        const auto b = componentBox (spec (c.p));
        SCOPED_TRACE (toIndex (c.p));
        EXPECT_EQ (b.x, c.expected.x);
        EXPECT_EQ (b.y, c.expected.y);
        EXPECT_EQ (b.w, c.expected.w);
        EXPECT_EQ (b.h, c.expected.h);
    }

    // Fractional coordinates are truncated toward zero, not floored.
    ControlSpec odd = spec (P::knee);
    // A knee knob moved to 0, 0 with size 45 gives x = −22.5 − 66 = −88.5 and y = −22.5 − 44 =
    // −66.5. These truncate to −88 and −66, where floor would give −89 and −67. The width is 45 +
    // 132 = 177 and the height 45 + 140 = 185.
    odd.x = 0;
    odd.y = 0;
    odd.size = 45;
    const auto b = componentBox (odd);
    EXPECT_EQ (b.x, -88);  // -88.5
    EXPECT_EQ (b.y, -66);  // -66.5
    EXPECT_EQ (b.w, 177);
    EXPECT_EQ (b.h, 185);

    // A corrupt ControlSpec gives a box, not undefined behaviour.
    odd.x = kNaN;
    // A NaN x comes out as 0, and a size of 1e300 still yields a positive width.
    odd.size = 1e300;
    const auto bad = componentBox (odd);
    EXPECT_EQ (bad.x, 0);
    EXPECT_GT (bad.w, 0);
}

TEST (Layout, HitRect)
{
    struct Case { Rect r; double scale, minPixels; Rect expected; };
    // Any side shorter than minPixels / scale design units grows to that length about the centre;
    // longer sides are kept. For {10, 20, 4, 6} at scale 1 and 28 px, the centre is (12, 23),
    // which gives x = 12 − 14 = −2, y = 23 − 14 = 9 and a 28 × 28 square. At scale 2 only 14 units
    // are needed, giving 5, 16, 14, 14. The scale is clamped to 0.1…3, so 0 needs 280 units and x
    // = 12 − 140 = −128. A NaN scale reads as 0.5.
    const Case cases[] = {
        { { 10, 20, 4, 6 }, 1.0, 28, { -2, 9, 28, 28 } },         // grown about its centre
        { { 10, 20, 4, 6 }, 0.5, 14, { -2, 9, 28, 28 } },         // 14 px at 50 % is 28 design units
        { { 10, 20, 4, 6 }, 2.0, 28, { 5, 16, 14, 14 } },
        { { 0, 0, 100, 8 }, 1.0, 28, { 0, -10, 100, 28 } },       // only the short side grows
        { { 0, 0, 100, 100 }, 1.0, 28, { 0, 0, 100, 100 } },      // already big enough
        { { 10, 20, kNaN, 6 }, 1.0, 28, { -4, 9, 28, 28 } },      // NaN size becomes the minimum
        { { 10, 20, 4, 6 }, 1e9, 28, { 12 - 28.0 / 6, 23 - 28.0 / 6, 28.0 / 3, 28.0 / 3 } },  // scale limited to 3
        { { 10, 20, 4, 6 }, 0.0, 28, { -128, -117, 280, 280 } },  // scale limited to 0.1
        { { 10, 20, 4, 6 }, -1.0, 28, { -128, -117, 280, 280 } },
        { { 10, 20, 4, 6 }, kNaN, 14, { -2, 9, 28, 28 } },        // not finite: 0.5
        { { 10, 20, 4, 6 }, 1.0, kNaN, { 10, 20, 4, 6 } },        // no usable minimum: unchanged
        { { 10, 20, 4, 6 }, 1.0, -28, { 10, 20, 4, 6 } },
    };
    // A NaN width grows to 28 about x as if the rectangle were zero wide, so x = 10 − 14 = −4. A
    // NaN or negative minimum leaves the rectangle untouched.
    for (const auto& c : cases)
    {
        const auto r = hitRect (c.r, c.scale, c.minPixels);
        SCOPED_TRACE (testing::Message() << "scale " << c.scale << " min " << c.minPixels);
        EXPECT_NEAR (r.x, c.expected.x, 1e-9);
        EXPECT_NEAR (r.y, c.expected.y, 1e-9);
        EXPECT_NEAR (r.w, c.expected.w, 1e-9);
        EXPECT_NEAR (r.h, c.expected.h, 1e-9);
    }
}

TEST (Layout, LampsSitAboveRightOfTheirKnobs)
{
    const auto t = lampCentre (spec (P::transformer));
    const auto u = lampCentre (spec (P::tubeStages));
    EXPECT_EQ (t.x, 1672.0);
    EXPECT_EQ (t.y, 874.0);
    EXPECT_EQ (u.x, 1670.0);
    EXPECT_EQ (u.y, 1060.0);
    // lampBox is a 48 × 48 square centred on the lamp centre, so its x is 1672 − 24 = 1648 and its
    // y is 874 − 24 = 850.
    const auto box = lampBox (spec (P::transformer));
    EXPECT_EQ (box.x, 1648.0);
    EXPECT_EQ (box.y, 850.0);
    EXPECT_EQ (box.w, 48.0);
    EXPECT_EQ (box.h, 48.0);
}

// ---- Meter ------------------------------------------------------------------------

double expectedMeterAngle (double db)
{
    // Reference law: the amplitude 10^(dB/20) is mapped linearly from 0.1 (−20 dB) to 10^0.15 (+3
    // dB) onto −24…+24 degrees, and values past either end stay at the stop. At 0 dB, (1 − 0.1) /
    // (1.4125 − 0.1) ≈ 0.686, so the angle is −24 + 48 × 0.686 ≈ 8.913.
    const double t = (std::pow (10.0, std::min (db, 3.0) / 20) - 0.1) / (std::pow (10.0, 0.15) - 0.1);
    return -24 + 48 * std::min (std::max (t, 0.0), 1.0);
}

TEST (MeterGeometry, Rects)
{
    struct Case { Region r; double x, y; };
    // Meters are 560 × 182, and the right one sits 948 units right of the left one, as the rest of
    // the channel panel does. A region that is not a channel still gets a full-size meter
    // rectangle.
    for (const auto& c : { Case { Region::left, 206, 136 }, Case { Region::right, 1154, 136 },
                           Case { static_cast<Region> (42), -280, 40 } })
    {
        const auto m = meterRect (c.r);
        EXPECT_EQ (m.x, c.x);
        EXPECT_EQ (m.y, c.y);
        EXPECT_EQ (m.w, 560.0);
        EXPECT_EQ (m.h, 182.0);
    }
    // Each meter fits inside its channel's region.
    EXPECT_TRUE (contains (regionRect (Region::left), meterRect (Region::left)));
    EXPECT_TRUE (contains (regionRect (Region::right), meterRect (Region::right)));
}

TEST (MeterGeometry, AngleLaw)
{
    struct Case { double db, deg; };
    // NaN reads as 0 dB and lands at 8.913 degrees, while −∞ and +∞ go to the stops. The tolerance
    // of 5e-4 allows for the rounded 8.913.
    const Case cases[] = {
        { -20, -24 },
        { 0, 8.913 },
        { 3, 24 },
        { -30, -24 },    // below the scale: bottom stop
        { -kInf, -24 },
        { 6, 24 },       // above the scale: top stop
        { kInf, 24 },
        { kNaN, 8.913 }, // reads as 0 dB
    };
    for (const auto& c : cases)
        EXPECT_NEAR (meterAngleDeg (c.db), c.deg, 5e-4) << c.db;

    // Inside the scale the result must match the reference law to 1e-12.
    for (double db : { -19.0, -12.5, -6.0, -1.0, 0.5, 2.9 })
        EXPECT_NEAR (meterAngleDeg (db), expectedMeterAngle (db), 1e-12) << db;
}

TEST (MeterGeometry, FaceMarksAndTicks)
{
    const auto& m = meterLayout();
    // Eleven face marks from −20 to +3 dB. The negative labels use the minus sign U+2212 rather
    // than a hyphen, and positive labels carry a plus sign. Marks from index 8 on (+1, +2, +3 dB)
    // are red.
    const double levels[] = { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 };
    const char* labels[] = { "\u221220", "\u221210", "\u22127", "\u22125", "\u22123", "\u22122", "\u22121",
                             "0", "+1", "+2", "+3" };
    for (std::size_t i = 0; i < 11; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (meter::kFaceMarksDb[i], levels[i]);
        EXPECT_EQ (m.marks[i].db, levels[i]);
        EXPECT_NEAR (m.marks[i].angleDeg, expectedMeterAngle (levels[i]), 1e-12);
        EXPECT_EQ (m.marks[i].label, labels[i]);
        EXPECT_EQ (m.marks[i].red, i >= 8);
    }
    // The first and last marks fall exactly on the ends of the swing.
    EXPECT_EQ (m.marks.front().angleDeg, m.minAngle);
    EXPECT_EQ (m.marks.back().angleDeg, m.maxAngle);

    // Ticks sit half-way between neighbouring marks in amplitude, which is the
    // angle half-way between them because the scale is linear in amplitude.
    for (std::size_t j = 1; j < 11; ++j)
    {
        // Ten ticks, one between each pair of neighbouring marks, and each must lie strictly
        // between them.
        const double mid = (m.marks[j - 1].angleDeg + m.marks[j].angleDeg) / 2;
        EXPECT_NEAR (m.minorTicks[j - 1], mid, 1e-12) << j;
        EXPECT_GT (m.minorTicks[j - 1], m.marks[j - 1].angleDeg);
        EXPECT_LT (m.minorTicks[j - 1], m.marks[j].angleDeg);
    }
}

TEST (MeterGeometry, ScaleArcCrossesTheWindow)
{
    // The needle pivot lies far below the face; the top of the arc must show in the glass.
    const auto& m = meterLayout();
    // The arc's highest point is the pivot's y minus the radius, and it must fall strictly inside
    // the window's vertical span.
    const double top = m.pivot.y - m.arcRadius;
    EXPECT_GT (top, m.window.y);
    EXPECT_LT (top, m.window.y + m.window.h);
    // The pivot is centred horizontally on the window.
    EXPECT_NEAR (m.pivot.x, m.window.x + m.window.w / 2, 1e-6);
    // An exact comparison of a computed double, so any change to the meter face's proportions
    // shows up here.
    EXPECT_EQ (m.window.h, 123.52576599999998);
}

} // namespace
} // namespace orlo::ui
