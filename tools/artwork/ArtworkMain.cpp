// korvane_artwork_gen: draws the panel's twelve PNG images and their larger details.
//
//   korvane_artwork_gen OUTDIR                  write every image into OUTDIR
//   korvane_artwork_gen OUTDIR --only NAME...   only the named assets
//   korvane_artwork_gen OUTDIR --compare DIR    also check DIR holds the same images
//
// With --compare the exit status is non-zero unless every file in DIR decodes to exactly
// the pixels drawn; only the pictures that differ are written to OUTDIR.

#include "Parts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{

// Whether the PNG at path decodes to exactly these 8-bit channels.
bool samePixels (const art::Picture& picture, const std::vector<unsigned char>& bytes, const std::string& path)
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    if (! art::readPngRgba (path, width, height, rgba) || width != picture.width || height != picture.height)
        return false;
    const size_t channels = picture.hasAlpha ? 4 : 3;
    for (size_t i = 0, n = static_cast<size_t> (width) * static_cast<size_t> (height); i < n; ++i)
    {
        for (size_t c = 0; c < channels; ++c)
            if (rgba[4 * i + c] != bytes[channels * i + c])
                return false;
        if (channels == 3 && rgba[4 * i + 3] != 255)
            return false;
    }
    return true;
}

// The table's row for an asset.
const orlo::ui::AssetSpec& baseOf (const orlo::ui::AssetSpec& spec)
{
    for (const auto& row : orlo::ui::kAssets)
        if (std::strcmp (row.name, spec.name) == 0)
            return row;
    return spec;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s OUTDIR [--only NAME...] [--compare DIR]\n", argv[0]);
        return 2;
    }

    const std::string outDir = argv[1];
    std::string compareDir;
    std::set<std::string> only;

    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--compare") == 0 && i + 1 < argc)
            compareDir = argv[++i];
        else if (std::strcmp (argv[i], "--only") == 0)
            while (i + 1 < argc && argv[i + 1][0] != '-')
                only.insert (argv[++i]);
        else
        {
            std::fprintf (stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }

    std::error_code error;
    std::filesystem::create_directories (outDir, error);

    // Every picture of the table at its own size, then the larger detail pictures.
    std::vector<std::pair<orlo::ui::AssetSpec, int>> jobs;
    for (const auto& spec : orlo::ui::kAssets)
        jobs.push_back ({ spec, 1 });
    for (const auto& detail : orlo::ui::kDetails)
        for (const auto& spec : orlo::ui::kAssets)
            if (std::strcmp (spec.name, detail.name) == 0)
                jobs.push_back ({ orlo::ui::AssetSpec { spec.name, detail.file, spec.pixelWidth * detail.factor,
                                                        spec.pixelHeight * detail.factor, spec.nominalWidth, spec.nominalHeight,
                                                        spec.pivotX, spec.pivotY, spec.margin * detail.factor },
                                  detail.factor });

    int failures = 0;
    for (const auto& [spec, factor] : jobs)
    {
        if (! only.empty() && only.count (spec.name) == 0)
            continue;

        art::Picture picture = art::renderAsset (baseOf (spec), factor);
        if (picture.width != spec.pixelWidth || picture.height != spec.pixelHeight)
        {
            std::fprintf (stderr, "%s: drawn at %dx%d\n", spec.file, picture.width, picture.height);
            ++failures;
            continue;
        }

        if (spec.margin > 0)
        {
            const double strayed = art::clearMargin (picture, spec.margin);
            if (strayed > 0.5 / 255.0)
                std::fprintf (stderr, "warning: %s reaches into its margin (alpha %.3f)\n", spec.file, strayed);
        }

        // A check decodes the committed file and compares pixels: encoding the large
        // pictures costs far more than drawing them, so only a picture that differs is
        // written out, for people to look at.
        const auto bytes = art::quantise (picture);
        if (! compareDir.empty())
        {
            const std::string committed = compareDir + "/" + spec.file;
            if (samePixels (picture, bytes, committed))
            {
                std::printf ("%s: identical\n", spec.file);
                continue;
            }
            std::printf ("%s: DIFFERS from %s\n", spec.file, committed.c_str());
            ++failures;
        }

        const std::string path = outDir + "/" + spec.file;
        if (! art::writePng (path, picture.width, picture.height, picture.hasAlpha, bytes))
        {
            std::fprintf (stderr, "%s: cannot write %s\n", spec.file, path.c_str());
            ++failures;
        }
    }

    if (! compareDir.empty() && failures > 0)
        std::printf ("%d image(s) differ: run the korvane_artwork target and commit resources/\n", failures);
    return failures == 0 ? 0 : 1;
}
