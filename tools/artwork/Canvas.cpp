/*
 * Builds finished artwork in four steps: it renders a picture by averaging stratified samples from
 * a sampling function, clears its border, converts it to 8-bit bytes, and writes those bytes as a
 * PNG. The render splits rows between threads. Each thread writes only its own pixels into the
 * shared picture. Pictures hold premultiplied linear light. quantise turns them into
 * straight-alpha sRGB bytes, with rows packed at width times 4 or 3 channels, which is the layout
 * writePng reads. readPngRgba loads any PNG back as packed RGBA.
 */
#include "Canvas.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <thread>

namespace art
{

Picture renderPicture (int width, int height, bool hasAlpha, int samplesPerAxis, const Sampler& sampler)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.hasAlpha = hasAlpha;
    picture.pixels.resize (static_cast<size_t> (width) * static_cast<size_t> (height));

    // At least one sample per axis. For samplesPerAxis 5 there are 25 samples, each weighted 0.04.
    // For n 2 the sample offsets within a pixel are 0.25 and 0.75.
    const int n = std::max (1, samplesPerAxis);
    const double weight = 1.0 / (n * n);

    // A call that starts at row `first` with step `step` renders rows first, first + step, and so
    // on. Every pixel is written by exactly one call, so the threads need no locking. The sampler
    // is called from several threads at once and must allow that.
    auto renderRows = [&] (int first, int step)
    {
        for (int y = first; y < height; y += step)
        {
            for (int x = 0; x < width; ++x)
            {
                Px sum;
                for (int sy = 0; sy < n; ++sy)
                {
                    for (int sx = 0; sx < n; ++sx)
                    {
                        const Px s = sampler ({ x + (sx + 0.5) / n, y + (sy + 0.5) / n });
                        sum.r += s.r;
                        sum.g += s.g;
                        sum.b += s.b;
                        sum.a += s.a;
                    }
                }
                auto& out = picture.pixels[static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)];
                // Without alpha the colour is still averaged, but coverage is forced to 1.
                out = { sum.r * weight, sum.g * weight, sum.b * weight, hasAlpha ? sum.a * weight : 1.0 };
            }
        }
    };

    // hardware_concurrency may report 0, so the thread count is clamped to the range 1 to 8.
    const int threads = static_cast<int> (std::clamp (std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back (renderRows, t, threads);
    // The calling thread renders row set 0 itself. Every thread is joined before the picture is
    // returned.
    renderRows (0, threads);
    for (auto& thread : pool)
        thread.join();

    return picture;
}

Picture renderEnlarged (int width, int height, int factor, bool hasAlpha, int samplesPerAxis, const Sampler& sampler)
{
    // Sampler coordinates are scaled down by the factor. With factor 4, the larger pixel x = 8 has
    // its centre sample at 8.5 / 4 = 2.125 in the small image's space.
    const double inverse = 1.0 / factor;
    return renderPicture (width * factor, height * factor, hasAlpha, samplesPerAxis,
                          [&sampler, inverse] (V2 p) { return sampler (p * inverse); });
}

double clearMargin (Picture& picture, int margin)
{
    double strayed = 0;
    for (int y = 0; y < picture.height; ++y)
    {
        for (int x = 0; x < picture.width; ++x)
        {
            // Pixels outside [margin, size - margin) on either axis are border. For width 10 and
            // margin 2, columns 0, 1, 8 and 9 are cleared.
            if (x >= margin && y >= margin && x < picture.width - margin && y < picture.height - margin)
                continue;
            auto& px = picture.pixels[static_cast<size_t> (y) * static_cast<size_t> (picture.width) + static_cast<size_t> (x)];
            // The alpha is read before the pixel is zeroed. A result of 0 means nothing was drawn
            // in the border.
            strayed = std::max (strayed, px.a);
            px = {};
        }
    }
    return strayed;
}

std::vector<unsigned char> quantise (const Picture& picture)
{
    const int channels = picture.hasAlpha ? 4 : 3;
    std::vector<unsigned char> bytes (static_cast<size_t> (picture.width) * static_cast<size_t> (picture.height) * static_cast<size_t> (channels));

    auto to8 = [] (double v) { return static_cast<unsigned char> (std::lround (clamp01 (v) * 255.0)); };

    size_t i = 0;
    for (int y = 0; y < picture.height; ++y)
    {
        for (int x = 0; x < picture.width; ++x)
        {
            const Px& px = picture.pixels[static_cast<size_t> (y) * static_cast<size_t> (picture.width) + static_cast<size_t> (x)];
            // to8 clamps a value to [0, 1], scales it by 255 and rounds. Pixels whose alpha rounds
            // to 0 get all-zero bytes, so the colour is never divided by a near-zero alpha.
            const unsigned char alpha = picture.hasAlpha ? to8 (px.a) : 255;

            if (alpha == 0)
            {
                for (int c = 0; c < channels; ++c)
                    bytes[i++] = 0;
                continue;
            }

            // Half a step of seeded dither keeps the long soft gradients from banding.
            const double a = picture.hasAlpha ? px.a : 1.0;
            // The dither depends only on the pixel's position and a fixed seed, so the same
            // picture always gives the same bytes.
            const double dither = hashUnit (x, y, 0x5eed) * (0.5 / 255.0);
            // Dividing by coverage undoes the premultiplication before the sRGB encoding.
            bytes[i++] = to8 (linearToSrgb (px.r / a) + dither);
            bytes[i++] = to8 (linearToSrgb (px.g / a) + dither);
            bytes[i++] = to8 (linearToSrgb (px.b / a) + dither);
            if (picture.hasAlpha)
                bytes[i++] = alpha;
        }
    }
    return bytes;
}

namespace
{
struct FileCloser
{
    // A File closes its stream when it goes out of scope, which covers every early return below.
    void operator() (std::FILE* f) const { std::fclose (f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

bool writePng (const std::string& path, int width, int height, bool hasAlpha, const std::vector<unsigned char>& bytes)
{
    File file (std::fopen (path.c_str(), "wb"));
    if (! file)
        return false;

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct (png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }

    // libpng jumps back here on any write error. The structs are freed, and File closes the
    // stream.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }

    png_init_io (png, file.get());
    // Fixed settings and no time stamp: the same pixels always give the same file.
    png_set_compression_level (png, 9);
    png_set_IHDR (png, info, static_cast<png_uint_32> (width), static_cast<png_uint_32> (height), 8,
                  hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    // The stride must match quantise's packing, and bytes must hold height × stride.
    const size_t stride = static_cast<size_t> (width) * (hasAlpha ? 4u : 3u);
    for (int y = 0; y < height; ++y)
        png_write_row (png, bytes.data() + stride * static_cast<size_t> (y));

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return std::fflush (file.get()) == 0;
}

bool readPngRgba (const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (! png_image_begin_read_from_file (&image, path.c_str()))
        return false;

    // The format is set after the header is read, so libpng converts any colour type to 8-bit
    // RGBA. PNG_IMAGE_SIZE sizes the buffer for that format, and a row stride of 0 means rows are
    // packed.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign (PNG_IMAGE_SIZE (image), 0);
    if (! png_image_finish_read (&image, nullptr, rgba.data(), 0, nullptr))
    {
        png_image_free (&image);
        return false;
    }

    // width and height are set only on success.
    width = static_cast<int> (image.width);
    height = static_cast<int> (image.height);
    return true;
}

} // namespace art
