#pragma once

// Which parameter a control edits, whether it has any effect under the current
// settings, and what its tooltip says. Pure rules over a parameter set, evaluated
// for every control on every frame.

#include "model/Registry.h"

#include <string>

namespace orlo::ui
{

// The six Right/Side parameters that have a Left/Mid twin.
bool isRightChannelControl (P p) noexcept;

// While Link Controls is on, a right-channel control edits its left twin.
P editTarget (P p, const ParameterSet& s) noexcept;

// Why the control of p has no effect right now, or null when it has one.
const char* inactiveReason (P p, const ParameterSet& s) noexcept;

bool controlInactive (P p, const ParameterSet& s) noexcept;

// The control's help: its base text, the link or Mid/Side note, and the reason it is inactive.
// Empty for an index that names no parameter.
std::string helpText (P p, const ParameterSet& s);

// Display name, ": ", the value shown, a line break and the help text.
std::string tooltipText (P p, double currentStored, const ParameterSet& s);

} // namespace orlo::ui
