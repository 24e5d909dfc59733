#pragma once

// A picture in premultiplied linear light, its supersampled rendering from a sampling
// function, and its PNG file (8-bit sRGB, straight alpha).

#include "Shading.h"

#include <functional>
#include <string>
#include <vector>

namespace art
{

// Premultiplied linear RGBA.
struct Px
{
    double r = 0, g = 0, b = 0, a = 0;
};

// Paints colour c with coverage alpha over dst.
inline void paint (Px& dst, Rgb c, double alpha)
{
    alpha = clamp01 (alpha);
    const double keep = 1.0 - alpha;
    dst.r = c.r * alpha + dst.r * keep;
    dst.g = c.g * alpha + dst.g * keep;
    dst.b = c.b * alpha + dst.b * keep;
    dst.a = alpha + dst.a * keep;
}

// Darkens what is there without adding coverage (a shadow falling on the part itself).
inline void shade (Px& dst, double amount)
{
    const double keep = 1.0 - clamp01 (amount);
    dst.r *= keep;
    dst.g *= keep;
    dst.b *= keep;
}

struct Picture
{
    int width = 0;
    int height = 0;
    bool hasAlpha = true;
    std::vector<Px> pixels;
};

using Sampler = std::function<Px (V2)>;

// Averages samplesPerAxis² stratified samples per pixel; pixel (i, j) covers [i, i + 1) ×
// [j, j + 1) of the sampler's space. Rows are shared out to a few threads; the result does
// not depend on how.
Picture renderPicture (int width, int height, bool hasAlpha, int samplesPerAxis, const Sampler& sampler);

// The same picture at `factor` times the size: the sampler still works in the pixels of
// the width × height image, and each larger pixel gets samplesPerAxis² samples.
Picture renderEnlarged (int width, int height, int factor, bool hasAlpha, int samplesPerAxis, const Sampler& sampler);

// Clears a fully transparent border; returns the largest alpha that was found in it, so
// that the caller can tell artwork that strayed into the margin.
double clearMargin (Picture& picture, int margin);

// 8-bit channels as written: RGBA, or RGB for a picture without alpha.
std::vector<unsigned char> quantise (const Picture& picture);

bool writePng (const std::string& path, int width, int height, bool hasAlpha, const std::vector<unsigned char>& bytes);

// Reads any PNG into 8-bit RGBA; false when the file is missing or broken.
bool readPngRgba (const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba);

} // namespace art
