// Every kind of panel control painted into images at half and double size. The PNGs go
// to the build folder for people to look at; the checks are what a picture can tell
// without a person: dimming darkens, pointers follow the value, and bad values or
// missing artwork draw what they can without failing.

#include "plugin/PluginProcessor.h"
#include "ui/ButtonControl.h"
#include "ui/ControlFactory.h"
#include "ui/HeaderButton.h"
#include "ui/KnobControl.h"
#include "ui/LedView.h"
#include "ui/LeverControl.h"
#include "ui/MeterView.h"
#include "ui/ScrewControl.h"
#include "ui/ToggleControl.h"
#include "ui/UiAssets.h"

#include "ScaleAgreement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{

using orlo::P;
using orlo::ParameterSet;
using namespace orlo::ui;

const juce::Colour kBackdrop (0xff141c2c);

const ControlSpec& specOf (P p)
{
    return controls()[static_cast<size_t> (orlo::toIndex (p))];
}

juce::File rendersDir()
{
    return juce::File (KORVANE_CONTROL_RENDERS_DIR);
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto dir = rendersDir();
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

class Backdrop : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (kBackdrop); }
};

// The component painted under a scale transform, as the editor's canvas scales it, so
// that the image store prepares bitmaps for the pixels really covered.
juce::Image render (juce::Component& c, double scale)
{
    Backdrop holder;
    const auto before = c.getBounds();
    holder.addAndMakeVisible (c);
    c.setTopLeftPosition (0, 0);
    c.setTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    holder.setSize (static_cast<int> (std::ceil (before.getWidth() * scale)), static_cast<int> (std::ceil (before.getHeight() * scale)));
    auto image = holder.createComponentSnapshot (holder.getLocalBounds(), true, 1.0f);
    holder.removeChildComponent (&c);
    c.setTransform ({});
    c.setBounds (before);
    return image;
}

float luminance (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

// How much brighter than the backdrop the picture is, summed over all pixels.
double lightAboveBackdrop (const juce::Image& image)
{
    const float floor = luminance (kBackdrop);
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += std::max (0.0f, luminance (image.getPixelAt (x, y)) - floor);
    return sum;
}

// Mean luminance of a small disc around a point given in design units.
double spot (const juce::Image& image, juce::Point<float> at, double scale, float radius = 3.0f)
{
    const auto c = at * static_cast<float> (scale);
    const float r = radius * static_cast<float> (scale);
    double sum = 0.0;
    int n = 0;
    for (int y = static_cast<int> (c.y - r); y <= static_cast<int> (c.y + r); ++y)
        for (int x = static_cast<int> (c.x - r); x <= static_cast<int> (c.x + r); ++x)
            if (juce::Point<float> (static_cast<float> (x), static_cast<float> (y)).getDistanceFrom (c) <= r)
            {
                sum += luminance (image.getPixelAt (x, y));
                ++n;
            }
    return n > 0 ? sum / n : 0.0;
}

juce::Point<float> polar (juce::Point<float> m, double radius, double deg)
{
    const double a = juce::degreesToRadians (deg);
    return { static_cast<float> (m.x + radius * std::sin (a)), static_cast<float> (m.y - radius * std::cos (a)) };
}

ParameterSet with (std::initializer_list<std::pair<P, double>> changes)
{
    auto s = ParameterSet::defaults();
    for (const auto& [p, v] : changes)
        s[p] = v;
    return s;
}

class ControlRender : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { assets = std::make_unique<UiAssets>(); }
    static void TearDownTestSuite() { assets.reset(); }

    static inline std::unique_ptr<UiAssets> assets;
    KorvaneProcessor processor;
    UiContext context { processor, *assets, 1.0 };
};

// One control of each kind (and a few knobs whose legends differ), the lamp, the meter
// and the header buttons, active and dimmed, at half and double size.
TEST_F (ControlRender, EveryKindAtHalfAndDoubleSize)
{
    const P shown[] = { P::inGain_L, P::compAmount_L, P::outGain_L, P::knee, P::compWetDry, P::monoBass,
                        P::timeConst_L, P::compMode, P::linkControls, P::compressorOn, P::dcThresh_L, P::headroom };
    const auto active = with ({ { P::inGain_L, 0.8 }, { P::compressorOn, 1.0 }, { P::saturatorOn, 1.0 }, { P::spatializerOn, 1.0 } });
    const auto inactive = with ({ { P::inGain_L, 0.8 }, { P::compressorOn, 0.0 }, { P::saturatorOn, 0.0 }, { P::spatializerOn, 0.0 } });

    for (const double scale : { 0.5, 2.0 })
    {
        context.scale = scale;
        const auto suffix = "-x" + juce::String (scale, 1);
        for (const P p : shown)
        {
            const auto& spec = specOf (p);
            SCOPED_TRACE (spec.label);
            auto control = makeControl (context, spec);
            ASSERT_NE (control, nullptr);
            const juce::String id (orlo::def (p).id);

            control->updateFrom (active);
            ASSERT_FALSE (control->isDimmed());
            const auto lit = render (*control, scale);
            writePng (lit, id + suffix);

            control->updateFrom (inactive);
            if (p == P::compressorOn)
                continue; // an Engage button is never dimmed
            ASSERT_TRUE (control->isDimmed());
            const auto dim = render (*control, scale);
            writePng (dim, id + suffix + "-dimmed");
            EXPECT_LT (lightAboveBackdrop (dim), 0.75 * lightAboveBackdrop (lit));
        }

        LedView lamp (context, lampCentre (specOf (P::transformer)));
        lamp.setLevel (0.0);
        const auto off = render (lamp, scale);
        lamp.setLevel (1.0);
        const auto on = render (lamp, scale);
        writePng (off, "led-off" + suffix);
        writePng (on, "led-on" + suffix);
        EXPECT_GT (lightAboveBackdrop (on), lightAboveBackdrop (off));

        MeterView meter (context, Region::left);
        meter.setValues (-6.0, 6.0);
        writePng (render (meter, scale), "meter" + suffix);

        struct HeaderCase
        {
            const char* name;
            bool on, dot, accent, book, enabled;
            int chevron;
        };
        const HeaderCase headers[] = {
            { "plain", false, false, false, false, true, 0 },
            { "on", true, false, false, false, true, 0 },
            { "dot", false, true, false, false, true, 0 },
            { "accent-chevron", false, false, true, false, true, 1 },
            { "book", false, false, false, true, true, 0 },
            { "disabled-chevron-up", false, false, false, false, false, -1 },
        };
        for (const auto& h : headers)
        {
            HeaderButton button (h.book ? "Manual" : "Factory Preset Name");
            button.setSize (180, 36);
            button.setToggleState (h.on, juce::dontSendNotification);
            button.setDot (h.dot);
            button.setAccent (h.accent);
            button.setBookIcon (h.book);
            button.setChevron (h.chevron);
            button.setEnabled (h.enabled);
            writePng (render (button, scale), juce::String ("header-") + h.name + suffix);
        }
    }
}

TEST_F (ControlRender, WholePanel)
{
    // Every control, the lamps and the meters in their places: each must draw inside its
    // own bounds, and the panel at double size must show what it shows at half size.
    std::map<double, juce::Image> renders;
    for (const double scale : { 0.5, 2.0 })
    {
        SCOPED_TRACE (scale);
        context.scale = scale;
        Backdrop panel;
        panel.setSize (1920, 1280);
        std::vector<std::unique_ptr<juce::Component>> parts;
        for (const auto& spec : controls())
            parts.push_back (makeControl (context, spec));
        parts.push_back (makeControl (context, headroomTwin()));
        parts.push_back (std::make_unique<LedView> (context, lampCentre (specOf (P::transformer))));
        parts.push_back (std::make_unique<LedView> (context, lampCentre (specOf (P::tubeStages))));
        static_cast<LedView&> (*parts.back()).setLevel (0.6);
        parts.push_back (std::make_unique<MeterView> (context, Region::left));
        parts.push_back (std::make_unique<MeterView> (context, Region::right));
        static_cast<MeterView&> (*parts.back()).setValues (-3.0, 3.0);
        for (auto& part : parts)
        {
            ASSERT_NE (part, nullptr);
            if (auto* control = dynamic_cast<ControlBase*> (part.get()))
                control->updateFrom (ParameterSet::defaults());
            panel.addAndMakeVisible (*part);
        }
        const auto image = render (panel, scale);
        writePng (image, "panel-x" + juce::String (scale, 1));

        for (size_t i = 0; i < parts.size(); ++i)
        {
            const auto area = parts[i]->getBounds().toDouble() * scale;
            const auto inside = image.getClippedImage (area.getSmallestIntegerContainer());
            // The dimmest part, a dimmed one, is about 0.009 brighter than the backdrop on average.
            EXPECT_GT (lightAboveBackdrop (inside), 0.004 * inside.getWidth() * inside.getHeight())
                << "part " << i << " at " << parts[i]->getBounds().toString();
        }
        panel.removeAllChildren();
        renders[scale] = image;
    }

    // Tiles of 40 design units: small text, hinted for each size, makes the worst differ
    // by about 0.05; a part missing or out of place at one size differs by far more.
    const auto difference = orlo::testing::compareScales (renders[0.5], renders[2.0], 4, 20);
    EXPECT_LT (difference.worst, 0.1) << "tile at " << difference.x * 2 << ", " << difference.y * 2 << " design units";
}

TEST_F (ControlRender, PointersFollowTheValue)
{
    const double scale = 2.0;
    context.scale = scale;

    // Knob and screw: the warm white pointer (or dot) lights the end it points at.
    for (const P p : { P::outGain_L, P::balance_L })
    {
        auto control = makeControl (context, specOf (p));
        SCOPED_TRACE (orlo::def (p).id);
        const auto m = control->centre();
        const double reach = 0.7 * specOf (p).size / 2;
        control->updateFrom (with ({ { p, 0.0 } }));
        const auto low = render (*control, scale);
        control->updateFrom (with ({ { p, 1.0 } }));
        const auto high = render (*control, scale);
        const auto lowEnd = polar (m, reach, -135.0);
        const auto highEnd = polar (m, reach, 135.0);
        EXPECT_GT (spot (low, lowEnd, scale), spot (high, lowEnd, scale) + 0.1);
        EXPECT_GT (spot (high, highEnd, scale), spot (low, highEnd, scale) + 0.1);
    }

    // Lever and needle: the picture changes where the part points, at either end.
    const auto changesAt = [scale] (const juce::Image& a, const juce::Image& b, juce::Point<float> at)
    { return std::abs (spot (a, at, scale) - spot (b, at, scale)); };

    LeverControl lever (context, specOf (P::timeConst_L));
    ASSERT_GT (lever.reach(), 0.0f);
    lever.updateFrom (with ({ { P::timeConst_L, 0.0 } }));
    const auto first = render (lever, scale);
    lever.updateFrom (with ({ { P::timeConst_L, 5.0 } }));
    const auto last = render (lever, scale);
    writePng (first, "lever-position1");
    writePng (last, "lever-position6");
    for (const double deg : { -60.0, 60.0 })
        EXPECT_GT (changesAt (first, last, polar (lever.centre(), 0.6 * lever.reach(), deg)), 0.05) << deg;

    MeterView meter (context, Region::left);
    meter.setValues (-30.0, 30.0);
    const auto bottom = render (meter, scale);
    meter.setValues (5.0, 0.0);
    const auto top = render (meter, scale);
    const auto& L = meterLayout();
    const juce::Point<float> pivot (static_cast<float> (L.pivot.x), static_cast<float> (L.pivot.y));
    for (const double deg : { -24.0, 24.0 })
        EXPECT_GT (changesAt (bottom, top, polar (pivot, L.arcRadius - 30.0, deg)), 0.05) << deg;
}

// Pixels of box (in design units) that differ between two renders at this scale.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> box, double scale)
{
    const auto pixels = (box * static_cast<float> (scale)).getSmallestIntegerContainer().getIntersection (a.getBounds());
    int n = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// The needle resting anywhere from 0 to -36 dB leaves the "GR" figures alone: their text
// box shows exactly what it shows with the needle at the far right stop.
TEST_F (ControlRender, TheNeedleNeverCrossesTheGainReductionReadout)
{
    const auto c = meterLayout().readoutCentre;
    const juce::Rectangle<float> textBox (static_cast<float> (c.x) - 55.0f, static_cast<float> (c.y) - 8.0f, 110.0f, 16.0f);
    for (const double scale : { 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        MeterView meter (context, Region::left);
        meter.setValues (3.0, 3.0);
        const auto clear = render (meter, scale);

        for (int db = 0; db >= -36; --db)
        {
            meter.setValues (db, 3.0);
            const auto shown = render (meter, scale);
            EXPECT_EQ (differingPixels (shown, clear, textBox, scale), 0) << db << " dB";
            if (db == -3)
            {
                // The needle is really there, just above the readout.
                EXPECT_GT (differingPixels (shown, clear, textBox.translated (0.0f, -24.0f), scale), 0);
            }
        }
        if (scale == 1.0)
        {
            meter.setValues (-3.0, 3.0);
            writePng (render (meter, scale), "meter-3dB");
        }
    }
}

TEST_F (ControlRender, NonFiniteValuesDrawAndStepFromTheDefault)
{
    auto bad = ParameterSet::defaults();
    for (int i = 0; i < orlo::kNumParams; ++i)
        bad[i] = (i % 2 == 0) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();

    for (const auto& spec : controls())
    {
        auto control = makeControl (context, spec);
        control->updateFrom (bad);
        EXPECT_TRUE (std::isnan (control->getCurrentStored()) || std::isinf (control->getCurrentStored()));
        render (*control, 1.0);
        EXPECT_FALSE (control->getTooltip().isEmpty());
    }

    KnobControl knob (context, specOf (P::outGain_L));
    knob.updateFrom (bad); // outGain_L is index 6: NaN
    ASSERT_TRUE (std::isnan (knob.getCurrentStored()));
    EXPECT_TRUE (knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (processor.currentValues()[P::outGain_L], 0.5125, 1e-6);

    MeterView meter (context, Region::right);
    meter.setValues (std::nan (""), std::numeric_limits<double>::infinity());
    EXPECT_EQ (meter.readoutText(), "GR 0.0 dB");
    render (meter, 1.0);

    LedView lamp (context, lampCentre (specOf (P::tubeStages)));
    lamp.setLevel (std::nan (""));
    EXPECT_EQ (lamp.getLevel(), 0.0);
    lamp.setLevel (7.0);
    EXPECT_EQ (lamp.getLevel(), 1.0);
}

TEST_F (ControlRender, MissingOrUndecodableArtworkDrawsNothingOfIt)
{
    // No format recognises these bytes. (A stream that starts like a PNG and then breaks
    // is left out: JUCE 7 on the system libpng crashes inside the decoder on it.)
    static const char garbage[] = "these bytes are not an image in any format";
    const UiAssets missing ([] (const char*, int& size) -> const void* { size = 0; return nullptr; });
    const UiAssets broken ([] (const char*, int& size) -> const void*
                           { size = static_cast<int> (sizeof (garbage)); return garbage; });

    for (const UiAssets* store : { &missing, &broken })
    {
        UiContext bare { processor, *store, 1.0 };
        for (const auto& spec : controls())
        {
            auto control = makeControl (bare, spec);
            render (*control, 1.0);
        }
        LeverControl lever (bare, specOf (P::timeConst_L));
        EXPECT_EQ (lever.reach(), 0.0f);

        LedView lamp (bare, lampCentre (specOf (P::transformer)));
        EXPECT_EQ (lightAboveBackdrop (render (lamp, 1.0)), 0.0) << "an unlit lamp is only artwork";

        MeterView meter (bare, Region::left);
        meter.setValues (-3.0, 3.0);
        render (meter, 1.0);

        // Without its body the knob keeps its pointer, scale and readout.
        KnobControl plain (context, specOf (P::knee));
        KnobControl bareKnob (bare, specOf (P::knee));
        const auto full = lightAboveBackdrop (render (plain, 1.0));
        const auto without = lightAboveBackdrop (render (bareKnob, 1.0));
        EXPECT_GT (without, 0.0);
        EXPECT_LT (without, full);
    }
}

TEST_F (ControlRender, MeterRepaintsOnVisibleChangesOnly)
{
    MeterView meter (context, Region::left);
    EXPECT_FALSE (meter.setValues (0.0, 0.0));
    EXPECT_FALSE (meter.setValues (0.0, 0.04)) << "still reads 0.0";
    EXPECT_TRUE (meter.setValues (0.0, 0.06));
    EXPECT_TRUE (meter.setValues (-30.0, 30.0));
    EXPECT_FALSE (meter.setValues (-40.0, 30.0)) << "both below the bottom stop";

    // A needle creeping up a hair per frame still gets drawn where it has got to.
    const double step = 0.001; // dB; far below 0.05 degrees near 0 dB
    int repaints = 0;
    meter.setValues (0.0, 0.0);
    for (int frame = 1; frame <= 200; ++frame)
        repaints += meter.setValues (-step * frame, 0.0) ? 1 : 0;
    EXPECT_GT (repaints, 0);
    EXPECT_LT (repaints, 20);
}

TEST_F (ControlRender, ParameterIndexOutOfRange)
{
    ControlSpec stray = specOf (P::knee);
    stray.param = static_cast<P> (orlo::kNumParams + 7);
    EXPECT_EQ (makeControl (context, stray), nullptr);

    // Built directly, it is inert: it draws, but edits reach nothing.
    KnobControl knob (context, stray);
    EXPECT_FALSE (knob.hasParameter());
    knob.updateFrom (ParameterSet::defaults());
    render (knob, 1.0);
    knob.setOnce (0.3);
    knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_FALSE (knob.isGestureOpen());
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
    EXPECT_FALSE (processor.canUndo());
    EXPECT_TRUE (knob.getTooltip().isEmpty());

    stray.param = static_cast<P> (-1);
    EXPECT_EQ (makeControl (context, stray), nullptr);
}

} // namespace
