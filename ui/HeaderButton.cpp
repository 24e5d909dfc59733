/*
 * Draws the header buttons. Each setter stores its flag and repaints only when the value actually
 * changes. paintButton then draws from those flags: a rounded plate coloured by toggle state and
 * lightened for hover and press, and an outline that keyboard focus turns cyan. On top come an
 * optional status dot, and then either a book icon with left-aligned text or centred text beside
 * an optional chevron.
 */
#include "ui/HeaderButton.h"

#include "ui/ControlPaint.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>
#include <utility>

namespace orlo::ui
{

namespace
{

// Moves each colour channel towards white, keeping alpha.
juce::Colour lighten (juce::Colour c, double keep)
{
    // Computes 255 - (255 - x) * keep. A keep of 1 leaves a channel as it is, and a keep of 0
    // makes it 255. For example, x = 55 with keep 0.8 gives 95.
    const auto channel = [keep] (juce::uint8 x)
    { return static_cast<juce::uint8> (juce::roundToInt (255.0 - (255.0 - x) * keep)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

} // namespace

HeaderButton::HeaderButton (const juce::String& buttonText)
    : juce::Button (buttonText)
{
}

void HeaderButton::setDot (bool on)
{
    // std::exchange returns the old value, so only a real change triggers a repaint.
    if (std::exchange (dot, on) != on)
        repaint();
}

void HeaderButton::setAccent (bool on)
{
    if (std::exchange (accent, on) != on)
        repaint();
}

void HeaderButton::setBookIcon (bool on)
{
    if (std::exchange (bookIcon, on) != on)
        repaint();
}

void HeaderButton::setChevron (int direction)
{
    if (std::exchange (chevron, direction) != direction)
        repaint();
}

void HeaderButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float width = static_cast<float> (getWidth());
    const float height = static_cast<float> (getHeight());
    const juce::Rectangle<float> b (1.0f, 1.0f, width - 2.0f, height - 2.0f);
    const bool on = getToggleState();
    const bool enabled = isEnabled();

    auto fill = juce::Colour (on ? 0xe0e0861fu : 0xc708122au);
    // Hover or press lightens the fill once, and a press lightens it again on top. A disabled
    // button keeps the plain fill.
    if (enabled && (highlighted || down))
        fill = lighten (fill, 0.8474576);
    if (enabled && down)
        fill = lighten (fill, 0.7692308);
    g.setColour (fill);
    g.fillRoundedRectangle (b, 8.0f);

    // Keyboard focus replaces the usual outline with a thicker cyan one.
    if (hasKeyboardFocus (false))
    {
        g.setColour (paint::colour (palette::cyan));
        g.drawRoundedRectangle (b, 8.0f, 2.2f);
    }
    else
    {
        g.setColour (juce::Colour (accent ? palette::amber : (enabled ? 0xb28f9bb2u : 0x4c8f9bb2u)));
        g.drawRoundedRectangle (b, 8.0f, 1.1f);
    }

    auto textColour = juce::Colour (on ? 0xff1b1105u : (enabled ? palette::warmWhite : 0x738f9bb2u));
    float textArea = b.getWidth();
    const float cy = b.getCentreY();

    // The dot sits 13.5 units from the right edge and takes 18 units from the text width. Its
    // button's text is drawn in warm white even when the button is lit.
    if (dot)
    {
        paint::fillDisc (g, { width - 17.0f + 3.5f, cy }, 7.0f, paint::colour (palette::amber));
        textArea -= 18.0f;
        textColour = paint::colour (palette::warmWhite);
    }

    g.setFont (look::sans (15.0f, true, 0.06f));

    // The book icon takes the left of the plate: two pages spanning x 15 to 25 and 26.5 to 36.5,
    // vertically centred on cy, with the text starting at 41. This branch returns early, so no
    // chevron is drawn with it. The manual button, 124 wide, leaves 122 - 40 - 6 = 76 units for
    // its text.
    if (bookIcon)
    {
        const float v = cy - 9.0f;
        juce::Path pages;
        pages.addQuadrilateral (15.0f, v + 2.0f, 25.0f, v + 4.5f, 25.0f, v + 17.0f, 15.0f, v + 14.5f);
        pages.addQuadrilateral (26.5f, v + 4.5f, 36.5f, v + 2.0f, 36.5f, v + 14.5f, 26.5f, v + 17.0f);
        g.setColour (juce::Colour (enabled ? 0x38ffb447u : 0x388f9bb2u));
        g.fillPath (pages);
        g.setColour (juce::Colour (enabled ? palette::amber : 0x738f9bb2u));
        g.strokePath (pages, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const float wt = std::max (std::max (textArea - 40.0f, 0.0f) - 6.0f, 0.0f);
        g.setColour (paint::colour (palette::warmWhite));
        g.drawText (getButtonText(), juce::Rectangle<float> (41.0f, 1.0f, wt, height - 2.0f), juce::Justification::centredLeft, true);
        return;
    }

    if (chevron != 0)
    {
        // Draws a V of half-width 7 around x = width - 21. A positive direction starts it 4 above
        // centre and puts its tip 4 below, so it points down.
        const float x = width - 21.0f;
        const float d = chevron > 0 ? 4.0f : -4.0f;
        juce::Path mark;
        mark.startNewSubPath (x - 7.0f, cy - d);
        mark.lineTo (x, cy + d);
        mark.lineTo (x + 7.0f, cy - d);
        g.setColour (textColour);
        g.strokePath (mark, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Example: the Harmonics button, 150 wide, keeps 148 - 24 = 124 units, so its text is
        // centred in 112 units starting at x 7.
        textArea -= 24.0f;
    }

    g.setColour (textColour);
    // The text is clipped to the area left after the dot and the chevron, less 12.
    g.drawText (getButtonText(), juce::Rectangle<float> (7.0f, 1.0f, std::max (textArea - 12.0f, 0.0f), height - 2.0f),
                juce::Justification::centred, true);
}

} // namespace orlo::ui
