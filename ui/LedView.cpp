/*
 * Draws one saturator lamp as a 48-unit square centred on its panel point. setLevel limits the
 * level to 0..1 and repaints only when it changes. paint puts the dark artwork down first, then
 * the lit artwork faded by the level, then an amber glow.
 */
#include "ui/LedView.h"

#include "ui/Artwork.h"
#include "ui/ControlPaint.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace orlo::ui
{

namespace
{

constexpr double kBoxSide = 48.0;

} // namespace

LedView::LedView (UiContext& c, DesignPoint centre)
    : context (c), centrePoint (centre)
{
    setInterceptsMouseClicks (false, false);
    setBounds (static_cast<int> (centre.x - kBoxSide / 2), static_cast<int> (centre.y - kBoxSide / 2),
               static_cast<int> (kBoxSide), static_cast<int> (kBoxSide));
}

void LedView::setLevel (double newLevel)
{
    // Examples: 0.6 stays 0.6, 1.7 becomes 1 and NaN becomes 0, so repeated or limited values cost
    // no repaint.
    newLevel = std::isnan (newLevel) ? 0.0 : std::clamp (newLevel, 0.0, 1.0);
    if (newLevel == level)
        return;
    level = newLevel;
    repaint();
}

void LedView::paint (juce::Graphics& g)
{
    // The box is centred on the lamp, whatever its truncated panel position.
    const juce::Point<float> m (static_cast<float> (kBoxSide / 2), static_cast<float> (kBoxSide / 2));
    const float scale = juce::Component::getApproximateScaleFactorForComponent (this);

    drawArtwork (context, g, "led_off", m.x, m.y, 26.0, scale);
    if (level > 0.0)
    {
        drawArtwork (context, g, "led_on", m.x, m.y, 26.0, scale, static_cast<float> (level));
        // Glow alpha is 35 % of the level: level 1 gives round(0.35 × 255) = 89, and level 0.5
        // gives round(44.625) = 45.
        const auto alpha = static_cast<juce::uint8> (std::lround (std::clamp (0.35 * level, 0.0, 1.0) * 255.0));
        paint::glow (g, m, 22.0f, 22.0f, paint::colour (palette::amber).withAlpha (alpha));
    }
}

} // namespace orlo::ui
