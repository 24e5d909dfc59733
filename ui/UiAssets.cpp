/*
 * Decodes a fixed list of images once and draws each at the device pixels it covers. The
 * constructor decodes every asset the lookup finds and only records the bytes of any larger detail
 * picture, which detailOf decodes on first need. place turns a pivot, an artwork width and a pixel
 * scale into a target rectangle and a picture, asking scaledTo for reduced copies. Those copies
 * are built by halving and kept in a byte-budgeted cache that drops the least recently used.
 */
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

// Resources are named by file name with dots made underscores, so "a.png" is looked up as "a_png".
juce::String resourceNameFor (const char* fileName)
{
    return juce::String (fileName).replaceCharacter ('.', '_');
}

// One 2 × 2 box-filter step: every channel of the premultiplied pixels averaged with
// rounding, the last row and column repeated for odd sizes.
juce::Image halve (const juce::Image& source)
{
    // A 5 × 3 source gives 2 × 1; a side of 1 pixel stays 1 because both indices clamp to 0.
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
            // Adding 2 before the shift rounds halves up: 1+1+2+2 gives (6+2)>>2 = 2, while
            // 1+1+1+2 gives 1.
            for (int ch = 0; ch < 4; ++ch)
                d[ch] = static_cast<std::uint8_t> ((p[ch] + q[ch] + r[ch] + s[ch] + 2) >> 2);
        }
    }
    return half;
}

juce::Image decode (const void* data, int size)
{
    // A size of zero or less gives a null image without calling the loader.
    juce::Image image = size > 0 ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size)) : juce::Image();
    if (image.isValid() && image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);
    return image;
}

size_t bytesOf (const juce::Image& image)
{
    return static_cast<size_t> (image.getWidth()) * static_cast<size_t> (image.getHeight()) * 4u;
}

} // namespace

UiAssets::UiAssets()
    : UiAssets ([] (const char* resourceName, int& size) -> const void*
                { return BinaryData::getNamedResource (resourceName, size); })
{
}

UiAssets::UiAssets (const ResourceLookup& lookup, size_t cacheBytes) : cacheBudget (cacheBytes)
{
    // A missing resource leaves no entry. Bytes that fail to decode still leave an entry with a
    // null image, which place rejects.
    for (const auto& spec : kAssets)
    {
        int size = 0;
        const void* data = lookup ? lookup (resourceNameFor (spec.file).toRawUTF8(), size) : nullptr;
        if (data == nullptr)
            continue;

        entries[spec.name] = Entry { decode (data, size), spec.pivotX, spec.pivotY, spec.margin, {} };
    }

    // Only the detail's pointer and size are kept, so the lookup's bytes must outlive the store.
    for (const auto& detail : kDetails)
    {
        const auto it = entries.find (detail.name);
        int size = 0;
        const void* data = lookup && it != entries.end() ? lookup (resourceNameFor (detail.file).toRawUTF8(), size) : nullptr;
        if (data == nullptr || size <= 0 || ! it->second.image.isValid())
            continue;
        it->second.detailData = data;
        it->second.detailSize = size;
        it->second.detailFactor = detail.factor;
    }
}

const juce::Image& UiAssets::detailOf (const Entry& entry) const
{
    // The flag is set first, so a bad picture is tried only once. With factor 2 and a 100 × 40
    // image, the detail is kept only if it decodes at exactly 200 × 80.
    if (! entry.detailDecoded && entry.detailData != nullptr)
    {
        entry.detailDecoded = true;
        const auto image = decode (entry.detailData, entry.detailSize);
        if (image.getWidth() == entry.detailFactor * entry.image.getWidth()
            && image.getHeight() == entry.detailFactor * entry.image.getHeight())
            entry.detail = image;
    }
    return entry.detail;
}

const juce::Image& UiAssets::largestOf (const Entry& entry) const
{
    const auto& detail = detailOf (entry);
    return detail.isValid() ? detail : entry.image;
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

    // If even the largest picture is smaller than requested, it is returned as is and nothing is
    // cached.
    w = std::max (1, w);
    h = std::max (1, h);
    const bool beyondImage = w > entry.image.getWidth() || h > entry.image.getHeight();
    const juce::Image& source = beyondImage ? largestOf (entry) : entry.image;
    if (w > source.getWidth() || h > source.getHeight())
        return source;

    // A key looks like "a:64x32". A hit refreshes its use stamp, which makeRoom uses for eviction.
    const juce::String key = name + ":" + juce::String (w) + "x" + juce::String (h);
    if (const auto it = cache.find (key); it != cache.end())
    {
        it->second.lastUse = ++uses;
        return it->second.image;
    }

    // A copy larger than the whole budget empties the cache and is still stored.
    makeRoom (static_cast<size_t> (w) * static_cast<size_t> (h) * 4u);

    juce::Image img = source;
    // For example, 400 × 200 reduced to 90 × 45 halves to 200 × 100, then to 100 × 50, and one
    // resample gives 90 × 45.
    while (img.isValid() && img.getWidth() >= 2 * w && img.getHeight() >= 2 * h)
        img = halve (img);

    if (img.getWidth() != w || img.getHeight() != h)
        img = img.rescaled (w, h, juce::Graphics::highResamplingQuality);

    const auto bytes = bytesOf (img);
    cache[key] = Cached { img, bytes, ++uses };
    cacheBytesUsed += bytes;
    return img;
}

void UiAssets::makeRoom (size_t bytes) const
{
    // A few hundred copies at most: a scan for the oldest is cheaper than keeping an order.
    while (! cache.empty() && cacheBytesUsed + bytes > cacheBudget)
    {
        // Stamps come from one counter that only grows, so the smallest belongs to the least
        // recently used copy.
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        cacheBytesUsed -= oldest->second.bytes;
        cache.erase (oldest);
    }
}

size_t UiAssets::decodedBytes() const noexcept
{
    size_t total = 0;
    // A detail counts factor² times the base bytes: factor 2 makes five times the base, and factor
    // 0 counts the base alone.
    for (const auto& [name, entry] : entries)
        total += bytesOf (entry.image) * static_cast<size_t> (1 + entry.detailFactor * entry.detailFactor);
    return total;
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

    // Example: a 120 × 80 image with a 10-pixel margin drawn 50 units wide has artWidth 100 and k
    // 0.5, so it covers 60 × 40 units; pivotX 0.5 at x 200 puts its left edge at 170.
    const double k = width / artWidth; // units per image pixel
    const double wholeW = iw * k, wholeH = ih * k;
    if (wholeW > kLargestTarget || wholeH > kLargestTarget)
        return false;

    out.target = { static_cast<float> (x - e->pivotX * wholeW), static_cast<float> (y - e->pivotY * wholeH),
                   static_cast<float> (wholeW), static_cast<float> (wholeH) };
    if (! std::isfinite (out.target.getX()) || ! std::isfinite (out.target.getY()))
        return false;

    // The device pixels the image covers. A picture is only ever reduced: when the screen
    // needs more pixels than the largest one has (or the scale is not a number) that one is
    // drawn and the context stretches it.
    const double pixelsWide = pixelScale * wholeW;
    const juce::Image& largest = pixelsWide > iw ? largestOf (*e) : e->image;
    out.image = largest;
    // At pixelScale 1.5 that image covers 90 × 60 device pixels, and scaledTo supplies a copy of
    // that size. At pixelScale 2 it covers exactly 120 pixels, and the base image is drawn as is.
    if (pixelsWide < largest.getWidth())
    {
        const int pw = std::max (1, static_cast<int> (std::lround (std::max (0.0, pixelsWide))));
        const int ph = std::max (1, static_cast<int> (std::lround (std::clamp (pixelScale * wholeH, 0.0, static_cast<double> (largest.getHeight())))));
        if (pw == iw && ph == ih)
            out.image = e->image;
        else if (pw < largest.getWidth())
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

    // A non-finite opacity draws fully transparent.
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
    // Stretching the image's pixel bounds onto the target turns the clip into the image's alpha at
    // its placed size, so fillAll paints only the shape. The saved state restores the clip
    // afterwards.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (placement.image.getBounds().toFloat(), placement.target);
    g.reduceClipRegion (placement.image, transform);
    g.fillAll();
}

} // namespace orlo::ui
