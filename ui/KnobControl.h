#pragma once

// A rotary control: vertical drag (Shift for fine), wheel while focused, keys,
// double-click to reset, and typed entry in the readout under it.

#include "ui/ControlBase.h"

#include <memory>

namespace orlo::ui
{

class KnobControl : public ControlBase
{
public:
    KnobControl (UiContext& context, const ControlSpec& spec);
    ~KnobControl() override;

    // The 64 × 20 value box under the body.
    virtual juce::Rectangle<float> readoutRect() const;

    // Typed entry in a text editor over the readout; Return accepts, Escape or focus
    // loss abandons. Unreadable text changes nothing.
    void startTextEntry();
    void finishTextEntry (bool accept);
    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    float bodyRadius() const noexcept { return static_cast<float> (spec.size / 2); }
    // The readout grown to the minimum touch size at the current window scale.
    juce::Rectangle<float> readoutTarget() const;
    bool highlightsReadout() const noexcept { return hovered || textEditor != nullptr; }
    void paintReadout (juce::Graphics&);

private:
    void paintFace (juce::Graphics&);
    void paintLegends (juce::Graphics&, juce::Point<float> m, float r);

    bool hovered = false;
    std::unique_ptr<juce::TextEditor> textEditor;
    juce::Point<float> lastDragPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobControl)
};

// The direction a wheel movement asks for: +1, -1, or 0 for none.
int wheelDirection (const juce::MouseWheelDetails& wheel) noexcept;

} // namespace orlo::ui
