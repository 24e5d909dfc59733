#pragma once

// The component class for each kind of control.

#include "ui/ControlBase.h"

#include <memory>

namespace orlo::ui
{

// Null for a spec whose parameter index names no parameter or whose kind is unknown.
std::unique_ptr<ControlBase> makeControl (UiContext& context, const ControlSpec& spec);

} // namespace orlo::ui
