#pragma once

// One design painted at two pixel scales must show the same picture: the larger render,
// averaged down to the smaller one's pixels, is compared with it tile by tile, so that a
// part drawn in the wrong place, at the wrong size or not at all at one scale shows up
// in its own tile instead of vanishing in a whole-image average.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orlo::testing
{

// Luminance of each factor × factor square of an image, premultiplied by alpha, row by row.
struct LumaImage
{
    int width = 0, height = 0;
    std::vector<double> values;

    double at (int x, int y) const { return values[static_cast<size_t> (y * width + x)]; }
};

inline LumaImage averagedLuma (const juce::Image& image, int factor)
{
    LumaImage out;
    out.width = image.getWidth() / factor;
    out.height = image.getHeight() / factor;
    out.values.assign (static_cast<size_t> (out.width * out.height), 0.0);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < out.height * factor; ++y)
        for (int x = 0; x < out.width * factor; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const double luma = (0.2126 * c.getFloatRed() + 0.7152 * c.getFloatGreen() + 0.0722 * c.getFloatBlue()) * c.getFloatAlpha();
            out.values[static_cast<size_t> ((y / factor) * out.width + x / factor)] += luma / (factor * factor);
        }
    return out;
}

struct TileDifference
{
    double worst = 0.0; // the largest mean absolute difference of a tile
    int x = 0, y = 0;   // that tile's top left corner, in the small render's pixels
};

// Compares a render at `scale` with one of the same design at `scale` × `factor`, in
// square tiles of `tile` pixels of the small render.
inline TileDifference compareScales (const juce::Image& small, const juce::Image& large, int factor, int tile)
{
    const auto a = averagedLuma (small, 1);
    const auto b = averagedLuma (large, factor);
    TileDifference result;
    const int w = std::min (a.width, b.width), h = std::min (a.height, b.height);
    for (int ty = 0; ty < h; ty += tile)
        for (int tx = 0; tx < w; tx += tile)
        {
            double sum = 0.0;
            int n = 0;
            for (int y = ty; y < std::min (ty + tile, h); ++y)
                for (int x = tx; x < std::min (tx + tile, w); ++x, ++n)
                    sum += std::abs (a.at (x, y) - b.at (x, y));
            if (n > 0 && sum / n > result.worst)
                result = { sum / n, tx, ty };
        }
    return result;
}

} // namespace orlo::testing
