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
    };

    // Where the encoded bytes of a resource come from; null (and size 0) when there is none.
    using ResourceLookup = std::function<const void* (const char* resourceName, int& dataSizeInBytes)>;

    // Once this many reduced copies are cached, the next new size empties the cache.
    static constexpr size_t kCacheLimit = 97;

    // Decodes the images compiled into the plug-in.
    UiAssets();
    // Decodes whatever the lookup provides; the panel's images by their resource names.
    explicit UiAssets (const ResourceLookup& lookup);

    const Entry* find (const juce::String& name) const;

    // The entry's image at exactly w × h pixels, reduced by 2 × 2 averaging and one
    // high-quality resample, from the cache when possible. Sizes below one pixel count
    // as one; the image is never enlarged (a size beyond it returns the image itself).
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
    bool isCached (const juce::String& key) const { return cache.count (key) > 0; }

private:
    struct Placement
    {
        juce::Image image;
        juce::Rectangle<float> target;
    };

    bool place (const juce::String& name, double x, double y, double width, double pixelScale, Placement& out) const;

    std::map<juce::String, Entry> entries;
    mutable std::map<juce::String, juce::Image> cache;
};

} // namespace orlo::ui
