/*
 * Runs the six-position lever. The pointer's direction from the hub chooses a position through
 * leverIndexAt, while the keys, the wheel and a double-click step or set the stored value through
 * ControlBase's writing helpers. A press opens a gesture, each drag writes only when the position
 * changes, and the release closes the gesture; the other inputs write once each. Painting draws
 * the scale arc, the marks with the selected number highlighted, the end and centre legends, the
 * lever rotated to the pointer angle over a shadow, and the caption.
 */
#include "ui/LeverControl.h"

#include "ui/Artwork.h"
#include "ui/ControlMath.h"
#include "ui/ControlPaint.h"
#include "ui/KnobControl.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace orlo::ui
{

namespace
{

// hitTest never lets the grab radius fall below minimumSpan of this many pixels.
constexpr float kMinBodyPixels = 14.0f;
// The position ring (13) plus a finger's width beyond it.
constexpr float kRingReach = 13.0f;
// Added to the lever's reach, so a press a little past the tip still grabs the lever.
constexpr float kGrabBeyondTip = 27.0f;

// Maps keys 1..6 to positions 0..5, whether they come from the main row, the number pad or the
// typed character; for example '4' gives 3. Any other key gives -1.
int digitPosition (const juce::KeyPress& key) noexcept
{
    const int code = key.getKeyCode();
    if (code >= '1' && code <= '6')
        return code - '1';
    if (code >= juce::KeyPress::numberPad1 && code <= juce::KeyPress::numberPad6)
        return code - juce::KeyPress::numberPad1;
    const auto c = key.getTextCharacter();
    if (c >= '1' && c <= '6')
        return static_cast<int> (c - '1');
    return -1;
}

} // namespace

LeverControl::LeverControl (UiContext& c, const ControlSpec& s)
    : ControlBase (c, s)
{
}

double LeverControl::artworkWidth() const noexcept
{
    return spec.size / 0.981047;
}

float LeverControl::reach() const
{
    // Fits the artwork's width minus both margins to artworkWidth and scales its height by the
    // same factor. pivotY of that height is the hub-to-tip distance. Example: width 100, margin 10
    // and artworkWidth 160 give a factor of 2, so height 200 draws 400 tall, and pivotY 0.4 gives
    // 160. A missing artwork, or one with no width left after its margins, gives 0.
    const auto size = artworkSize (context, "lever");
    if (! size || size->width - 2 * size->margin <= 0)
        return 0.0f;
    const double drawnHeight = size->height * artworkWidth() / (size->width - 2 * size->margin);
    return static_cast<float> (size->pivotY * drawnHeight);
}

int LeverControl::indexAt (juce::Point<float> p) const noexcept
{
    const auto m = centre();
    return leverIndexAt ({ p.x, p.y }, { m.x, m.y });
}

bool LeverControl::hitTest (int x, int y)
{
    const auto m = centre();
    const juce::Point<float> p (static_cast<float> (x), static_cast<float> (y));
    // The hit area is a disc around the hub of radius reach plus 27 (or the minimum span if
    // larger). Points more than 0.55 × size below the hub miss even inside that disc.
    const float limit = std::max (minimumSpan (kMinBodyPixels), reach() + kGrabBeyondTip);
    return p.getDistanceFrom (m) <= limit && p.y <= m.y + 0.55f * static_cast<float> (spec.size);
}

void LeverControl::moveTo (juce::Point<float> p)
{
    const double position = static_cast<double> (indexAt (p));
    // A drag that stays within one position sends no writes.
    if (storedDiffers (position, currentStored))
        writeDuringGesture (position);
}

void LeverControl::mouseDown (const juce::MouseEvent& e)
{
    // The gesture is opened before the first write, so the position under the press is part of it.
    beginGesture();
    dragging = true;
    moveTo (e.position);
}

void LeverControl::mouseDrag (const juce::MouseEvent& e)
{
    // Drags that arrive without a preceding press on this control are ignored.
    if (dragging)
        moveTo (e.position);
}

void LeverControl::mouseUp (const juce::MouseEvent&)
{
    // The gesture is closed even when the press wrote nothing.
    dragging = false;
    endGesture();
}

void LeverControl::mouseDoubleClick (const juce::MouseEvent&)
{
    setOnce (def.defaultValue);
}

void LeverControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without keyboard focus the wheel goes to the default handling, so the stored value is only
    // stepped by the wheel after the lever has been focused.
    if (! hasKeyboardFocus (false))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    const int direction = wheelDirection (wheel);
    if (direction != 0)
        setIfChanged (stepStored (def, currentStored, direction, StepSize::normal));
}

bool LeverControl::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();

    int direction = 0;
    // Page Up and Page Down step with any modifiers held. The arrows step only when no modifier is
    // held, so modified arrows fall through unhandled. Up and right raise the value; down and left
    // lower it.
    if (code == juce::KeyPress::pageUpKey || (plain && (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)))
        direction = 1;
    else if (code == juce::KeyPress::pageDownKey || (plain && (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)))
        direction = -1;

    if (direction != 0)
    {
        setIfChanged (stepStored (def, currentStored, direction, StepSize::normal));
        return true;
    }
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        // End sets the upper endpoint and Home the lower one.
        setOnce (endpointStored (def, code == juce::KeyPress::endKey));
        return true;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        setOnce (def.defaultValue);
        return true;
    }
    // Digits write the position directly: key 1 writes 0 and key 6 writes 5.
    if (const int position = digitPosition (key); position >= 0)
    {
        setOnce (static_cast<double> (position));
        return true;
    }
    return false;
}

void LeverControl::paint (juce::Graphics& g)
{
    paintFramed (
        g,
        [this] (juce::Graphics& gg) { paintFace (gg); },
        [this] (juce::Graphics& gg) { paint::focusCircle (gg, centre(), static_cast<float> (spec.size / 2 + 5)); });
}

void LeverControl::paintFace (juce::Graphics& g)
{
    const auto m = centre();
    // Everything on the face is placed around a ring 13 units past the tip: the arc sits 11 inside
    // it, ticks run from ring−15 to ring−8, and numbers sit at ring+4.
    const float ring = reach() + kRingReach;
    const auto legend = paint::colour (palette::legend);

    {
        juce::Path arc;
        const float radius = ring - 11.0f;
        arc.addCentredArc (m.x, m.y, radius, radius, 0.0f,
                           juce::degreesToRadians (-60.0f), juce::degreesToRadians (60.0f), true);
        g.setColour (legend);
        g.strokePath (arc, juce::PathStrokeType (1.2f));
    }

    // Both angles are rounded to whole degrees, so the mark at the pointer's angle is matched
    // despite floating-point differences.
    const long selected = std::lround (pointerAngleDeg (def, currentStored));
    for (const auto& mark : scaleMarks (spec))
    {
        paint::strokeSegment (g, paint::polar (m, ring - 15.0f, mark.angleDeg), paint::polar (m, ring - 8.0f, mark.angleDeg), 1.4f, legend);
        const bool isSelected = std::lround (mark.angleDeg) == selected;
        paint::drawText (g, juce::String::fromUTF8 (mark.text.c_str()),
                         paint::centredOn (paint::polar (m, ring + 4.0f, mark.angleDeg), 28.0f, 18.0f),
                         isSelected ? look::sans (16.5f, true, 0.0f) : look::sans (14.5f, false, 0.0f),
                         paint::colour (isSelected ? palette::warmWhite : palette::leverNumber));
    }

    const auto legendFont = look::serif (13.5f, true, 0.0f);
    const auto amber = paint::colour (palette::amber);
    // 0.866 and 0.5 are sin 60° and cos 60°, so the end legends line up with the ±60° ends of the
    // arc at radius ring+4. Example: ring 100 puts them 90.1 to either side and 52 above the hub.
    const float side = 0.866f * (ring + 4.0f);
    const float y = m.y - 0.5f * (ring + 4.0f);
    if (spec.lowLabel != nullptr)
        paint::drawText (g, paint::text (spec.lowLabel), { m.x - side - 52.0f, y - 20.0f, 42.0f, 16.0f }, legendFont, amber,
                         juce::Justification::centredRight);
    if (spec.highLabel != nullptr)
        paint::drawText (g, paint::text (spec.highLabel), { m.x + side + 10.0f, y - 20.0f, 42.0f, 16.0f }, legendFont, amber,
                         juce::Justification::centredLeft);
    if (spec.centreLabel != nullptr)
        paint::drawText (g, paint::text (spec.centreLabel), { m.x - 30.0f, m.y - ring - 28.0f, 60.0f, 16.0f }, legendFont, amber);

    {
        // The saved state confines the rotation to the lever. The translucent silhouette is drawn
        // first, offset by (2, 3), so the lever covers it and it reads as a shadow.
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (static_cast<float> (juce::degreesToRadians (pointerAngleDeg (def, currentStored))), m.x, m.y));
        g.setColour (juce::Colour (0x47000000));
        drawArtworkSilhouette (context, g, "lever", m.x + 2.0, m.y + 3.0, artworkWidth(), pixelScale());
        drawArtwork (context, g, "lever", m.x, m.y, artworkWidth(), pixelScale());
    }

    // The caption sits 60 below the hub in a 224-wide box; line breaks in the label become
    // separate 17-unit rows.
    g.setColour (paint::colour (palette::caption));
    look::drawLines (g, paint::text (spec.label), { m.x - 112.0f, m.y + 60.0f, 224.0f, 17.0f },
                     look::sans (14.0f, true, 0.07f), juce::Justification::centred, 17.0f);
}

} // namespace orlo::ui
