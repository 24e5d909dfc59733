/*
 * Checks the image store that decodes the panel's compiled-in pictures and draws them by design
 * width and pixel scale. Helpers render onto transparent software canvases and measure where alpha
 * landed. ResourceOverrides sits between the store and the compiled-in data, so a test can remove
 * a resource or swap its bytes by name. The tests cover decoding and metadata, and tolerance of
 * bad resources. They also cover the choice between a cached reduced copy and the full or detail
 * image, pivot placement, opacity and silhouettes. Finally, they check the cache's 2 × 2 reduction
 * and least-recently-used eviction within a byte budget, and absurd inputs.
 */
#include "ui/UiAssets.h"

#include "BinaryData.h"

#include "EdgeWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using orlo::ui::UiAssets;

namespace
{

// Cleared to transparent, so any alpha found later was put there by the drawing under test.
juce::Image blankCanvas (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Bounding box of the pixels with any alpha.
juce::Rectangle<int> alphaBounds (const juce::Image& image)
{
    // Starts from an inverted box. If no pixel has alpha, x1 stays -1 and an empty rectangle comes
    // back. With only pixel (3, 5) lit, the result is (3, 5, 1, 1).
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                x0 = std::min (x0, x);
                y0 = std::min (y0, y);
                x1 = std::max (x1, x);
                y1 = std::max (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// True as soon as one pixel has nonzero alpha. An image with none gives an empty bounding box.
bool anyAlpha (const juce::Image& image)
{
    return ! alphaBounds (image).isEmpty();
}

// Has the ResourceLookup signature, a name in and the size out, and goes straight to the
// compiled-in data. The cache tests pass it directly as the lookup.
const void* fromBinaryData (const char* name, int& size)
{
    return BinaryData::getNamedResource (name, size);
}

// The compiled-in images, except where a test puts other bytes (or none) in their place.
struct ResourceOverrides
{
    // Resource names, such as "knob_png", mapped to the bytes to hand out instead.
    std::map<std::string, juce::MemoryBlock> replaced;
    // Names to report as absent. A name listed here wins over a replacement.
    std::map<std::string, bool> missing;

    // The lambda holds a pointer to this object, so the overrides must stay alive while the lookup
    // can still be called.
    UiAssets::ResourceLookup lookup() const
    {
        return [this] (const char* name, int& size) -> const void*
        {
            if (missing.count (name) > 0)
            {
                size = 0;
                return nullptr;
            }
            if (const auto it = replaced.find (name); it != replaced.end())
            {
                // A replacement with no bytes still returns a non-null pointer with size 0. That
                // tells "exists but empty" apart from the nullptr of a missing resource. The
                // pointer is static so it stays valid after the call.
                static const char nothing = 0; // a resource that exists but holds no bytes
                size = static_cast<int> (it->second.getSize());
                return size > 0 ? it->second.getData() : &nothing;
            }
            return fromBinaryData (name, size);
        };
    }
};

// The stream writes into block. It is flushed before the block is returned, so the PNG bytes are
// complete.
juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();
    return block;
}

} // namespace

// Every listed asset must decode at its spec's pixel size, with its pivot and a margin of 4 (0 for
// the chassis). Lookups take the bare name only, so "knob.png" finds nothing.
TEST (UiAssetsLoading, DecodesEveryImageOnceAsPremultipliedArgbWithItsPivotAndMargin)
{
    const UiAssets assets;
    for (const auto& spec : orlo::ui::kAssets)
    {
        SCOPED_TRACE (spec.name);
        const auto* entry = assets.find (spec.name);
        ASSERT_NE (entry, nullptr);
        ASSERT_TRUE (entry->image.isValid());
        EXPECT_EQ (entry->image.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (entry->image.getWidth(), spec.pixelWidth);
        EXPECT_EQ (entry->image.getHeight(), spec.pixelHeight);
        EXPECT_EQ (entry->pivotX, spec.pivotX);
        EXPECT_EQ (entry->pivotY, spec.pivotY);
        EXPECT_EQ (entry->margin, std::string (spec.name) == "chassis" ? 0 : 4);
    }
    EXPECT_EQ (assets.find ("nonsense"), nullptr);
    EXPECT_EQ (assets.find ("knob.png"), nullptr);
}

TEST (UiAssetsLoading, MissingOrUndecodableImagesLeaveTheRestDrawable)
{
    ResourceOverrides resources;
    // Four kinds of bad resource: knob is missing, lever holds text, screw is a four-byte stub,
    // and needle exists but is empty.
    resources.missing["knob_png"] = true;
    const char garbage[] = "definitely not an image, but long enough to be sniffed";
    resources.replaced["lever_png"] = juce::MemoryBlock (garbage, sizeof (garbage));
    resources.replaced["screw_png"] = juce::MemoryBlock ("\x89PNG", 4); // four bytes are never decoded
    resources.replaced["needle_png"] = juce::MemoryBlock();

    const UiAssets assets (resources.lookup());

    // A resource that cannot be decoded still gets an entry, but its image is invalid and scaledTo
    // gives nothing for it.
    EXPECT_EQ (assets.find ("knob"), nullptr); // a missing resource leaves no entry
    for (const char* name : { "lever", "screw", "needle" })
    {
        SCOPED_TRACE (name);
        const auto* entry = assets.find (name);
        ASSERT_NE (entry, nullptr); // an undecodable one leaves an entry without an image
        EXPECT_FALSE (entry->image.isValid());
        EXPECT_FALSE (assets.scaledTo (*entry, name, 10, 10).isValid());
    }
    // A resource not touched by the overrides still decodes normally.
    ASSERT_NE (assets.find ("button_on"), nullptr);
    EXPECT_TRUE (assets.find ("button_on")->image.isValid());

    // Missing, undecodable, unknown and empty names must all draw nothing, through both draw and
    // drawSilhouette. The canvas stays transparent and no scaled copy is cached.
    for (const char* name : { "knob", "lever", "screw", "needle", "nonsense", "" })
    {
        SCOPED_TRACE (name);
        auto canvas = blankCanvas (200, 200);
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::red);
        assets.draw (g, name, 100, 100, 100, 1.0, 1.0f);
        assets.drawSilhouette (g, name, 100, 100, 100, 1.0);
        EXPECT_FALSE (anyAlpha (canvas));
    }
    EXPECT_EQ (assets.cachedCount(), 0u);

    // With no lookup at all there is simply nothing to draw.
    const UiAssets none (UiAssets::ResourceLookup {});
    // A default-constructed lookup leaves the store with no entries at all.
    EXPECT_EQ (none.find ("chassis"), nullptr);
}

TEST (UiAssetsDrawing, KnobAtHundredUnitsOnAUnitScaleIsDrawnFromA102PixelCopy)
{
    const UiAssets assets;
    auto canvas = blankCanvas (200, 200);
    {
        juce::Graphics g (canvas);
        assets.draw (g, "knob", 100, 100, 100, 1.0, 1.0f);
    }
    // 100 / 384 units per pixel make the 392-pixel image 102.08 units: 102 device pixels,
    // one halving to 196 and a resample.
    EXPECT_TRUE (assets.isCached ("knob:102x102"));
    // Only that one reduced copy was made.
    EXPECT_EQ (assets.cachedCount(), 1u);

    // Centred on the given point; the whole image, margin included, spans 102 units.
    const auto drawn = alphaBounds (canvas);
    EXPECT_NEAR (drawn.toFloat().getCentreX(), 100.0f, 1.0f);
    EXPECT_NEAR (drawn.toFloat().getCentreY(), 100.0f, 1.0f);
    // The transparent margin keeps the visible width slightly under the 102-pixel copy.
    EXPECT_GE (drawn.getWidth(), 96);
    EXPECT_LE (drawn.getWidth(), 101);

    // Asking again with the same size returns the cached copy, so the count must not grow.
    const auto& copy = assets.scaledTo (*assets.find ("knob"), "knob", 102, 102);
    EXPECT_EQ (copy.getWidth(), 102);
    EXPECT_EQ (copy.getHeight(), 102);
    EXPECT_EQ (assets.cachedCount(), 1u); // a hit, not a second copy
}

TEST (UiAssetsDrawing, ScaleDecidesBetweenReducedCopiesAndTheFullImage)
{
    struct Case
    {
        const char* name;
        double width, pixelScale;
        const char* cachedKey; // null: the full image is drawn, nothing cached
    };
    // The width is in design units and pixelScale is device pixels per unit; the key names the
    // device-pixel size of the copy. For example, the chassis at 1920 units and 0.25 gives 480 ×
    // 320.
    const Case cases[] = {
        { "chassis", 1920, 0.25, "chassis:480x320" }, // halved once to 768 × 512, then resampled
        { "chassis", 1920, 2.0, "chassis:3840x2560" }, // a double-density screen at 100 %: from the 4608-pixel detail
        { "chassis", 1920, 3.0, nullptr },            // 5760 pixels: the detail itself, stretched
        { "chassis", 1920, 0.8, nullptr },            // exactly the file's 1536 pixels
        { "screw", 16, 1.0, "screw:18x18" },          // 16 units of artwork are 18 with the margin
        { "knob", 100, 4.0, nullptr },                // 102 units · 4 > 392 pixels
        { "needle", 43.3, 1.0, "needle:49x523" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (c.pixelScale));
        // A fresh store for each case, so cachedCount counts only this one draw.
        const UiAssets assets;
        auto canvas = blankCanvas (64, 64);
        juce::Graphics g (canvas);
        assets.draw (g, c.name, 32, 32, c.width, c.pixelScale, 1.0f);
        if (c.cachedKey != nullptr)
        {
            EXPECT_TRUE (assets.isCached (c.cachedKey));
            EXPECT_EQ (assets.cachedCount(), 1u);
        }
        else
        {
            EXPECT_EQ (assets.cachedCount(), 0u);
        }
    }
}

// The largest width each part is drawn at on the panel, in design units, worked out from
// the layout table's control sizes and the controls' drawing rules.
TEST (UiAssetsDrawing, NoPartIsMagnifiedByMoreThanAQuarterUpToThreeTimes)
{
    // The widths and their divisors are taken as given from the layout. Each is the artwork width
    // without the margin.
    const std::pair<const char*, double> widest[] = {
        { "chassis", 1920.0 },
        { "knob", 100.0 },
        { "lever", 64.0 / 0.981047 },
        { "button_off", 78.0 },
        { "button_on", 78.0 },
        { "led_off", 26.0 },
        { "led_on", 26.0 },
        { "toggle_down", 72.0 / 0.982266 },
        { "toggle_up", 72.0 / 0.982266 },
        { "screw", 0.82 * 56.0 },
        { "meter", 560.0 },
        { "needle", 0.7736903804727104 * 56.0 },
    };
    const UiAssets assets;
    for (const auto& [name, width] : widest)
    {
        SCOPED_TRACE (name);
        const auto* e = assets.find (name);
        ASSERT_NE (e, nullptr);
        const int iw = e->image.getWidth();
        // The limit is the larger of the base image and its detail picture, whichever can supply
        // more pixels.
        const int available = std::max (iw, assets.detailOf (*e).getWidth());
        for (double deviceScale : { 0.75, 1.0, 2.0, 3.0 })
        {
            // The width covers the image minus both margins, so the whole image spans width · iw /
            // (iw − 2 · margin) units. Knob: 100 · 392 / 384 ≈ 102.08 units, which at scale 3 is
            // about 306 pixels against 392 available, a ratio of 0.78.
            const double devicePixels = deviceScale * width * iw / (iw - 2.0 * e->margin);
            // The ratio may not exceed 1.25, i.e. at most a quarter of magnification.
            EXPECT_LE (devicePixels / available, 1.25) << "at " << deviceScale;
        }
    }
}

// At 300 % the chassis comes from its detail picture: the rim's outer edge, from the dark
// behind the plate to the polished silver, rises within 2 device pixels (10 % to 90 %),
// measured across the top-left corner's arc where nothing of the edge is cut off.
TEST (UiAssetsDrawing, ChassisRimStaysCrispAtThreeTimes)
{
    const UiAssets assets;
    {
        // Smaller windows never decode the large picture.
        auto canvas = blankCanvas (64, 64);
        juce::Graphics g (canvas);
        // Drawn at three quarters of the design width. The detail picture must stay undecoded.
        assets.draw (g, "chassis", 960.0 * 0.75, 640.0 * 0.75, 1920.0 * 0.75, 1.0, 1.0f);
        EXPECT_FALSE (assets.find ("chassis")->detailDecoded);
    }
    for (double scale : { 3.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        // A 160-pixel canvas catches only the top-left region of the chassis drawn at this scale.
        auto canvas = blankCanvas (160, 160);
        {
            juce::Graphics g (canvas);
            assets.draw (g, "chassis", 960.0 * scale, 640.0 * scale, 1920.0 * scale, 1.0, 1.0f);
        }
        std::vector<double> level;
        // Brightness along the main diagonal. Neighbouring samples there are √2 device pixels
        // apart, which is the spacing passed to edgeWidth.
        for (int i = 0; i < 160; ++i)
            level.push_back (canvas.getPixelAt (i, i).getPerceivedBrightness());
        EXPECT_LE (orlo::test::edgeWidth (level, std::sqrt (2.0)), 2.0);
    }
}

TEST (UiAssetsDrawing, PivotLandsOnTheGivenPoint)
{
    // Drawn at half size on a unit scale, the part must cover what its image covers,
    // shifted so that the pivot falls on (x, y).
    const UiAssets assets;
    for (const char* name : { "lever", "needle", "toggle_up", "knob" })
    {
        SCOPED_TRACE (name);
        const auto* entry = assets.find (name);
        ASSERT_NE (entry, nullptr);
        const auto& image = entry->image;
        // Half size: width leaves out both margins, so the whole image, margins included, is drawn
        // at k times its pixels. Knob: (392 − 8) · 0.5 = 192 units.
        const double k = 0.5;
        const double width = (image.getWidth() - 2 * entry->margin) * k;
        const double x = 300, y = 400;

        auto canvas = blankCanvas (600, 800);
        {
            juce::Graphics g (canvas);
            assets.draw (g, name, x, y, width, 1.0, 1.0f);
        }
        const auto source = alphaBounds (image).toDouble();
        const auto drawn = alphaBounds (canvas).toDouble();
        // Pivots are fractions of the whole image, so the image's top-left lies pivot · size · k
        // before (x, y).
        const double left = x - entry->pivotX * image.getWidth() * k;
        const double top = y - entry->pivotY * image.getHeight() * k;
        // A tolerance of 1.5 pixels allows for resampling softening the edges.
        EXPECT_NEAR (drawn.getX(), left + source.getX() * k, 1.5);
        EXPECT_NEAR (drawn.getY(), top + source.getY() * k, 1.5);
        EXPECT_NEAR (drawn.getRight(), left + source.getRight() * k, 1.5);
        EXPECT_NEAR (drawn.getBottom(), top + source.getBottom() * k, 1.5);
    }
}

TEST (UiAssetsDrawing, OpacityStaysSetAfterDrawing)
{
    const UiAssets assets;
    auto canvas = blankCanvas (120, 120);
    juce::Graphics g (canvas);
    g.setColour (juce::Colours::white);
    // Drawn at a quarter opacity.
    assets.draw (g, "knob", 60, 60, 100, 1.0, 0.25f);
    // The fill after drawing must still come out at a quarter: 0.25 · 255 ≈ 64.
    g.fillRect (0, 0, 1, 1);
    EXPECT_NEAR (canvas.getPixelAt (0, 0).getAlpha(), 64, 1);
    // The knob's opaque middle was drawn at a quarter too.
    EXPECT_NEAR (canvas.getPixelAt (60, 60).getAlpha(), 64, 2);
}

TEST (UiAssetsDrawing, SilhouetteFillsTheAlphaShapeWithTheCurrentColour)
{
    const UiAssets assets;
    auto drawn = blankCanvas (200, 200);
    auto shape = blankCanvas (200, 200);
    {
        juce::Graphics g (drawn);
        // Same position and width for both calls, so the silhouette must cover the same area as
        // the picture.
        assets.draw (g, "lever", 100, 150, 60, 1.0, 1.0f);
    }
    {
        juce::Graphics g (shape);
        g.setColour (juce::Colours::red);
        assets.drawSilhouette (g, "lever", 100, 150, 60, 1.0);
    }
    const auto shapeBounds = alphaBounds (shape), drawnBounds = alphaBounds (drawn);
    EXPECT_NEAR (shapeBounds.getX(), drawnBounds.getX(), 1);
    EXPECT_NEAR (shapeBounds.getY(), drawnBounds.getY(), 1);
    EXPECT_NEAR (shapeBounds.getRight(), drawnBounds.getRight(), 1);
    EXPECT_NEAR (shapeBounds.getBottom(), drawnBounds.getBottom(), 1);
    // The lever's hub at the given point is fully opaque, so it must come out as pure opaque red.
    const auto hub = shape.getPixelAt (100, 150);
    EXPECT_EQ (hub.getAlpha(), 255);
    EXPECT_EQ (hub.getRed(), 255);
    EXPECT_EQ (hub.getGreen(), 0);

    // An empty clip region draws nothing, and the state is left as it was.
    auto clipped = blankCanvas (200, 200);
    // A context with an empty clip, so the silhouette cannot touch a pixel.
    juce::Graphics g (clipped);
    g.reduceClipRegion (juce::Rectangle<int>());
    g.setColour (juce::Colours::red);
    assets.drawSilhouette (g, "lever", 100, 150, 60, 1.0);
    EXPECT_FALSE (anyAlpha (clipped));
}

TEST (UiAssetsCache, ReducesBy2x2AveragesBeforeTheLastResample)
{
    // A 6 × 4 opaque picture asked for at 3 × 2: one box-filter step and no resample.
    juce::Image source (juce::Image::ARGB, 6, 4, true, juce::SoftwareImageType());
    // Opaque pixels with distinct channel values, so each 2 × 2 average can be checked on its own.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            source.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 40 + y * 7), static_cast<juce::uint8> (255 - x * 31 - y * 13),
                                                   static_cast<juce::uint8> ((x * y * 17) % 256), static_cast<juce::uint8> (255)));

    ResourceOverrides resources;
    // The knob is replaced by this 6 × 4 PNG, so the reduction works on known pixels.
    resources.replaced["knob_png"] = encodePng (source);
    const UiAssets assets (resources.lookup());
    const auto* entry = assets.find ("knob");
    ASSERT_NE (entry, nullptr);

    // Exactly half in both directions: one 2 × 2 step gives the result, with no resample after it.
    const auto half = assets.scaledTo (*entry, "knob", 3, 2);
    ASSERT_EQ (half.getWidth(), 3);
    ASSERT_EQ (half.getHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            auto channel = [&] (auto get)
            {
                const int sum = get (source.getPixelAt (2 * x, 2 * y)) + get (source.getPixelAt (2 * x + 1, 2 * y))
                              + get (source.getPixelAt (2 * x, 2 * y + 1)) + get (source.getPixelAt (2 * x + 1, 2 * y + 1));
                // Rounded mean of four values: 10, 11, 12 and 13 sum to 46, (46 + 2) >> 2 = 12.
                return (sum + 2) >> 2;
            };
            const auto got = half.getPixelAt (x, y);
            EXPECT_EQ (got.getRed(), channel ([] (juce::Colour c) { return int (c.getRed()); })) << x << "," << y;
            EXPECT_EQ (got.getGreen(), channel ([] (juce::Colour c) { return int (c.getGreen()); })) << x << "," << y;
            EXPECT_EQ (got.getBlue(), channel ([] (juce::Colour c) { return int (c.getBlue()); })) << x << "," << y;
        }
    EXPECT_TRUE (assets.isCached ("knob:3x2"));
}

TEST (UiAssetsCache, DropsTheCopiesUsedLongestAgoToStayWithinItsBytes)
{
    // Five sizes of 40000 pixels each, room for four.
    const size_t copy = 40000 * 4;
    // Budget of four copies at 4 bytes per pixel. Each size below is 40000 pixels.
    const UiAssets assets (fromBinaryData, 4 * copy);
    const auto& knob = *assets.find ("knob");
    const std::pair<int, int> sizes[] = { { 200, 200 }, { 250, 160 }, { 160, 250 }, { 320, 125 }, { 125, 320 } };
    for (int i = 0; i < 4; ++i)
        assets.scaledTo (knob, "knob", sizes[i].first, sizes[i].second);
    EXPECT_EQ (assets.cachedBytes(), 4 * copy);

    // This hit makes 200 × 200 the most recently used, so adding the fifth size evicts 250 × 160
    // instead.
    assets.scaledTo (knob, "knob", 200, 200); // a hit keeps the first copy fresh
    const auto fresh = assets.scaledTo (knob, "knob", 125, 320);
    EXPECT_EQ (fresh.getWidth(), 125);
    EXPECT_EQ (assets.cachedBytes(), 4 * copy);
    EXPECT_TRUE (assets.isCached ("knob:200x200"));
    EXPECT_FALSE (assets.isCached ("knob:250x160"));
    EXPECT_TRUE (assets.isCached ("knob:125x320"));

    // A copy larger than the whole budget is still made, alone.
    const UiAssets tight (fromBinaryData, copy / 2);
    EXPECT_EQ (tight.scaledTo (*tight.find ("knob"), "knob", 200, 200).getWidth(), 200);
    EXPECT_EQ (tight.cachedCount(), 1u);
}

TEST (UiAssetsCache, DecodedImagesAndAFullCacheStayUnder256MB)
{
    size_t decoded = 0;
    for (const auto& spec : orlo::ui::kAssets)
    {
        size_t factor = 1;
        for (const auto& detail : orlo::ui::kDetails)
            if (std::string (detail.name) == spec.name)
                factor += static_cast<size_t> (detail.factor * detail.factor);
        // Each asset counts 4 bytes per pixel. Each detail picture adds factor² times the base
        // pixels, so a detail of factor 3 makes 1 + 9 = 10 times.
        decoded += factor * static_cast<size_t> (spec.pixelWidth) * static_cast<size_t> (spec.pixelHeight) * 4u;
    }
    const UiAssets assets;
    EXPECT_EQ (assets.decodedBytes(), decoded);
    // The decoded images plus a full cache must stay below 256 MB, in decimal megabytes.
    EXPECT_LT (decoded + UiAssets::kCacheBytes, 256u * 1000u * 1000u);
}

TEST (UiAssetsBadInput, AbsurdSizesAndScalesNeitherCrashNorAllocateWildly)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        double x, width, pixelScale;
        float opacity;
        bool drawsSomething;
        const char* cachedKey;
    };
    // Width that is zero, negative, non-finite or huge, or a NaN position: nothing drawn or
    // cached. A scale of zero, below zero or tiny: a 1 × 1 copy. A non-finite or huge scale: the
    // full image. NaN opacity makes the copy but shows nothing.
    const Case cases[] = {
        { "zero width", 50, 0, 1, 1, false, nullptr },
        { "negative width", 50, -100, 1, 1, false, nullptr },
        { "NaN width", 50, nan, 1, 1, false, nullptr },
        { "infinite width", 50, inf, 1, 1, false, nullptr },
        { "astronomical width", 50, 1e12, 1, 1, false, nullptr },
        { "NaN position", nan, 100, 1, 1, false, nullptr },
        { "zero scale: one pixel", 50, 100, 0, 1, true, "knob:1x1" },
        { "negative scale: one pixel", 50, 100, -3, 1, true, "knob:1x1" },
        { "tiny scale: one pixel", 50, 100, 1e-9, 1, true, "knob:1x1" },
        { "NaN scale: the full image", 50, 100, nan, 1, true, nullptr },
        { "infinite scale: the full image", 50, 100, inf, 1, true, nullptr },
        { "huge scale: the full image", 50, 100, 1e300, 1, true, nullptr },
        { "NaN opacity", 50, 100, 1, std::numeric_limits<float>::quiet_NaN(), false, "knob:102x102" },
        { "opacity above one", 50, 100, 1, 7.0f, true, "knob:102x102" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const UiAssets assets;
        auto canvas = blankCanvas (100, 100);
        {
            juce::Graphics g (canvas);
            assets.draw (g, "knob", c.x, 50, c.width, c.pixelScale, c.opacity);
        }
        EXPECT_EQ (anyAlpha (canvas), c.drawsSomething);
        if (c.cachedKey != nullptr)
            EXPECT_TRUE (assets.isCached (c.cachedKey));
        else
            EXPECT_EQ (assets.cachedCount(), 0u);

        // The silhouette gets the same inputs and must simply complete.
        auto shape = blankCanvas (100, 100);
        juce::Graphics g (shape);
        g.setColour (juce::Colours::black);
        assets.drawSilhouette (g, "knob", c.x, 50, c.width, c.pixelScale);
    }

    // Asked directly: sizes below a pixel give one pixel, sizes beyond the image give the
    // image itself, never an enlarged copy.
    const UiAssets assets;
    const auto& knob = *assets.find ("knob");
    // Sizes below one pixel, such as 0 × −5, give a 1 × 1 copy.
    const auto tiny = assets.scaledTo (knob, "knob", 0, -5);
    EXPECT_EQ (tiny.getWidth(), 1);
    EXPECT_EQ (tiny.getHeight(), 1);
    EXPECT_TRUE (assets.isCached ("knob:1x1"));
    // A request larger than the image returns the 392-pixel original, and no second copy is
    // cached.
    const auto huge = assets.scaledTo (knob, "knob", std::numeric_limits<int>::max(), 10);
    EXPECT_EQ (huge.getWidth(), 392);
    EXPECT_EQ (assets.cachedCount(), 1u);
}
