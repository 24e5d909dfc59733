/*
 * Small drawing helpers that the control paint routines build on, all working in the component's
 * design units. polar and centredOn do the placement, turning an angle measured clockwise from
 * straight up into a point and a point into a centred rectangle. The other routines each set their
 * own colour, fill or font before drawing, so callers need not prepare the graphics state between
 * calls.
 */
#include "ui/ControlPaint.h"

#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace orlo::ui::paint
{

juce::Point<float> polar (juce::Point<float> centre, double radius, double angleDeg) noexcept
{
    const double a = juce::degreesToRadians (angleDeg);
    // Sine for x and minus cosine for y put 0 degrees straight up and 90 to the right; radius 10
    // at 90 degrees gives the centre plus (10, 0).
    return { static_cast<float> (centre.x + radius * std::sin (a)),
             static_cast<float> (centre.y - radius * std::cos (a)) };
}

juce::Rectangle<float> centredOn (juce::Point<float> p, float w, float h) noexcept
{
    return { p.x - w / 2, p.y - h / 2, w, h };
}

int lineCount (const char* s) noexcept
{
    if (s == nullptr)
        return 0;
    // A non-null string has at least one line and each newline adds one, so "a\nb" counts 2.
    int lines = 1;
    for (; *s != 0; ++s)
        if (*s == '\n')
            ++lines;
    return lines;
}

juce::String text (const char* utf8)
{
    return utf8 != nullptr ? juce::String::fromUTF8 (utf8) : juce::String();
}

void drawText (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r,
               const juce::Font& font, juce::Colour c, juce::Justification j)
{
    g.setFont (font);
    g.setColour (c);
    // The false flag keeps text that does not fit from being shortened with an ellipsis.
    g.drawText (s, r, j, false);
}

void fillDisc (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour c)
{
    g.setColour (c);
    g.fillEllipse (centredOn (centre, diameter, diameter));
}

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness, juce::Colour c)
{
    g.setColour (c);
    g.drawEllipse (centredOn (centre, 2 * radius, 2 * radius), thickness);
}

void strokeSegment (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness, juce::Colour c)
{
    g.setColour (c);
    g.drawLine ({ a, b }, thickness);
}

void focusCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    strokeCircle (g, centre, radius, 2.2f, colour (palette::cyan));
}

void focusRoundedSquare (juce::Graphics& g, juce::Point<float> centre, float side, float corner)
{
    g.setColour (colour (palette::cyan));
    g.drawRoundedRectangle (centredOn (centre, side, side), corner, 2.2f);
}

void pointer (juce::Graphics& g, juce::Point<float> m, float r, double angleDeg)
{
    const auto from = polar (m, 0.12 * r, angleDeg);
    const auto to = polar (m, 0.9 * r, angleDeg);

    juce::Path shadow;
    // The shadow is the same segment moved right and down, drawn wider and translucent before the
    // line so the line sits on top of it.
    shadow.startNewSubPath (from + juce::Point<float> (0.9f, 1.5f));
    shadow.lineTo (to + juce::Point<float> (0.9f, 1.5f));
    g.setColour (juce::Colour (0x73000000));
    g.strokePath (shadow, juce::PathStrokeType (4.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    g.setColour (colour (palette::warmWhite));
    g.strokePath (line, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void readout (juce::Graphics& g, juce::Rectangle<float> box, bool highlighted, const juce::String* value)
{
    g.setColour (colour (palette::readoutFill));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (colour (highlighted ? palette::cyan : palette::readoutOutline));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);
    // A null value draws only the box, as while the value is being typed.
    if (value != nullptr)
        drawText (g, *value, box, look::sans (13.0f, false, 0.0f), colour (palette::warmWhite));
}

void glow (juce::Graphics& g, juce::Point<float> centre, float discRadius, float fadeRadius, juce::Colour inner)
{
    // The last argument makes the gradient radial, with its edge point fadeRadius to the right of
    // the centre, so alpha reaches zero at that distance from the centre.
    juce::ColourGradient gradient (inner, centre, inner.withAlpha (0.0f), centre.translated (fadeRadius, 0.0f), true);
    g.setGradientFill (gradient);
    g.fillEllipse (centredOn (centre, 2 * discRadius, 2 * discRadius));
}

} // namespace orlo::ui::paint
