#pragma once

// The controls' one way to the shared image store: draw an artwork, fill its alpha
// shape, or ask for its pixel size. Missing or undecodable images draw nothing.

#include "ui/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace orlo::ui
{

struct ArtworkSize
{
    int width, height;     // whole image, margin included
    int margin;            // transparent border in pixels
    double pivotX, pivotY; // fractions of the whole image
};

// Present only when the image exists and decoded.
std::optional<ArtworkSize> artworkSize (const UiContext& context, const char* name);

// The artwork `width` design units wide (margin excluded) with its pivot at cx, cy.
// The graphics state, opacity included, is left as it was.
void drawArtwork (const UiContext& context, juce::Graphics& g, const char* name,
                  double cx, double cy, double width, float pixelScale, float opacity = 1.0f);

// The same placement, filled with the current colour through the artwork's alpha.
void drawArtworkSilhouette (const UiContext& context, juce::Graphics& g, const char* name,
                            double cx, double cy, double width, float pixelScale);

} // namespace orlo::ui
