#pragma once

// The panel's image store: the twelve PNG images decoded once per process, each drawn at
// exactly the device pixels it covers from a cached, reduced copy, so the artwork stays
// sharp at every window scale and display density.

#include "ui/AssetTable.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>

namespace orlo::ui
{

class UiAssets
{
public:
    struct Entry
    {
        juce::Image image;   // premultiplied ARGB; null when the resource did not decode
        double pivotX = 0.5;
        double pivotY = 0.5;
        int margin = 0;      // transparent border in pixels

        // The same picture `detailFactor` times larger, for high scales: decoded the first
        // time a scale needs it (most windows never do), through UiAssets::detailOf.
        const void* detailData = nullptr;
        int detailSize = 0;
        int detailFactor = 0;
        mutable juce::Image detail;
        mutable bool detailDecoded = false;
    };

    // Where the encoded bytes of a resource come from; null (and size 0) when there is none.
    using ResourceLookup = std::function<const void* (const char* resourceName, int& dataSizeInBytes)>;

    // The bytes the reduced copies may take together: with the decoded images, the store
    // stays under 256 MB. A new size makes room by dropping the copies used longest ago.
    static constexpr size_t kCacheBytes = 160u * 1024u * 1024u;

    // Decodes the images compiled into the plug-in.
    UiAssets();
    // Decodes whatever the lookup provides; the panel's images by their resource names.
    explicit UiAssets (const ResourceLookup& lookup, size_t cacheBytes = kCacheBytes);

    const Entry* find (const juce::String& name) const;

    // The entry's detail picture, decoded on first use; null when there is none or it is
    // not exactly its factor times the image's size (it would be placed wrongly).
    const juce::Image& detailOf (const Entry& entry) const;

    // The entry's image at exactly w × h pixels, reduced by 2 × 2 averaging and one
    // high-quality resample, from the cache when possible; reduced from the detail image
    // when the size is beyond the image. Sizes below one pixel count as one; nothing is
    // ever enlarged (a size beyond the largest picture returns that picture itself).
    juce::Image scaledTo (const Entry& entry, const juce::String& name, int w, int h) const;

    // Draws the asset with its pivot at (x, y), its artwork (the image without its margin)
    // `width` units wide; pixelScale is the number of device pixels per unit of g. Sets
    // g's opacity, which stays in effect. Unknown or undecodable assets draw nothing.
    void draw (juce::Graphics& g, const juce::String& name, double x, double y,
               double width, double pixelScale, float opacity) const;

    // The same placement, filling the image's alpha shape with g's current colour.
    void drawSilhouette (juce::Graphics& g, const juce::String& name, double x, double y,
                         double width, double pixelScale) const;

    size_t cachedCount() const noexcept { return cache.size(); }
    size_t cachedBytes() const noexcept { return cacheBytesUsed; }
    bool isCached (const juce::String& key) const { return cache.count (key) > 0; }
    // The decoded images, details counted as decoded whether or not a scale has needed
    // them yet; without the cache.
    size_t decodedBytes() const noexcept;

private:
    struct Placement
    {
        juce::Image image;
        juce::Rectangle<float> target;
    };

    bool place (const juce::String& name, double x, double y, double width, double pixelScale, Placement& out) const;

    struct Cached
    {
        juce::Image image;
        size_t bytes;
        unsigned long long lastUse;
    };

    void makeRoom (size_t bytes) const;
    const juce::Image& largestOf (const Entry& entry) const;

    std::map<juce::String, Entry> entries;
    mutable std::map<juce::String, Cached> cache;
    size_t cacheBudget;
    mutable size_t cacheBytesUsed = 0;
    mutable unsigned long long uses = 0;
};

} // namespace orlo::ui
