#pragma once

#include "model/Registry.h"

#include <string>

namespace orlo::render
{

// What a user may type for a parameter of this format, in words and examples.
const char* acceptedForms (ValueFormat format) noexcept;

// --list-presets: the factory presets under their menu groups.
std::string presetListing();

// --list-params: id, name, default as shown, accepted forms; one parameter a line.
std::string parameterListing();

} // namespace orlo::render
