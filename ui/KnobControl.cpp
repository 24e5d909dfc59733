/*
 * A rotary control for one parameter. Mouse drags, the wheel, keys and a text field over the
 * readout all turn into writes through the ControlBase helpers: beginGesture, writeDuringGesture,
 * endGesture, setOnce, setIfChanged and setFromText. paint draws the face from spec and the stored
 * value each time it runs. The text field exists only while an entry is open, and while it does,
 * mouse presses and keys are left to it. Finishing an entry detaches the field at once but deletes
 * it later, from the message loop.
 */
#include "ui/KnobControl.h"

#include "model/ValueText.h"
#include "ui/Artwork.h"
#include "ui/ControlMath.h"
#include "ui/ControlPaint.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace orlo::ui
{

namespace
{

// The smallest reach, passed to minimumSpan and hitRect, for the knob body and for its readout.
constexpr float kMinBodyPixels = 14.0f;
constexpr float kMinReadoutPixels = 28.0f;

// Shift gives fine steps and Ctrl or Command gives coarse ones. Shift wins when both are held.
StepSize wheelStepSize (const juce::ModifierKeys& mods) noexcept
{
    if (mods.isShiftDown())
        return StepSize::fine;
    if (mods.isCommandDown() || mods.isCtrlDown())
        return StepSize::coarse;
    return StepSize::normal;
}

} // namespace

int wheelDirection (const juce::MouseWheelDetails& wheel) noexcept
{
    if (std::abs (wheel.deltaY) < 1e-6f)
        return 0;
    const int direction = wheel.deltaY > 0 ? 1 : -1;
    return wheel.isReversed ? -direction : direction;
}

KnobControl::KnobControl (UiContext& c, const ControlSpec& s)
    : ControlBase (c, s)
{
}

// The focus-lost handler is cleared first, so removing an editor that still holds focus cannot
// call finishTextEntry on a knob being destroyed.
KnobControl::~KnobControl()
{
    if (textEditor != nullptr)
    {
        textEditor->onFocusLost = nullptr;
        removeChildComponent (textEditor.get());
    }
}

juce::Rectangle<float> KnobControl::readoutRect() const
{
    const auto m = centre();
    // A 64 by 20 box centred under the body, 8 units below its rim.
    return { m.x - 32.0f, m.y + bodyRadius() + 8.0f, 64.0f, 20.0f };
}

juce::Rectangle<float> KnobControl::readoutTarget() const
{
    const auto r = readoutRect();
    // Grown by hitRect to at least kMinReadoutPixels at the window scale. This is for hit tests
    // only; paintReadout uses readoutRect.
    const auto grown = hitRect ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() }, windowScale(), kMinReadoutPixels);
    return paint::rect (grown.x, grown.y, grown.w, grown.h);
}

bool KnobControl::hitTest (int x, int y)
{
    const juce::Point<float> p (static_cast<float> (x), static_cast<float> (y));
    // The body answers out to its radius plus 6, or out to minimumSpan(kMinBodyPixels) when that
    // is larger. The readout target answers as well.
    const float reach = std::max (minimumSpan (kMinBodyPixels), bodyRadius() + 6.0f);
    return p.getDistanceFrom (centre()) <= reach || readoutTarget().contains (p);
}

void KnobControl::mouseDown (const juce::MouseEvent& e)
{
    if (textEditor != nullptr)
        return;

    // A press on the readout opens text entry, but only outside the body. Where the two overlap,
    // the press starts a drag instead.
    if (readoutTarget().contains (e.position) && e.position.getDistanceFrom (centre()) > bodyRadius())
    {
        startTextEntry();
        return;
    }

    beginGesture();
    lastDragPosition = e.position;
    // Lets the drag continue past the screen edge until mouseUp turns this off.
    e.source.enableUnboundedMouseMovement (true);
}

void KnobControl::mouseDrag (const juce::MouseEvent& e)
{
    // There is nothing to drag when the press opened text entry or was ignored.
    if (! gestureOpen)
        return;

    // Takes the upward movement since the last event, times windowScale(). Measuring from the last
    // position, and reading the Shift state on each event, lets Shift change the speed mid-drag
    // without a jump.
    const double pixels = static_cast<double> (lastDragPosition.y - e.position.y) * windowScale();
    lastDragPosition = e.position;
    // A value that is not a number would freeze the drag; start it from the default.
    const double from = std::isfinite (currentStored) ? currentStored : def.defaultValue;
    // The new value is clamped to the range 0 to 1.
    writeDuringGesture (std::clamp (from + dragDeltaNorm (pixels, e.mods.isShiftDown()), 0.0, 1.0));
}

void KnobControl::mouseUp (const juce::MouseEvent& e)
{
    e.source.enableUnboundedMouseMovement (false);
    endGesture();
}

void KnobControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only a double click on the body resets to the default; one on the readout does nothing here.
    if (e.position.getDistanceFrom (centre()) <= bodyRadius() + 6.0f)
        setOnce (def.defaultValue);
}

void KnobControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Scrolling over the panel must reach the host and never move a setting by accident.
    if (! hasKeyboardFocus (false))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const int direction = wheelDirection (wheel);
    if (direction != 0)
        setIfChanged (stepStored (def, currentStored, direction, wheelStepSize (e.mods)));
}

void KnobControl::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void KnobControl::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

bool KnobControl::keyPressed (const juce::KeyPress& key)
{
    if (textEditor != nullptr)
        return false;

    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const bool up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;

    if (up || down)
    {
        // Ctrl or Command with an arrow key is left unhandled, for other components to use.
        if (mods.isCtrlDown() || mods.isCommandDown())
            return false;
        // Shift or Alt gives a fine step.
        const auto size = mods.isShiftDown() || mods.isAltDown() ? StepSize::fine : StepSize::normal;
        setIfChanged (stepStored (def, currentStored, up ? 1 : -1, size));
        return true;
    }
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        stepOnce (code == juce::KeyPress::pageUpKey ? 1 : -1);
        return true;
    }
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        // Home goes to one end of the range and End to the other, through endpointStored.
        setOnce (endpointStored (def, code == juce::KeyPress::endKey));
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        startTextEntry();
        return true;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        setOnce (def.defaultValue);
        return true;
    }
    return false;
}

void KnobControl::startTextEntry()
{
    // A second request while an entry is already open is ignored.
    if (textEditor != nullptr)
        return;

    textEditor = std::make_unique<juce::TextEditor>();
    auto& ed = *textEditor;
    ed.setFont (look::sans (14.0f, false, 0.0f));
    ed.setJustification (juce::Justification::centred);
    ed.setIndents (2, 1);
    ed.setTitle (juce::String::fromUTF8 (def.name) + " value");
    // The field starts with the value as the readout shows it.
    ed.setText (juce::String::fromUTF8 (formatValue (def, currentStored).c_str()), false);

    const auto r = readoutRect();
    const float w = std::max (0.0f, r.getWidth() + 16.0f);
    const float h = std::max (0.0f, r.getHeight() + 4.0f);
    // The field is 16 units wider and 4 taller than the readout and centred on it: 80 by 24 around
    // a 64 by 20 readout.
    ed.setBounds (juce::Rectangle<float> (r.getX() - 8.0f, r.getY() - 2.0f, w, h).getSmallestIntegerContainer());

    ed.onReturnKey = [this] { finishTextEntry (true); };
    ed.onEscapeKey = [this] { finishTextEntry (false); };
    // Losing focus cancels the entry, as Escape does; only Return accepts it.
    ed.onFocusLost = [this] { finishTextEntry (false); };

    addAndMakeVisible (ed);
    ed.grabKeyboardFocus();
    ed.selectAll();
    repaint();
}

void KnobControl::finishTextEntry (bool accept)
{
    if (textEditor == nullptr)
        return;

    // The text and the focus state are read before the editor is detached, since neither can be
    // read from it afterwards.
    const auto typed = textEditor->getText().toStdString();
    // Focus goes back to the knob only when the entry still had it: an entry abandoned
    // because the user clicked elsewhere must not pull focus back from there.
    const bool hadFocus = textEditor->hasKeyboardFocus (true);

    // This runs inside one of the editor's own callbacks, so it is only detached here
    // and deleted once the message loop comes round (or with the pending call, should
    // the loop never run again).
    std::shared_ptr<juce::TextEditor> retired (textEditor.release());
    removeChildComponent (retired.get());
    retired->setVisible (false);
    // The empty call holds the last shared reference, so the editor is deleted when the call runs
    // and drops it.
    juce::MessageManager::callAsync ([retired] {});

    // The value is set only after the editor is out of the component tree.
    if (accept)
        setFromText (typed);

    if (hadFocus)
        grabKeyboardFocus();
    repaint();
}

void KnobControl::paint (juce::Graphics& g)
{
    paintFramed (
        g,
        [this] (juce::Graphics& gg) { paintFace (gg); },
        [this] (juce::Graphics& gg)
        {
            // No focus ring is drawn around the body while the text field is open.
            if (textEditor == nullptr)
                paint::focusCircle (gg, centre(), bodyRadius() + 4.0f);
        });
}

void KnobControl::paintReadout (juce::Graphics& g)
{
    if (textEditor != nullptr)
    {
        // While editing, the readout box is drawn lit with no text, because the field shows the
        // value.
        paint::readout (g, readoutRect(), true, nullptr);
        return;
    }
    const auto value = juce::String::fromUTF8 (formatValue (def, currentStored).c_str());
    paint::readout (g, readoutRect(), hovered, &value);
}

void KnobControl::paintLegends (juce::Graphics& g, juce::Point<float> m, float r)
{
    const auto legend = paint::colour (palette::legend);

    if (spec.scale == ScaleStyle::zeroToTen)
    {
        const auto font = look::sans (11.5f, true, 0.1f);
        // 0.7071 is cos 45 degrees, so the labels sit diagonally below left and right, 25 units
        // beyond the rim. With r = 40, q is about 45.96.
        const float q = 0.7071f * (r + 25.0f);
        if (spec.lowLabel != nullptr)
            paint::drawText (g, paint::text (spec.lowLabel), { m.x - q - 36.0f, m.y + q + 8.0f, 60.0f, 14.0f }, font, legend);
        if (spec.highLabel != nullptr)
            paint::drawText (g, paint::text (spec.highLabel), { m.x + q - 24.0f, m.y + q + 8.0f, 60.0f, 14.0f }, font, legend);
        return;
    }

    const auto font = look::sans (13.5f, false, 0.0f);
    const float q = 0.7071f * (r + 13.0f);
    g.setColour (legend);
    if (spec.lowLabel != nullptr)
    {
        // Each label line takes 14 units. The low label is right-aligned in a box that ends 2
        // units past m.x - q.
        const float h = 14.0f * static_cast<float> (paint::lineCount (spec.lowLabel));
        look::drawLines (g, paint::text (spec.lowLabel), { m.x - q - 80.0f, m.y + q - 2.0f, 82.0f, h },
                         font, juce::Justification::centredRight, 14.0f);
    }
    if (spec.highLabel != nullptr)
    {
        const auto label = paint::text (spec.highLabel);
        float widest = 0.0f;
        for (const auto& line : juce::StringArray::fromLines (label))
            widest = std::max (widest, look::textWidth (font, line));

        // Keep the legend inside its panel region.
        const auto region = regionRect (spec.region);
        // The region's right edge in this component's coordinates. The label may start no further
        // right than 12 units plus its widest line before that edge. Example: an edge at 300 and a
        // widest line of 60 allow x up to 228.
        const float regionRight = static_cast<float> (region.x + region.w - componentBox (spec).x);
        const float x = std::min (m.x + q - 2.0f, regionRight - 12.0f - widest);
        const float h = 14.0f * static_cast<float> (paint::lineCount (spec.highLabel));
        look::drawLines (g, label, { x, m.y + q - 2.0f, 82.0f, h }, font, juce::Justification::centredLeft, 14.0f);
    }
}

void KnobControl::paintFace (juce::Graphics& g)
{
    const auto m = centre();
    const float r = bodyRadius();

    // Dots sit 10 units beyond the rim, at the angles dotAngles gives.
    for (const double a : dotAngles (spec))
        paint::fillDisc (g, paint::polar (m, r + 10.0, a), 3.4f, paint::colour (palette::legend));

    // Numbered scales appear only for the input gain, 0 to 10 and output gain styles. Marks sit 25
    // units beyond the rim, and flagged ones are drawn in amber.
    if (spec.scale == ScaleStyle::inputGain || spec.scale == ScaleStyle::zeroToTen || spec.scale == ScaleStyle::outputGain)
    {
        const auto font = look::sans (spec.scale == ScaleStyle::inputGain ? 14.0f : 14.5f, false, 0.0f);
        for (const auto& mark : scaleMarks (spec))
        {
            auto p = paint::polar (m, r + 25.0, mark.angleDeg);
            // The end numbers would touch the dots below them.
            if (std::abs (mark.angleDeg) > 140.0)
                p.x += mark.angleDeg < 0.0 ? -10.0f : 10.0f;
            paint::drawText (g, juce::String::fromUTF8 (mark.text.c_str()), paint::centredOn (p, 48.0f, 18.0f), font,
                             paint::colour (mark.flag ? palette::amber : palette::caption));
        }
    }

    paintLegends (g, m, r);

    if (spec.centreLabel != nullptr)
        paint::drawText (g, paint::text (spec.centreLabel), { m.x - 50.0f, m.y - r - 28.0f, 100.0f, 16.0f },
                         look::sans (13.0f, false, 0.0f), paint::colour (palette::amber));

    // The artwork is drawn after the marks and legends and before the pointer, so the pointer
    // stays visible on top of it.
    drawArtwork (context, g, "knob", m.x, m.y, spec.size, pixelScale());

    paint::pointer (g, m, r, pointerAngleDeg (def, currentStored));

    paintReadout (g);

    const auto readout = readoutRect();
    const int lines = paint::lineCount (spec.label);
    // Caption lines are 17 units each, starting 2 units below the readout. The sub-label sits
    // under the last caption line.
    const float captionBottom = readout.getBottom() + 2.0f + 17.0f * static_cast<float> (lines);
    if (spec.label != nullptr)
    {
        g.setColour (paint::colour (palette::caption));
        look::drawLines (g, paint::text (spec.label), { m.x - 112.0f, readout.getBottom() + 2.0f, 224.0f, 17.0f * static_cast<float> (lines) },
                         look::sans (14.0f, true, 0.07f), juce::Justification::centred, 17.0f);
    }

    if (spec.subLabel != nullptr)
    {
        const auto font = look::sans (10.5f, false, 0.14f);
        const auto sub = paint::text (spec.subLabel);
        paint::drawText (g, sub, { m.x - 60.0f, captionBottom, 120.0f, 13.0f }, font, paint::colour (palette::legend));
        // Short rules flank the sub-label, running from 8 to 34 units out from each end of its
        // text. A 40-wide text puts them from 28 to 54 units out from the centre.
        const float half = look::textWidth (font, sub) / 2.0f;
        const float y = captionBottom + 6.5f;
        const auto rule = paint::colour (palette::subCaptionRule);
        paint::strokeSegment (g, { m.x - half - 34.0f, y }, { m.x - half - 8.0f, y }, 1.0f, rule);
        paint::strokeSegment (g, { m.x + half + 8.0f, y }, { m.x + half + 34.0f, y }, 1.0f, rule);
    }
}

} // namespace orlo::ui
