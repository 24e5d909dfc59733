#pragma once

#include "model/FactoryPresets.h"
#include "model/Registry.h"
#include "model/StateDocument.h"

#include <string>
#include <utility>
#include <vector>

namespace orlo::render
{

struct SettingsRequest
{
    std::string preset;    // factory preset (any letter case) or user preset name; empty for none
    std::string userPresetFolder; // where user presets are looked up; empty for none
    std::string stateFile; // .korvane document; empty for none
    std::vector<std::pair<std::string, std::string>> sets; // id, typed text
};

struct Settings
{
    ParameterSet values = ParameterSet::defaults();
    StateMeta meta;
    std::vector<std::string> notes; // harmless oddities worth telling the user
};

struct SettingsOutcome
{
    bool ok = false;
    std::string error; // one line naming the argument at fault
    Settings settings;
};

// Defaults, then the preset or the state document, then every --set in order, each
// text read exactly as the panel reads it.
SettingsOutcome resolveSettings (const SettingsRequest& request);

// The factory preset whose name matches ignoring ASCII case; nullptr when none does.
const FactoryPreset* findFactoryPreset (const std::string& name) noexcept;

// Reads a whole state document. The size cap lets an oversized file reach the reader,
// which refuses it.
bool readStateFile (const std::string& path, std::string& bytes, std::string& error);

} // namespace orlo::render
