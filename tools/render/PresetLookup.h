#pragma once

#include "model/FactoryPresets.h"

#include <string>
#include <vector>

namespace orlo::render
{

struct FoundPreset
{
    const FactoryPreset* factory = nullptr;
    std::string userPath;           // the user preset's file, when that is what was found
    std::string name;               // the name the settings take
    std::string error;              // why nothing was found; empty when something was
    std::vector<std::string> notes; // a user preset hidden by a factory one
};

// --preset NAME: the factory presets first (any letter case), then the user's presets
// by their path under userFolder without the extension ("Mine/Bar Glue").
FoundPreset findPreset (const std::string& name, const std::string& userFolder);

// --list-presets' second part: the user's presets under the folder's path, or a line
// saying there are none.
std::string userPresetListing (const std::string& userFolder);

} // namespace orlo::render
