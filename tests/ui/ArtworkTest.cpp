// The committed panel images: their resources, sizes, margins, centres and pivots, and
// contact sheets of them at 100 % and 200 % for people to look at.

#include "ui/Layout.h"
#include "ui/UiAssets.h"

#include "BinaryData.h"

#include "ScaleAgreement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

using orlo::ui::AssetSpec;
using orlo::ui::kAssets;

namespace
{

// Every dot becomes an underscore, so "knob.png" becomes the resource name "knob_png".
juce::String resourceNameOf (const AssetSpec& spec)
{
    return juce::String (spec.file).replaceCharacter ('.', '_');
}

juce::Image decodeResource (const AssetSpec& spec)
{
    int size = 0;
    const void* data = BinaryData::getNamedResource (resourceNameOf (spec).toRawUTF8(), size);
    // A missing resource gives an invalid Image, which the tests catch through isValid or the size
    // checks.
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

// Returns the table entry whose name matches exactly.
const AssetSpec& specOf (const char* name)
{
    for (const auto& spec : kAssets)
        if (std::strcmp (spec.name, name) == 0)
            return spec;
    // Throws with the name itself as the message, so a misspelled name fails the test loudly
    // instead of measuring nothing.
    throw std::logic_error (name);
}

// How solid a pixel is: only the last few alpha steps count, so that the soft shadows some
// parts carry (never above 70 %), even under an anti-aliased edge, do not.
double solidity (const juce::Image& image, int x, int y)
{
    // Alpha 255 gives 1, alpha 245 gives 0.5, and anything at or below 235 gives 0.
    return std::clamp ((image.getPixelAt (x, y).getAlpha() - 235) / 20.0, 0.0, 1.0);
}

// The solid extent of one pixel row, weighted by solidity, so partly solid edge pixels count in
// part.
struct RowMeasure
{
    double width = 0;   // solid pixels
    double centreX = 0; // their centroid
};

// The centroid takes each pixel's centre at x + 0.5. For example, two fully solid pixels at x = 3
// and 4 give width 2 and moment 3.5 + 4.5 = 8, so centreX is 4. A row with nothing solid reports
// centreX 0.
RowMeasure measureRow (const juce::Image& image, int row)
{
    RowMeasure m;
    double moment = 0;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const double s = solidity (image, x, row);
        m.width += s;
        moment += s * (x + 0.5);
    }
    m.centreX = m.width > 0 ? moment / m.width : 0;
    return m;
}

// The row measure at a height between pixel rows (rows are centred on j + 0.5).
RowMeasure measureAt (const juce::Image& image, double y)
{
    // Example: y = 10.25 gives f = 9.75, j = 9 and t = 0.75, so the result is a quarter of row 9
    // and three quarters of row 10. Rows j and j + 1 must both lie in the image.
    const double f = y - 0.5;
    const int j = static_cast<int> (std::floor (f));
    const double t = f - j;
    const auto a = measureRow (image, j), b = measureRow (image, j + 1);
    return { a.width + (b.width - a.width) * t, a.centreX + (b.centreX - a.centreX) * t };
}

} // namespace

// Checks that the generated resource table lists the twelve images in this order, each name being
// its file name with the dot replaced, and that the name lookup also returns the original file
// name.
TEST (PanelImages, ResourcesAreNamedAfterTheirFilesInTableOrder)
{
    static const char* const expected[] = { "button_off_png", "button_on_png", "chassis_png", "knob_png",
                                            "led_off_png", "led_on_png", "lever_png", "meter_png",
                                            "needle_png", "screw_png", "toggle_down_png", "toggle_up_png" };
    ASSERT_GE (BinaryData::namedResourceListSize, 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], expected[i]);
        const juce::String original (BinaryData::originalFilenames[i]);
        EXPECT_EQ (original.replaceCharacter ('.', '_'), juce::String (expected[i]));
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (expected[i])), original);
    }

    // The lookup must reject null, the empty string, the dotted file name, wrong case and a
    // trailing space, matching only the exact resource name.
    for (const char* bad : { static_cast<const char*> (nullptr), "", "knob.png", "KNOB_png", "knob_png " })
    {
        // Size starts at 123 so the check below proves the lookup writes 0 on a miss rather than
        // leaving it alone.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (bad, size), nullptr) << (bad == nullptr ? "null" : bad);
        EXPECT_EQ (size, 0);
    }
}

// Every table image must decode at its declared pixel size. An image with a margin must be ARGB,
// fully transparent throughout that margin, and have at least one fully opaque pixel.
TEST (PanelImages, EveryImageDecodesAtItsSizeWithItsMargin)
{
    for (const auto& spec : kAssets)
    {
        SCOPED_TRACE (spec.name);
        const auto image = decodeResource (spec);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), spec.pixelWidth);
        EXPECT_EQ (image.getHeight(), spec.pixelHeight);

        // A margin of 0 marks the one image expected without an alpha channel; the margin checks
        // are skipped for it.
        if (spec.margin == 0)
        {
            // the chassis: a photograph without alpha
            EXPECT_EQ (image.getFormat(), juce::Image::RGB);
            continue;
        }

        ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
        int strayed = 0, solid = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // With a margin of 4 on a 100-pixel-wide image, columns 0 to 3 and 96 to 99 are
                // margin, and likewise for rows.
                const bool inMargin = x < spec.margin || y < spec.margin
                                   || x >= image.getWidth() - spec.margin || y >= image.getHeight() - spec.margin;
                const auto alpha = image.getPixelAt (x, y).getAlpha();
                strayed += inMargin && alpha != 0;
                // Counting fully opaque pixels catches an image that decodes but is blank.
                solid += alpha == 255;
            }
        EXPECT_EQ (strayed, 0);
        EXPECT_GT (solid, 0);
    }
}

// A detail picture is the same drawing, larger: averaged down by its factor it must
// give its image back, or the panel would place it wrongly.
TEST (PanelImages, DetailsAreTheirImagesEnlarged)
{
    // Each detail names its base image and an integer factor f. Every base pixel is compared with
    // the mean of the f by f block of detail pixels that covers it.
    for (const auto& detail : orlo::ui::kDetails)
    {
        SCOPED_TRACE (detail.file);
        const auto& spec = specOf (detail.name);
        const auto base = decodeResource (spec);
        int size = 0;
        const void* data = BinaryData::getNamedResource (juce::String (detail.file).replaceCharacter ('.', '_').toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        const auto large = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        // The detail must be exactly f times the base in each direction, or the block averaging
        // below would not line up.
        ASSERT_EQ (large.getWidth(), spec.pixelWidth * detail.factor);
        ASSERT_EQ (large.getHeight(), spec.pixelHeight * detail.factor);
        EXPECT_EQ (large.getFormat(), base.getFormat());

        const int f = detail.factor;
        double difference = 0;
        int strayed = 0;
        // BitmapData reads the detail's pixels once, instead of going through getPixelAt for every
        // sample.
        const juce::Image::BitmapData in (large, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < spec.pixelHeight; ++y)
            for (int x = 0; x < spec.pixelWidth; ++x)
            {
                double sum[4] {};
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i)
                    {
                        const auto c = in.getPixelColour (x * f + i, y * f + j);
                        sum[0] += c.getAlpha();
                        sum[1] += c.getRed();
                        sum[2] += c.getGreen();
                        sum[3] += c.getBlue();
                        // The margin is tested in base coordinates, so the detail's transparent
                        // margin is f times as wide.
                        const bool inMargin = x < spec.margin || y < spec.margin || x >= spec.pixelWidth - spec.margin
                                           || y >= spec.pixelHeight - spec.margin;
                        strayed += inMargin && c.getAlpha() != 0;
                    }
                const auto b = base.getPixelAt (x, y);
                // The sum covers all four channels, each the absolute gap between the block mean
                // and the base pixel; the check below divides by four times the pixel count.
                difference += std::abs (sum[0] / (f * f) - b.getAlpha()) + std::abs (sum[1] / (f * f) - b.getRed())
                            + std::abs (sum[2] / (f * f) - b.getGreen()) + std::abs (sum[3] / (f * f) - b.getBlue());
            }
        EXPECT_EQ (strayed, 0);
        // Mean difference per channel, in 8-bit steps: a little for the finer sampling and
        // grain, far less than a part drawn a pixel off would make.
        EXPECT_LT (difference / (4.0 * spec.pixelWidth * spec.pixelHeight), 4.0);
    }
}

// The solidity-weighted centroid of each round part must lie within 0.35 pixel of the image
// centre. Pixel centres sit at x + 0.5, so on a 200-pixel image the centre is 100.
TEST (PanelImages, RoundPartsAreCentred)
{
    for (const char* name : { "knob", "button_off", "button_on", "led_off", "led_on", "screw" })
    {
        SCOPED_TRACE (name);
        const auto image = decodeResource (specOf (name));
        double sum = 0, mx = 0, my = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const double s = solidity (image, x, y);
                sum += s;
                mx += s * (x + 0.5);
                my += s * (y + 0.5);
            }
        ASSERT_GT (sum, 0);
        EXPECT_NEAR (mx / sum, image.getWidth() * 0.5, 0.35);
        EXPECT_NEAR (my / sum, image.getHeight() * 0.5, 0.35);
    }
}

TEST (PanelImages, TurningPartsHaveTheirAxleOnThePivot)
{
    // The round hub (the lever's base, the needle's hub, the toggle's washer) must be
    // centred on the pivot: the row through the pivot is centred on it, and rows equally
    // far above and below it are equally wide.
    struct Case
    {
        const char* name;
        double nearRow, farRow; // distances from the pivot inside the hub
    };
    // nearRow and farRow are distances in pixels from the pivot, one near it and one farther out,
    // both inside the hub.
    const Case cases[] = { { "lever", 40, 95 }, { "needle", 10, 20 }, { "toggle_up", 50, 110 }, { "toggle_down", 50, 110 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& spec = specOf (c.name);
        const auto image = decodeResource (spec);
        // pivotX and pivotY are fractions of the image size, turned here into pixel coordinates.
        const double px = spec.pivotX * spec.pixelWidth, py = spec.pivotY * spec.pixelHeight;

        // measureAt interpolates between pixel rows, since the pivot rarely falls on a row centre.
        const auto through = measureAt (image, py);
        EXPECT_GT (through.width, 0);
        EXPECT_NEAR (through.centreX, px, 0.35);
        // Only alpha 255 gives solidity 1.0, so the pixel under the pivot must be fully opaque.
        EXPECT_EQ (solidity (image, static_cast<int> (px), static_cast<int> (py)), 1.0);

        for (double d : { c.nearRow, c.farRow })
        {
            // If the hub is centred on the pivot, rows at equal distance above and below are
            // equally wide, within one pixel.
            const auto above = measureAt (image, py - d), below = measureAt (image, py + d);
            EXPECT_GT (below.width, 0) << d;
            EXPECT_NEAR (above.width, below.width, 1.0) << d;
        }
    }
}

// Each lit image must match its dark image pixel for pixel outside the glass and in alpha
// everywhere, and must differ somewhere inside the glass.
TEST (PanelImages, LitPartsDifferFromDarkOnesOnlyInTheirGlass)
{
    // The lit image is faded in over the dark one, so bezels and shapes must match.
    struct Case
    {
        const char* dark;
        const char* lit;
        double glassHalfSize; // the lens radius or the cap's half side, in pixels
        bool square;
    };
    // The LED glass is a circle of radius 44 pixels; the button cap is a square with a half side
    // of 100 pixels, tested with the larger of the two offsets.
    const Case cases[] = { { "led_off", "led_on", 44, false }, { "button_off", "button_on", 100, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lit);
        const auto dark = decodeResource (specOf (c.dark));
        const auto lit = decodeResource (specOf (c.lit));
        ASSERT_EQ (dark.getBounds(), lit.getBounds());
        const double cx = dark.getWidth() * 0.5, cy = dark.getHeight() * 0.5;
        int differInGlass = 0, differOutside = 0;
        for (int y = 0; y < dark.getHeight(); ++y)
            for (int x = 0; x < dark.getWidth(); ++x)
            {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const bool inGlass = c.square ? std::max (std::abs (dx), std::abs (dy)) < c.glassHalfSize
                                              : std::hypot (dx, dy) < c.glassHalfSize;
                const bool differs = dark.getPixelAt (x, y) != lit.getPixelAt (x, y);
                // Matching alpha everywhere, glass included, keeps the shape unchanged while the
                // lit image fades in.
                EXPECT_EQ (dark.getPixelAt (x, y).getAlpha(), lit.getPixelAt (x, y).getAlpha());
                (inGlass ? differInGlass : differOutside) += differs;
            }
        EXPECT_GT (differInGlass, 0);
        EXPECT_EQ (differOutside, 0);
    }
}

// Maps points in meter design units to image pixels and checks that probes just inside the scale
// window are amber and probes just outside are not.
TEST (PanelImages, MeterGlassLiesUnderTheScaleWindow)
{
    // The panel draws the scale inside the meter layout's window; the amber face must fill
    // it and end at its edges.
    const auto& spec = specOf ("meter");
    const auto image = decodeResource (spec);
    const auto& window = orlo::ui::meterLayout().window;
    // The face without its margin spans 560 units. For example, a 600-pixel image with a 20-pixel
    // margin gives k = 560 / 560 = 1 unit per pixel.
    const double k = 560.0 / (spec.pixelWidth - 2 * spec.margin); // units per pixel, centred on the face
    auto pixelAt = [&] (double ux, double uy)
    {
        // The image is centred on (280, 91) in meter units, the point where the panel draws it, so
        // its left edge lies at 280 minus half its width in units; subtracting that edge and
        // dividing by k gives the pixel.
        return image.getPixelAt (static_cast<int> ((ux - (280.0 - spec.pixelWidth * 0.5 * k)) / k),
                                 static_cast<int> ((uy - (91.0 - spec.pixelHeight * 0.5 * k)) / k));
    };
    // Amber here means red at least 150 and at least 60 above blue.
    auto isAmber = [] (juce::Colour c) { return c.getRed() >= 150 && c.getRed() - c.getBlue() >= 60; };

    const double cx = window.x + window.w / 2, cy = window.y + window.h / 2;
    struct Probe
    {
        double x, y;
        bool amber;
    };
    // Four probes sit 6 units inside the window's edges, at the middle of each side, and four sit
    // 8 units outside them.
    const Probe probes[] = {
        { cx, window.y + 6, true }, { cx, window.y + window.h - 6, true },
        { window.x + 6, cy, true }, { window.x + window.w - 6, cy, true },
        { cx, window.y - 8, false }, { cx, window.y + window.h + 8, false },
        { window.x - 8, cy, false }, { window.x + window.w + 8, cy, false },
    };
    for (const auto& p : probes)
        EXPECT_EQ (isAmber (pixelAt (p.x, p.y)), p.amber) << p.x << ", " << p.y;
}

//==============================================================================
// Contact sheets for people to look at: every part at its panel size at 100 % and 200 %,
// and a mock panel with the parts where the layout puts them. The image store prepares a
// bitmap for each pixel size, so the two sizes must show the same picture, and the
// chassis must cover the whole panel.

namespace
{

const juce::File sheetsDir()
{
    return juce::File (KORVANE_ARTWORK_SHEETS_DIR);
}

// Returns false if the file cannot be opened or the PNG cannot be written.
bool writeSheet (const juce::Image& image, const juce::String& fileName)
{
    const auto file = sheetsDir().getChildFile (fileName);
    // The old file is deleted first because JUCE's FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Panel widths the parts are drawn at (design units of artwork).
double panelWidthOf (const std::string& name)
{
    if (name == "chassis") return 1920;
    if (name == "knob") return 100;
    if (name == "lever") return 64 / 0.981047;
    if (name == "button_off" || name == "button_on") return 64;
    if (name == "led_off" || name == "led_on") return 26;
    if (name == "toggle_down" || name == "toggle_up") return 72 / 0.982266;
    if (name == "screw") return 0.82 * 44;
    if (name == "meter") return 560;
    // Any name not listed above gets the needle's width.
    return orlo::ui::meterLayout().needleScale * 56; // the needle
}

// Draws a mock panel in design units; the scale transform applied first turns every coordinate
// into pixels at factor s. The chassis is drawn centred at (960, 640) and 1920 units wide, which
// covers the whole 1920 by 1280 panel.
void drawPanel (juce::Graphics& g, const orlo::ui::UiAssets& assets, double s)
{
    using namespace orlo::ui;
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (s)));
    assets.draw (g, "chassis", 960, 640, 1920, s, 1.0f);

    // Regions 1 to 6 are drawn as translucent rounded boxes, each with a dark outline one unit
    // lower and a lighter outline on top.
    for (int r = 1; r <= 6; ++r)
    {
        const auto rect = regionRect (static_cast<Region> (r));
        const juce::Rectangle<float> box { float (rect.x), float (rect.y), float (rect.w), float (rect.h) };
        g.setColour (juce::Colour (0x5708122a));
        g.fillRoundedRectangle (box, 12);
        g.setColour (juce::Colour (0x73000000));
        g.drawRoundedRectangle (box.translated (0, 1), 12, 1.4f);
        g.setColour (juce::Colour (0x6b8f9bb2));
        g.drawRoundedRectangle (box, 12, 1.2f);
    }

    // The count alternates the buttons between lit and dark, so the sheet shows both images.
    int buttonIndex = 0;
    for (const auto& c : controls())
    {
        switch (c.kind)
        {
            case ControlKind::knob:
                assets.draw (g, "knob", c.x, c.y, c.size, s, 1.0f);
                g.setColour (juce::Colour (0xfff6f0df));
                // The pointer line runs straight up from 0.12 to 0.9 of the knob's radius above
                // its centre.
                g.drawLine (float (c.x), float (c.y - 0.12 * c.size / 2), float (c.x), float (c.y - 0.9 * c.size / 2), 3.2f);
                break;
            case ControlKind::lever:
            {
                // The saved state undoes the rotation when the case ends, so it does not tilt the
                // controls drawn after it.
                const juce::Graphics::ScopedSaveState state (g);
                g.addTransform (juce::AffineTransform::rotation (-0.2f, float (c.x), float (c.y)));
                g.setColour (juce::Colour (0x47000000));
                // The silhouette is drawn first, offset by (2, 3), so it lies as a shadow under
                // the lever.
                assets.drawSilhouette (g, "lever", c.x + 2, c.y + 3, c.size / 0.981047, s);
                assets.draw (g, "lever", c.x, c.y, c.size / 0.981047, s, 1.0f);
                break;
            }
            case ControlKind::modeSwitch:
                assets.draw (g, "toggle_up", c.x, c.y, c.size / 0.982266, s, 1.0f);
                break;
            case ControlKind::button:
                assets.draw (g, (buttonIndex++ % 2) == 0 ? "button_on" : "button_off", c.x, c.y, c.size, s, 1.0f);
                break;
            case ControlKind::screw:
                g.setColour (juce::Colour (0x80000000));
                // A dark disc one unit lower than the screw gives it a shadow.
                g.fillEllipse (float (c.x - c.size / 2), float (c.y + 1 - c.size / 2), float (c.size), float (c.size));
                assets.draw (g, "screw", c.x, c.y, 0.82 * c.size, s, 1.0f);
                break;
        }
    }
    assets.draw (g, "led_on", 1672, 874, 26, s, 1.0f);
    assets.draw (g, "led_off", 1670, 1060, 26, s, 1.0f);

    const auto& meter = meterLayout();
    // Each meter is drawn in its own local units after translating to its rectangle, so the meter
    // layout's window, pivot and radius apply directly.
    for (const auto region : { Region::left, Region::right })
    {
        const auto rect = meterRect (region);
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (float (rect.x), float (rect.y)));
        assets.draw (g, "meter", 280, 91, 560, s, 1.0f);
        juce::Path clip;
        // The clip is the scale window shrunk by 2 units with rounded corners, so the arc, the
        // needle and the shading stay inside the glass.
        clip.addRoundedRectangle (juce::Rectangle<float> (float (meter.window.x), float (meter.window.y), float (meter.window.w), float (meter.window.h)).reduced (2.0f), 24.0f);
        g.reduceClipRegion (clip);
        g.setColour (juce::Colour (0xff3a2410));
        juce::Path arc;
        // The scale arc spans from -24 to 24 degrees around the pivot.
        arc.addCentredArc (float (meter.pivot.x), float (meter.pivot.y), float (meter.arcRadius), float (meter.arcRadius), 0,
                           juce::degreesToRadians (-24.0f), juce::degreesToRadians (24.0f), true);
        g.strokePath (arc, juce::PathStrokeType (1.7f));
        // The two meters show different needle angles, so the sheet shows the needle turned both
        // ways.
        const float angle = juce::degreesToRadians (region == Region::left ? -8.0f : 12.0f);
        const auto turn = juce::AffineTransform::rotation (angle, float (meter.pivot.x), float (meter.pivot.y));
        const double needleWidth = meter.needleScale * 56;
        {
            const juce::Graphics::ScopedSaveState shadowState (g);
            g.addTransform (turn);
            g.setColour (juce::Colour (0x38000000));
            assets.drawSilhouette (g, "needle", meter.pivot.x + 2, meter.pivot.y + 3, needleWidth, s);
            assets.draw (g, "needle", meter.pivot.x, meter.pivot.y, needleWidth, s, 1.0f);
        }
        // A dark-to-clear gradient over the top 14 units of the window shades the glass under its
        // upper edge.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x42000000), 0, float (meter.window.y), juce::Colours::transparentBlack, 0, float (meter.window.y + 14), false));
        g.fillRect (juce::Rectangle<float> (float (meter.window.x), float (meter.window.y), float (meter.window.w), float (meter.window.h)));
    }
}

} // namespace

// Draws a parts sheet and a mock panel at 100 % and 200 % and writes them as PNG files. It checks
// that the panel is opaque everywhere and that each pair of sheets matches when compared across
// the two scales.
TEST (PanelImages, ContactSheetsAt100And200Percent)
{
    ASSERT_TRUE (sheetsDir().createDirectory());
    const orlo::ui::UiAssets assets;
    std::map<int, juce::Image> partSheets, panelSheets;

    for (const int percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        const double s = percent / 100.0;

        // The small parts in a row on the faceplate's blue; the meter and its needle below.
        const int w = static_cast<int> (760 * s), h = static_cast<int> (840 * s);
        juce::Image parts (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (parts);
            g.fillAll (juce::Colour (0xff1f2c47));
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (s)));
            // x and y are the top-left corner of the next part's box in design units, advancing
            // left to right.
            double x = 20, y = 20;
            for (const auto& spec : kAssets)
            {
                const std::string name = spec.name;
                if (name == "chassis")
                    continue;
                if (name == "meter")
                {
                    // The meter is drawn centred at (300, 291), so its top-left corner lands at
                    // (20, 200), below the row of parts.
                    assets.draw (g, "meter", 20 + 280, 200 + 91, 560, s, 1.0f);
                    continue;
                }
                const double width = panelWidthOf (name);
                const double artW = spec.pixelWidth - 2.0 * spec.margin;
                // The whole image, margin included, is scaled by panel width over art width. For
                // example, a width of 100 with a 220-pixel image and a 10-pixel margin gives artW
                // = 200 and wholeW = 110.
                const double wholeW = spec.pixelWidth * width / artW, wholeH = spec.pixelHeight * width / artW;
                if (name == "needle")
                {
                    // The needle is moved to (620, 200), beside the meter, instead of joining the
                    // row.
                    x = 620;
                    y = 200;
                }
                // The point given is where the part's pivot falls inside its box, so each part
                // appears with its box's top-left corner at (x, y).
                assets.draw (g, spec.name, x + spec.pivotX * wholeW, y + spec.pivotY * wholeH, width, s, 1.0f);
                x += wholeW + 20;
            }
        }
        EXPECT_TRUE (writeSheet (parts, "parts_" + juce::String (percent) + ".png"));
        partSheets[percent] = parts;

        juce::Image panel (juce::Image::ARGB, static_cast<int> (1920 * s), static_cast<int> (1280 * s), true, juce::SoftwareImageType());
        {
            juce::Graphics g (panel);
            drawPanel (g, assets, s);
        }
        EXPECT_TRUE (writeSheet (panel, "panel_" + juce::String (percent) + ".png"));
        panelSheets[percent] = panel;

        // The resampler leaves the last column 99 % opaque.
        int seeThrough = 0;
        const juce::Image::BitmapData pixels (panel, juce::Image::BitmapData::readOnly);
        for (int py = 0; py < panel.getHeight(); ++py)
            for (int px = 0; px < panel.getWidth(); ++px)
                seeThrough += pixels.getPixelColour (px, py).getAlpha() < 250;
        EXPECT_EQ (seeThrough, 0);
    }

    // Tiles of 20 design units; the worst differ by about 0.03.
    const auto partsDifference = orlo::testing::compareScales (partSheets[100], partSheets[200], 2, 20);
    // On failure, the message gives the position of the worst tile for the parts sheet, and the
    // panel check below does the same.
    EXPECT_LT (partsDifference.worst, 0.06) << "parts sheet, tile at " << partsDifference.x << ", " << partsDifference.y;
    const auto panelDifference = orlo::testing::compareScales (panelSheets[100], panelSheets[200], 2, 20);
    EXPECT_LT (panelDifference.worst, 0.06) << "panel sheet, tile at " << panelDifference.x << ", " << panelDifference.y;
}
