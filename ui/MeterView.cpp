/*
 * Draws one channel's gain-reduction meter and decides when it needs redrawing. setValues stores
 * the needle and readout values, then compares the needle angle and readout text they produce with
 * the last painted pair, so the meter repaints only on a visible change. paint draws, in this
 * order: the face artwork, the scale inside the rounded window clip, the rotated needle with its
 * shadow, the readout plate over the needle, and last the sheen over the whole window. All
 * positions come from meterLayout.
 */
#include "ui/MeterView.h"

#include "ui/Artwork.h"
#include "ui/ControlPaint.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace orlo::ui
{

namespace
{

// A needle turn smaller than this many degrees from the last painted angle does not trigger a
// repaint on its own.
constexpr double kMinAngleChangeDeg = 0.05;

std::string oneDecimal (double x)
{
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the global locale is, so the
    // readout and the text compared against paintedReadout stay stable. Fixed format with
    // precision 1 turns 3.21 into "3.2".
    out.imbue (std::locale::classic());
    out.setf (std::ios::fixed);
    out.precision (1);
    out << x;
    return out.str();
}

juce::Point<float> point (DesignPoint p) noexcept
{
    return { static_cast<float> (p.x), static_cast<float> (p.y) };
}

// The arc runs around the pivot from fromDeg to toDeg. Degrees are converted to the radians
// addCentredArc takes, and the final true starts a new sub-path.
juce::Path arc (DesignPoint pivot, double radius, double fromDeg, double toDeg)
{
    juce::Path path;
    const auto r = static_cast<float> (radius);
    path.addCentredArc (static_cast<float> (pivot.x), static_cast<float> (pivot.y), r, r, 0.0f,
                        static_cast<float> (juce::degreesToRadians (fromDeg)),
                        static_cast<float> (juce::degreesToRadians (toDeg)), true);
    return path;
}

} // namespace

MeterView::MeterView (UiContext& c, Region region)
    : context (c),
      paintedAngle (meterAngleDeg (0.0)),
      paintedReadout (oneDecimal (0.0))
{
    // Clicks pass through to whatever lies beneath the meter.
    setInterceptsMouseClicks (false, false);
    const auto r = meterRect (region);
    setBounds (juce::roundToInt (r.x), juce::roundToInt (r.y), juce::roundToInt (r.w), juce::roundToInt (r.h));
}

juce::String MeterView::readoutText() const
{
    return "GR " + juce::String (oneDecimal (grDb)) + " dB";
}

bool MeterView::setValues (double newNeedleDb, double newGrDb)
{
    // A non-finite reduction reads as 0.0 before it reaches the formatter. The needle value is
    // stored as given.
    if (! std::isfinite (newGrDb))
        newGrDb = 0.0;
    needleDb = newNeedleDb;
    grDb = newGrDb;

    // Compared with what was last asked for, not with the previous call: a needle
    // creeping a little each frame must still get there.
    const double angle = meterAngleDeg (needleDb);
    auto text = oneDecimal (grDb);
    // Example: a needle drifting 0.03 degrees per frame does not repaint after one frame (0.03 ≤
    // 0.05) but does on the second (0.06). Readout changes are caught at the shown precision, so a
    // move from 3.21 to 3.24 stays "3.2" and causes no repaint by itself.
    if (std::abs (angle - paintedAngle) > kMinAngleChangeDeg || text != paintedReadout)
    {
        paintedAngle = angle;
        paintedReadout = std::move (text);
        repaint();
        return true;
    }
    return false;
}

juce::Rectangle<float> MeterView::readoutBox()
{
    const auto c = point (meterLayout().readoutCentre);
    // A 110 by 16 box centred on the layout's readout centre.
    return { c.x - 55.0f, c.y - 8.0f, 110.0f, 16.0f };
}

void MeterView::paintReadout (juce::Graphics& g, float scale)
{
    // The readout sits on a piece of the face in front of the needle, so that a needle
    // resting on it (2 to 3 dB, everyday on a bus) never runs through the figures.
    const auto& L = meterLayout();
    const auto box = readoutBox();
    // The plate is the box grown by kPlateMargin on every side, so 116 by 22.
    const auto plate = box.expanded (kPlateMargin);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (plate, kPlateCorner);
        g.reduceClipRegion (outline);
        // Opaque even without the artwork.
        g.fillAll (juce::Colour (kPlatePaper));
        drawArtwork (context, g, "meter", L.face.x + L.face.w / 2, L.face.y + L.face.h / 2, 560.0, scale);
    }
    // The saved state has already restored the clip here. The edge is inset by half its 1-unit
    // stroke so it lies within the plate.
    g.setColour (juce::Colour (kPlateEdge));
    g.drawRoundedRectangle (plate.reduced (0.5f), kPlateCorner, 1.0f);

    paint::drawText (g, readoutText(), box, look::sans (12.5f, true, 0.05f), juce::Colour (0xe63a2410));
}

void MeterView::paint (juce::Graphics& g)
{
    const auto& L = meterLayout();
    // The component's approximate display scale, passed to every artwork draw.
    const float scale = juce::Component::getApproximateScaleFactorForComponent (this);
    const auto ink = paint::colour (palette::meterInk);
    const auto red = paint::colour (palette::meterRed);
    const auto pivot = point (L.pivot);
    const double R = L.arcRadius;

    drawArtwork (context, g, "meter", L.face.x + L.face.w / 2, L.face.y + L.face.h / 2, 560.0, scale);

    // Everything after this is clipped to the window's rounded opening; the face artwork drawn
    // above is not.
    const juce::Graphics::ScopedSaveState saved (g);
    const auto window = paint::rect (L.window.x, L.window.y, L.window.w, L.window.h);
    {
        juce::Path clip;
        clip.addRoundedRectangle (window.reduced (static_cast<float> (L.windowInset)), static_cast<float> (L.windowCorner));
        g.reduceClipRegion (clip);
    }

    paint::drawText (g, "GAIN REDUCTION", { window.getCentreX() - 110.0f, window.getY() + 5.0f, 220.0f, 14.0f },
                     look::sans (11.5f, true, 0.32f), juce::Colour (0xd93a2410));

    g.setColour (ink);
    g.strokePath (arc (L.pivot, R, L.minAngle, L.maxAngle), juce::PathStrokeType (1.7f));
    g.setColour (red);
    // The red band runs from the 0 dB angle to the end of the scale. It sits 2.2 units outside the
    // main arc and is drawn thicker.
    g.strokePath (arc (L.pivot, R + 2.2, meterAngleDeg (0.0), L.maxAngle), juce::PathStrokeType (4.2f));

    // Minor ticks are 5 units long and end on the arc.
    for (const double a : L.minorTicks)
        paint::strokeSegment (g, paint::polar (pivot, R - 5.0, a), paint::polar (pivot, R, a), 1.0f, ink);

    const auto markFont = look::sans (13.5f, true, 0.0f);
    for (const auto& mark : L.marks)
    {
        const auto c = mark.red ? red : ink;
        // Red marks reach 2 units past the arc, into the red band. Labels are centred 15.5 units
        // outside the arc in a 40 by 16 box.
        paint::strokeSegment (g, paint::polar (pivot, R - 9.0, mark.angleDeg),
                              paint::polar (pivot, mark.red ? R + 2.0 : R, mark.angleDeg), 1.7f, c);
        paint::drawText (g, juce::String::fromUTF8 (mark.label.c_str()),
                         paint::centredOn (paint::polar (pivot, R + 15.5, mark.angleDeg), 40.0f, 16.0f), markFont, c);
    }

    // The needle is drawn only when the artwork reports a size. Its width is the artwork width
    // minus a margin on each side, times needleScale.
    if (const auto needle = artworkSize (context, "needle"))
    {
        const double width = L.needleScale * (needle->width - 2 * needle->margin);
        const juce::Graphics::ScopedSaveState rotated (g);
        // The rotation is about the pivot by the needle's angle. The shadow's 2 and 3 unit offset
        // is applied inside this rotation, so it turns with the needle. The silhouette is drawn
        // first so the needle covers it.
        g.addTransform (juce::AffineTransform::rotation (static_cast<float> (juce::degreesToRadians (meterAngleDeg (needleDb))), pivot.x, pivot.y));
        g.setColour (juce::Colour (0x38000000));
        drawArtworkSilhouette (context, g, "needle", L.pivot.x + 2.0, L.pivot.y + 3.0, width, scale);
        drawArtwork (context, g, "needle", L.pivot.x, L.pivot.y, width, scale);
    }

    // Drawn after the needle, so the plate hides the needle where the two cross.
    paintReadout (g, scale);

    {
        // Both gradients are vertical because their two points share x. The first is a dark band
        // fading out over the top 14 units. The second is a light sheen from 6 units down to half
        // the window's height. Both lie over everything, the readout included.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x42000000), 0.0f, window.getY(),
                                                 juce::Colour (0x00000000), 0.0f, window.getY() + 14.0f, false));
        g.fillRect (window);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x29ffffff), 0.0f, window.getY() + 6.0f,
                                                 juce::Colour (0x00ffffff), 0.0f, window.getY() + window.getHeight() / 2.0f, false));
        g.fillRect (window);
    }
}

} // namespace orlo::ui
