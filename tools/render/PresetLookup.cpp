/*
 * Answers --preset and the user part of --list-presets. findPreset lets a factory preset win over
 * a user preset of the same name and adds a note naming the user file it hides. Otherwise it
 * returns the user preset's path, or an error. userPresetListing walks the tree from
 * userpresets::list, subfolders before presets, and marks each name a factory preset hides.
 */
#include "tools/render/PresetLookup.h"

#include "model/DisplayText.h"
#include "model/PresetFolder.h"
#include "tools/render/Settings.h"

namespace orlo::render
{

namespace
{

std::string quoted (const std::string& s) { return "\"" + s + "\""; }

// Files saved under a factory preset's name are never reached by --preset.
bool hiddenByFactory (const std::string& name) { return findFactoryPreset (name) != nullptr; }

// The prefix grows by "Sub/" at each level, so listed names take the same "Folder/Name" form that
// findPreset accepts.
void listFolder (const userpresets::Folder& folder, const std::string& prefix, std::string& out)
{
    for (const auto& sub : folder.folders)
        listFolder (sub, prefix + sub.name + "/", out);
    for (const auto& preset : folder.presets)
    {
        const auto name = prefix + preset.name;
        out += "  " + displayText (name);
        if (hiddenByFactory (name))
            out += "  (hidden by the factory preset of that name)";
        out += "\n";
    }
    // A folder cut off at kMostEntries gets one extra line after its entries.
    if (folder.more)
        out += "  " + displayText (prefix) + "... (more than " + std::to_string (userpresets::kMostEntries)
               + " entries: only the first are listed)\n";
}

} // namespace

FoundPreset findPreset (const std::string& name, const std::string& userFolder)
{
    FoundPreset found;
    const auto user = userpresets::find (userFolder, name);

    if (const FactoryPreset* factory = findFactoryPreset (name))
    {
        found.factory = factory;
        found.name = factory->name;
        // If the typed name found no user file, the user folder is searched again under the
        // factory preset's own spelling. A hidden file spelled that way is then reported too.
        const auto same = user.path.empty() ? userpresets::find (userFolder, factory->name) : user;
        if (! same.path.empty())
            found.notes.push_back ("the user preset " + displayText (same.path) + " is hidden by the factory preset "
                                   + quoted (factory->name) + "; rename the file to use it");
        return found;
    }

    // An error from the user lookup is reported ahead of "not found".
    if (! user.error.empty())
        found.error = user.error;
    else if (user.path.empty())
        found.error = "no factory or user preset has that name (see --list-presets)";
    else
    {
        found.userPath = user.path;
        found.name = name;
    }
    return found;
}

std::string userPresetListing (const std::string& userFolder)
{
    // An empty folder path means no home folder was found, so no listing is tried.
    if (userFolder.empty())
        return "User presets: none (no home folder to look in)\n";
    const auto listed = userpresets::list (userFolder);
    std::string body;
    listFolder (listed, {}, body);
    return "User presets (" + displayText (userFolder) + ")\n" + (body.empty() ? std::string ("  none\n") : body);
}

} // namespace orlo::render
