/*
 * A latching button. A mouse press marks it pressed and shrinks the cap; a release inside the hit
 * area flips the stored value through setOnce; leaving the control clears the press. Home and End
 * set it off and on, and Return or Space flips it. The face draws a glow when on, the cap artwork,
 * the caption and an ON/OFF line, either to the right of the cap or below it.
 */
#include "ui/ButtonControl.h"

#include "ui/Artwork.h"
#include "ui/ControlPaint.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>

namespace orlo::ui
{

ButtonControl::ButtonControl (UiContext& c, const ControlSpec& s)
    : ControlBase (c, s)
{
}

bool ButtonControl::hitTest (int x, int y)
{
    const auto m = centre();
    const float r = static_cast<float> (spec.size / 2);
    const juce::Point<float> p (static_cast<float> (x), static_cast<float> (y));

    // The cap's hit square is the larger of minimumSpan(28) and size + 12. For example, a 40-unit
    // cap gets a 52-unit square.
    const float side = std::max (minimumSpan (28.0), static_cast<float> (spec.size) + 12.0f);
    if (paint::centredOn (m, side, side).contains (p))
        return true;

    // The caption also counts as part of the button. Beside the cap it is a 124 × 44 area; below
    // the cap it is 140 wide and 15 units per label line plus 16, so two lines give 46.
    const auto caption = captionBeside()
                             ? juce::Rectangle<float> (m.x + r + 10.0f, m.y - 22.0f, 124.0f, 44.0f)
                             : juce::Rectangle<float> (m.x - 70.0f, m.y + r + 4.0f, 140.0f,
                                                       15.0f * static_cast<float> (paint::lineCount (spec.label)) + 16.0f);
    return caption.contains (p);
}

void ButtonControl::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void ButtonControl::mouseExit (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void ButtonControl::mouseUp (const juce::MouseEvent& e)
{
    const bool wasPressed = pressed;
    pressed = false;
    repaint();
    const auto at = e.getPosition();
    // wasPressed is false after mouseExit, so a press that left the control never toggles. The
    // hitTest check makes a release in a corner outside the cap and caption do nothing.
    if (wasPressed && getLocalBounds().contains (at) && hitTest (at.x, at.y))
        setOnce (currentStored >= 0.5 ? 0.0 : 1.0);
}

bool ButtonControl::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        setOnce (code == juce::KeyPress::endKey ? 1.0 : 0.0);
        return true;
    }
    // Return and Space act only without modifiers; returning false leaves modified keys to other
    // handlers. Home and End act whatever modifiers are held.
    if ((code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey) && ! key.getModifiers().isAnyModifierKeyDown())
    {
        setOnce (currentStored >= 0.5 ? 0.0 : 1.0);
        return true;
    }
    return false;
}

void ButtonControl::paint (juce::Graphics& g)
{
    paintFramed (
        g,
        [this] (juce::Graphics& gg) { paintFace (gg); },
        [this] (juce::Graphics& gg) { paint::focusRoundedSquare (gg, centre(), static_cast<float> (spec.size) + 10.0f, 9.0f); });
}

void ButtonControl::paintFace (juce::Graphics& g)
{
    const auto m = centre();
    const float size = static_cast<float> (spec.size);
    const float r = size / 2;
    // The stored value is read as a switch: 0.5 and above is on.
    const bool on = currentStored >= 0.5;

    if (on)
        paint::glow (g, m, size, 0.95f * size, paint::colour (palette::amber).withAlpha (static_cast<juce::uint8> (0x6b)));
    // A held press draws the cap at 97 % of its size, which makes it look pushed in.
    drawArtwork (context, g, on ? "button_on" : "button_off", m.x, m.y, pressed ? 0.97 * spec.size : spec.size, pixelScale());

    const auto captionFont = look::sans (13.5f, true, 0.06f);
    const auto stateFont = look::sans (11.5f, true, 0.12f);
    const auto stateColour = paint::colour (on ? palette::amber : palette::legend);
    const auto label = paint::text (spec.label);
    const float lines = static_cast<float> (paint::lineCount (spec.label));
    const juce::String state (on ? "ON" : "OFF");

    g.setColour (paint::colour (palette::caption));
    if (captionBeside())
    {
        const float x = m.x + r + 12.0f;
        // Beside the cap, label lines sit 17 units apart from 22 above the centre, and the state
        // line starts 1 unit below them. For example, one line puts the state at m.y - 4.
        look::drawLines (g, label, { x, m.y - 22.0f, 124.0f, 17.0f * lines }, captionFont, juce::Justification::centredLeft, 17.0f);
        paint::drawText (g, state, { x, m.y - 22.0f + 17.0f * lines + 1.0f, 124.0f, 14.0f }, stateFont, stateColour,
                         juce::Justification::centredLeft);
    }
    else
    {
        look::drawLines (g, label, { m.x - 78.0f, m.y + r + 6.0f, 156.0f, 16.0f * lines }, captionFont, juce::Justification::centred, 16.0f);
        paint::drawText (g, state, { m.x - 40.0f, m.y + r + 6.0f + 16.0f * lines + 1.0f, 80.0f, 14.0f }, stateFont, stateColour);
    }
}

} // namespace orlo::ui
