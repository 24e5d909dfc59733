/*
 * Thin wrappers that look up a named entry in the context's asset store and either report its
 * pixel size, margin and pivot or pass the placement on to the store's draw and silhouette calls.
 * drawArtwork saves and restores the graphics state around the draw.
 */
#include "ui/Artwork.h"

#include "ui/UiAssets.h"

namespace orlo::ui
{

std::optional<ArtworkSize> artworkSize (const UiContext& context, const char* name)
{
    const auto* entry = context.assets.find (name);
    // An unknown name and an image that failed to decode both give nullopt, so callers cannot tell
    // the two apart.
    if (entry == nullptr || ! entry->image.isValid())
        return std::nullopt;
    return ArtworkSize { entry->image.getWidth(), entry->image.getHeight(), entry->margin, entry->pivotX, entry->pivotY };
}

void drawArtwork (const UiContext& context, juce::Graphics& g, const char* name,
                  double cx, double cy, double width, float pixelScale, float opacity)
{
    // The store leaves its opacity in g; the text and vectors drawn after must not get it.
    const juce::Graphics::ScopedSaveState saved (g);
    context.assets.draw (g, name, cx, cy, width, pixelScale, opacity);
}

void drawArtworkSilhouette (const UiContext& context, juce::Graphics& g, const char* name,
                            double cx, double cy, double width, float pixelScale)
{
    context.assets.drawSilhouette (g, name, cx, cy, width, pixelScale);
}

} // namespace orlo::ui
