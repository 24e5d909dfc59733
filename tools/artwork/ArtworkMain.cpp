// korvane_artwork_gen: draws the panel's twelve PNG images.
//
//   korvane_artwork_gen OUTDIR                  write every image into OUTDIR
//   korvane_artwork_gen OUTDIR --only NAME...   only the named assets
//   korvane_artwork_gen OUTDIR --compare DIR    also check DIR holds the same images
//
// With --compare the exit status is non-zero unless every file in DIR is byte-identical
// to the fresh one or, failing that, decodes to identical pixels.

#include "Parts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

std::vector<char> readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// 0 identical bytes, 1 identical pixels, 2 different or unreadable.
int compareFiles (const std::string& fresh, const std::string& committed)
{
    const auto a = readBytes (fresh);
    const auto b = readBytes (committed);
    if (! a.empty() && a == b)
        return 0;

    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<unsigned char> pa, pb;
    if (! art::readPngRgba (fresh, wa, ha, pa) || ! art::readPngRgba (committed, wb, hb, pb))
        return 2;
    return (wa == wb && ha == hb && pa == pb) ? 1 : 2;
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

    int failures = 0;
    for (const auto& spec : orlo::ui::kAssets)
    {
        if (! only.empty() && only.count (spec.name) == 0)
            continue;

        art::Picture picture = art::renderAsset (spec);
        if (picture.width != spec.pixelWidth || picture.height != spec.pixelHeight)
        {
            std::fprintf (stderr, "%s: drawn at %dx%d\n", spec.name, picture.width, picture.height);
            ++failures;
            continue;
        }

        if (spec.margin > 0)
        {
            const double strayed = art::clearMargin (picture, spec.margin);
            if (strayed > 0.5 / 255.0)
                std::fprintf (stderr, "warning: %s reaches into its margin (alpha %.3f)\n", spec.name, strayed);
        }

        const std::string path = outDir + "/" + spec.file;
        if (! art::writePng (path, picture.width, picture.height, picture.hasAlpha, art::quantise (picture)))
        {
            std::fprintf (stderr, "%s: cannot write %s\n", spec.name, path.c_str());
            ++failures;
            continue;
        }

        if (! compareDir.empty())
        {
            const std::string committed = compareDir + "/" + spec.file;
            switch (compareFiles (path, committed))
            {
                case 0: std::printf ("%s: identical\n", spec.file); break;
                case 1: std::printf ("%s: identical pixels (the PNG encoder differs)\n", spec.file); break;
                default:
                    std::printf ("%s: DIFFERS from %s\n", spec.file, committed.c_str());
                    ++failures;
            }
        }
    }

    if (! compareDir.empty() && failures > 0)
        std::printf ("%d image(s) differ: run the korvane_artwork target and commit resources/\n", failures);
    return failures == 0 ? 0 : 1;
}
