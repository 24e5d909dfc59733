#pragma once

// The Classic/Modern bat-handle switch: a click on the handle flips it, a click on
// either word selects that mode.

#include "ui/ControlBase.h"

namespace orlo::ui
{

class ToggleControl : public ControlBase
{
public:
    ToggleControl (UiContext& context, const ControlSpec& spec);

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void paintFace (juce::Graphics&);

    juce::Point<float> pressPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleControl)
};

} // namespace orlo::ui
