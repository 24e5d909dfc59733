#include "ui/UiAssets.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orlo::ui
{

namespace
{

// Nothing on the panel is drawn anywhere near this many units wide; beyond it a target
// rectangle would only feed overflowing coordinates to the renderer.
constexpr double kLargestTarget = 1.0e6;

juce::String resourceNameFor (const char* fileName)
{
    return juce::String (fileName).replaceCharacter ('.', '_');
}

// One 2 × 2 box-filter step: every channel of the premultiplied pixels averaged with
// rounding, the last row and column repeated for odd sizes.
juce::Image halve (const juce::Image& source)
{
    const juce::Image src = source.getFormat() == juce::Image::ARGB ? source : source.convertedToFormat (juce::Image::ARGB);
    const int sw = src.getWidth(), sh = src.getHeight();
    const int w = std::max (1, sw / 2), h = std::max (1, sh / 2);

    juce::Image half (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (half, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        const int r0 = std::min (2 * y, sh - 1), r1 = std::min (2 * y + 1, sh - 1);
        for (int x = 0; x < w; ++x)
        {
            const int c0 = std::min (2 * x, sw - 1), c1 = std::min (2 * x + 1, sw - 1);
            const std::uint8_t* p = in.getPixelPointer (c0, r0);
            const std::uint8_t* q = in.getPixelPointer (c1, r0);
            const std::uint8_t* r = in.getPixelPointer (c0, r1);
            const std::uint8_t* s = in.getPixelPointer (c1, r1);
            std::uint8_t* d = out.getPixelPointer (x, y);
            for (int ch = 0; ch < 4; ++ch)
                d[ch] = static_cast<std::uint8_t> ((p[ch] + q[ch] + r[ch] + s[ch] + 2) >> 2);
        }
    }
    return half;
}

} // namespace

UiAssets::UiAssets()
    : UiAssets ([] (const char* resourceName, int& size) -> const void*
                { return BinaryData::getNamedResource (resourceName, size); })
{
}

UiAssets::UiAssets (const ResourceLookup& lookup)
{
    for (const auto& spec : kAssets)
    {
        int size = 0;
        const void* data = lookup ? lookup (resourceNameFor (spec.file).toRawUTF8(), size) : nullptr;
        if (data == nullptr)
            continue;

        juce::Image image = size > 0 ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size)) : juce::Image();
        if (image.isValid() && image.getFormat() != juce::Image::ARGB)
            image = image.convertedToFormat (juce::Image::ARGB);

        entries[spec.name] = Entry { image, spec.pivotX, spec.pivotY, spec.margin };
    }
}

const UiAssets::Entry* UiAssets::find (const juce::String& name) const
{
    const auto it = entries.find (name);
    return it == entries.end() ? nullptr : &it->second;
}

juce::Image UiAssets::scaledTo (const Entry& entry, const juce::String& name, int w, int h) const
{
    if (! entry.image.isValid())
        return {};

    w = std::max (1, w);
    h = std::max (1, h);
    if (w > entry.image.getWidth() || h > entry.image.getHeight())
        return entry.image;

    const juce::String key = name + ":" + juce::String (w) + "x" + juce::String (h);
    if (const auto it = cache.find (key); it != cache.end())
        return it->second;

    if (cache.size() >= kCacheLimit)
        cache.clear();

    juce::Image img = entry.image;
    while (img.isValid() && img.getWidth() >= 2 * w && img.getHeight() >= 2 * h)
        img = halve (img);

    if (img.getWidth() != w || img.getHeight() != h)
        img = img.rescaled (w, h, juce::Graphics::highResamplingQuality);

    cache[key] = img;
    return img;
}

bool UiAssets::place (const juce::String& name, double x, double y, double width, double pixelScale, Placement& out) const
{
    const Entry* e = find (name);
    if (e == nullptr || ! e->image.isValid())
        return false;

    const int iw = e->image.getWidth(), ih = e->image.getHeight();
    const int artWidth = iw - 2 * e->margin;
    if (artWidth < 1 || ! std::isfinite (x) || ! std::isfinite (y) || ! std::isfinite (width) || width <= 0)
        return false;

    const double k = width / artWidth; // units per image pixel
    const double wholeW = iw * k, wholeH = ih * k;
    if (wholeW > kLargestTarget || wholeH > kLargestTarget)
        return false;

    out.target = { static_cast<float> (x - e->pivotX * wholeW), static_cast<float> (y - e->pivotY * wholeH),
                   static_cast<float> (wholeW), static_cast<float> (wholeH) };
    if (! std::isfinite (out.target.getX()) || ! std::isfinite (out.target.getY()))
        return false;

    out.image = e->image;

    // The device pixels the image covers. An image is only ever reduced: when the screen
    // needs more pixels than the file has (or the scale is not a number) the full image is
    // drawn and the context stretches it.
    const double pixelsWide = pixelScale * wholeW;
    if (pixelsWide < iw)
    {
        const int pw = std::max (1, static_cast<int> (std::lround (std::max (0.0, pixelsWide))));
        const int ph = std::max (1, static_cast<int> (std::lround (std::clamp (pixelScale * wholeH, 0.0, static_cast<double> (ih)))));
        if (pw < iw)
            out.image = scaledTo (*e, name, pw, ph);
    }
    return true;
}

void UiAssets::draw (juce::Graphics& g, const juce::String& name, double x, double y,
                     double width, double pixelScale, float opacity) const
{
    Placement placement;
    if (! place (name, x, y, width, pixelScale, placement))
        return;

    g.setOpacity (std::isfinite (opacity) ? juce::jlimit (0.0f, 1.0f, opacity) : 0.0f);
    g.drawImage (placement.image, placement.target);
}

void UiAssets::drawSilhouette (juce::Graphics& g, const juce::String& name, double x, double y,
                               double width, double pixelScale) const
{
    Placement placement;
    if (! place (name, x, y, width, pixelScale, placement) || g.isClipEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (placement.image.getBounds().toFloat(), placement.target);
    g.reduceClipRegion (placement.image, transform);
    g.fillAll();
}

} // namespace orlo::ui
