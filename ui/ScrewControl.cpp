/*
 * Draws a knob-behaving control as a screw in a recess. paint() hands paintFace and a focus ring
 * to paintFramed. paintFace draws three marker dots (the one at 0° in amber), an optional centre
 * label, the recess, the screw artwork and pointer dot rotated to the stored value, the readout
 * and the caption.
 */
#include "ui/ScrewControl.h"

#include "ui/Artwork.h"
#include "ui/ControlMath.h"
#include "ui/ControlPaint.h"
#include "ui/Look.h"
#include "ui/Palette.h"

namespace orlo::ui
{

ScrewControl::ScrewControl (UiContext& c, const ControlSpec& s)
    : KnobControl (c, s)
{
}

void ScrewControl::paint (juce::Graphics& g)
{
    paintFramed (
        g,
        [this] (juce::Graphics& gg) { paintFace (gg); },
        [this] (juce::Graphics& gg)
        {
            // The focus ring is left out while a text editor is open on the control.
            if (getTextEditor() == nullptr)
                paint::focusCircle (gg, centre(), bodyRadius() + 3.0f);
        });
}

void ScrewControl::paintFace (juce::Graphics& g)
{
    const auto m = centre();
    const float r = bodyRadius();

    // The markers sit 7 units outside the body, at -135°, 135° and 0°.
    paint::fillDisc (g, paint::polar (m, r + 7.0, -135.0), 4.0f, paint::colour (palette::legend));
    paint::fillDisc (g, paint::polar (m, r + 7.0, 135.0), 4.0f, paint::colour (palette::legend));
    paint::fillDisc (g, paint::polar (m, r + 7.0, 0.0), 4.0f, paint::colour (palette::amber));

    if (spec.centreLabel != nullptr)
        paint::drawText (g, paint::text (spec.centreLabel), { m.x - 40.0f, m.y - r - 25.0f, 80.0f, 14.0f },
                         look::sans (11.5f, true, 0.12f), paint::colour (palette::amber));

    paint::fillDisc (g, m.translated (0.0f, 1.0f), 2.0f * r, juce::Colour (0x80000000));
    paint::strokeCircle (g, m, r, 1.2f, paint::colour (palette::readoutOutline));

    {
        // The saved state confines the rotation to the screw and its dot, so the readout and
        // caption stay upright.
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (static_cast<float> (juce::degreesToRadians (pointerAngleDeg (def, currentStored))), m.x, m.y));
        drawArtwork (context, g, "screw", m.x, m.y, 0.82 * spec.size, pixelScale());
        // The dot is placed 0.7 r above the centre before rotation, so it turns with the screw to
        // point at the value.
        const auto dot = m.translated (0.0f, -0.7f * r);
        paint::fillDisc (g, dot, 7.2f, juce::Colour (0x99000000));
        paint::fillDisc (g, dot, 5.2f, paint::colour (palette::warmWhite));
    }

    paintReadout (g);

    paint::drawText (g, paint::text (spec.label), { m.x - 60.0f, readoutRect().getY() + 22.0f, 120.0f, 15.0f },
                     look::sans (12.5f, true, 0.1f), paint::colour (palette::caption));
}

} // namespace orlo::ui
