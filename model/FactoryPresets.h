#pragma once

#include "model/Registry.h"

#include <vector>

namespace orlo
{

// A factory preset carries parameter values only: applying one never touches the
// editor scale or the Harmonics drawer.
struct FactoryPreset
{
    const char* group; // menu group title
    const char* name;
    ParameterSet values;
};

// The sixteen presets in menu order, grouped: "Mix bus", "Drums and parallel",
// "Colour", "Master and width", "Voice and sources". Built once on first use and
// kept for the life of the process; safe to call from any thread.
const std::vector<FactoryPreset>& factoryPresets() noexcept;

} // namespace orlo
