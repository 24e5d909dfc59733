#pragma once

// The six-position Time Constant lever: click or drag towards a position, wheel while
// focused, arrows, Home/End and the digits 1 to 6.

#include "ui/ControlBase.h"

namespace orlo::ui
{

class LeverControl : public ControlBase
{
public:
    LeverControl (UiContext& context, const ControlSpec& spec);

    // The position 0..5 pointed at from the lever's hub towards a local point.
    int indexAt (juce::Point<float> p) const noexcept;

    // Distance from the hub to the lever's tip in design units; 0 without artwork.
    float reach() const;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    double artworkWidth() const noexcept;
    void moveTo (juce::Point<float> p);
    void paintFace (juce::Graphics&);

    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LeverControl)
};

} // namespace orlo::ui
