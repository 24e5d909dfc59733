#pragma once

// A latching push-button (Link Controls, Mid/Side, External Sidechain, the Engage
// buttons): a click on the cap or its caption flips it.

#include "ui/ControlBase.h"

namespace orlo::ui
{

class ButtonControl : public ControlBase
{
public:
    ButtonControl (UiContext& context, const ControlSpec& spec);

    bool isPressed() const noexcept { return pressed; }

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    bool captionBeside() const noexcept { return spec.param == P::compressorOn; }
    void paintFace (juce::Graphics&);

    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonControl)
};

} // namespace orlo::ui
