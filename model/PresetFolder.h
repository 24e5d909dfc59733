#pragma once

// The user's preset folder: where it is, what it holds, and a preset found in it by
// name. Shared by the panel's preset menu and the renderer's --preset.

#include <cstddef>
#include <string>
#include <vector>

namespace orlo::userpresets
{

inline constexpr const char* kExtension = ".korvane";
// A folder shows at most this many entries (subfolders and presets together).
inline constexpr std::size_t kMostEntries = 500;
// Subfolders are read at most this many levels below the preset folder.
inline constexpr int kDeepestLevel = 4;

// $XDG_DATA_HOME/Korvane/Presets, else $HOME/.local/share/Korvane/Presets; an empty or
// relative XDG_DATA_HOME counts as unset. Empty when neither gives an absolute path.
std::string folderFor (const char* xdgDataHome, const char* home);
// The same from this process's environment.
std::string folder();

struct Preset
{
    std::string name; // file name without the extension, bytes as found
    std::string path;
};

struct Folder
{
    std::string name; // as found; empty for the preset folder itself
    std::string path;
    std::vector<Folder> folders; // only those holding presets, by name
    std::vector<Preset> presets; // by name
    bool more = false;           // entries beyond kMostEntries were left out
};

// Reads the names under root within the limits above. Symlinked folders are not
// entered; a missing or unreadable folder, or a file in its place, lists nothing.
Folder list (const std::string& root);

struct Lookup
{
    std::string path;  // the preset file; empty when none was found
    std::string error; // why the name was refused; empty when it was not
};

// The preset named by its path under root without the extension ("Mine/Bar Glue"),
// reached by the same rules as list() but beyond its entry limit. Names holding ".."
// or starting with "/" are refused.
Lookup find (const std::string& root, const std::string& name);

// Every preset under root as "Sub/Name" paths, depth first, folders before presets.
std::vector<std::string> names (const Folder& root);

} // namespace orlo::userpresets
