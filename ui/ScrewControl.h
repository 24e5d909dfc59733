#pragma once

// A service screw: a knob in behaviour, drawn as a slotted screw in a recess.

#include "ui/KnobControl.h"

namespace orlo::ui
{

class ScrewControl : public KnobControl
{
public:
    ScrewControl (UiContext& context, const ControlSpec& spec);

    void paint (juce::Graphics&) override;

private:
    void paintFace (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrewControl)
};

} // namespace orlo::ui
