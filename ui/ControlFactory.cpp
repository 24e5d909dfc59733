/*
 * Maps a control spec to the component class for its kind and hands back ownership. An
 * out-of-range parameter gives null here before any component is built, and a kind outside the
 * listed ones falls through the switch to null.
 */
#include "ui/ControlFactory.h"

#include "ui/ButtonControl.h"
#include "ui/KnobControl.h"
#include "ui/LeverControl.h"
#include "ui/ScrewControl.h"
#include "ui/ToggleControl.h"

namespace orlo::ui
{

std::unique_ptr<ControlBase> makeControl (UiContext& context, const ControlSpec& spec)
{
    if (toIndex (spec.param) < 0 || toIndex (spec.param) >= kNumParams)
        return nullptr;

    switch (spec.kind)
    {
        case ControlKind::knob:       return std::make_unique<KnobControl> (context, spec);
        case ControlKind::screw:      return std::make_unique<ScrewControl> (context, spec);
        case ControlKind::lever:      return std::make_unique<LeverControl> (context, spec);
        case ControlKind::modeSwitch: return std::make_unique<ToggleControl> (context, spec);
        case ControlKind::button:     return std::make_unique<ButtonControl> (context, spec);
    }
    return nullptr;
}

} // namespace orlo::ui
