#include "model/PresetFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// A preset folder holding `count` presets, made once per size and removed at exit.
const std::string& folderOf (int count)
{
    struct Folder
    {
        explicit Folder (int n)
        {
            std::string pattern = (fs::temp_directory_path() / "korvane-bench-presets-XXXXXX").string();
            if (::mkdtemp (pattern.data()) == nullptr)
                return;
            path = pattern;
            for (int i = 0; i < n; ++i)
                std::ofstream (fs::path (path) / ("Preset " + std::to_string (i) + ".korvane")) << "{}";
        }
        ~Folder()
        {
            std::error_code ec;
            if (! path.empty())
                fs::remove_all (path, ec);
        }
        std::string path;
    };
    static Folder hundred (100), tenThousand (10000);
    return count <= 100 ? hundred.path : tenThousand.path;
}

// What opening the preset menu costs in reading the folder: the names of every entry,
// sorted, the first 500 kept.
void BM_PresetFolderListing (benchmark::State& state)
{
    const auto& folder = folderOf (static_cast<int> (state.range (0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (orlo::userpresets::list (folder));
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

} // namespace

BENCHMARK (BM_PresetFolderListing)->Arg (100)->Arg (10000)->Unit (benchmark::kMillisecond);
