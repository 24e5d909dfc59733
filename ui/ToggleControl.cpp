/*
 * A two-state switch. A click on either side of the lever sets that side, a click near the lever
 * flips it, and keys set or flip it. Every change goes through setOnce(). hitTest() widens the
 * target to a minimum size in screen pixels, and paint() draws the lever artwork with the active
 * side's label in amber.
 */
#include "ui/ToggleControl.h"

#include "ui/Artwork.h"
#include "ui/ControlPaint.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace orlo::ui
{

namespace
{

// The minimum target size in screen pixels, passed to hitRect() with the window scale.
constexpr double kMinTargetPixels = 28.0;
// A press that wanders further than this (screen pixels) before release is not a click.
constexpr int kClickSlopPixels = 6;

} // namespace

ToggleControl::ToggleControl (UiContext& c, const ControlSpec& s)
    : ControlBase (c, s)
{
}

bool ToggleControl::hitTest (int x, int y)
{
    const auto m = centre();
    // The hit box is 280 × 100 canvas units around the centre, widened by hitRect() when the
    // window scale makes it too small on screen.
    const auto r = hitRect ({ m.x - 140.0, m.y - 50.0, 280.0, 100.0 }, windowScale(), kMinTargetPixels);
    return paint::rect (r.x, r.y, r.w, r.h).contains (static_cast<float> (x), static_cast<float> (y));
}

void ToggleControl::mouseDown (const juce::MouseEvent& e)
{
    // The press position is kept for mouseUp()'s check on how far the pointer moved.
    pressPosition = e.position;
}

void ToggleControl::mouseUp (const juce::MouseEvent& e)
{
    // A release outside the control cancels the click.
    if (! getLocalBounds().toFloat().contains (e.position))
        return;
    // The distance in component units times the window scale gives screen pixels. Example: 10
    // units at scale 0.5 is 5 pixels, still a click.
    const double moved = e.position.getDistanceFrom (pressPosition) * windowScale();
    if (juce::roundToInt (moved) > kClickSlopPixels)
        return;

    const double x = e.position.x - centre().x;
    // Within 0.7 × size of the centre the switch flips. Example: for size 40 that is 28 units;
    // beyond that the side of the press decides.
    if (std::abs (x) <= 0.7 * spec.size)
        setOnce (currentStored >= 0.5 ? 0.0 : 1.0);
    else
        setOnce (x < 0.0 ? 0.0 : 1.0);
}

bool ToggleControl::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();

    // Home and End set the low or high state even with modifier keys held.
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        setOnce (code == juce::KeyPress::endKey ? 1.0 : 0.0);
        return true;
    }
    // The remaining keys act only without modifiers.
    if (! plain)
        return false;
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        setOnce (currentStored >= 0.5 ? 0.0 : 1.0);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
    {
        setOnce (1.0);
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
    {
        setOnce (0.0);
        return true;
    }
    return false;
}

void ToggleControl::paint (juce::Graphics& g)
{
    paintFramed (
        g,
        [this] (juce::Graphics& gg) { paintFace (gg); },
        [this] (juce::Graphics& gg) { paint::focusCircle (gg, centre(), static_cast<float> (0.62 * spec.size)); });
}

void ToggleControl::paintFace (juce::Graphics& g)
{
    const auto m = centre();
    // A stored value at or above 0.5 draws the up lever and lights the high label; below 0.5 draws
    // the down lever and lights the low label.
    const bool modern = currentStored >= 0.5;
    drawArtwork (context, g, modern ? "toggle_up" : "toggle_down", m.x, m.y, spec.size / 0.982266, pixelScale());

    const auto font = look::sans (15.0f, true, 0.1f);
    const auto active = paint::colour (palette::amber);
    const auto inactive = paint::colour (palette::legend);
    paint::drawText (g, paint::text (spec.lowLabel), { m.x - 150.0f, m.y - 10.0f, 98.0f, 20.0f }, font,
                     modern ? inactive : active, juce::Justification::centredRight);
    paint::drawText (g, paint::text (spec.highLabel), { m.x + 52.0f, m.y - 10.0f, 98.0f, 20.0f }, font,
                     modern ? active : inactive, juce::Justification::centredLeft);
}

} // namespace orlo::ui
