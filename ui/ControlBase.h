#pragma once

// The common ground of every panel control: it shows one stored value that the editor
// pushes in on every frame, and every edit it makes reaches the host as a change
// gesture around one or more normalised parameter writes, so that the processor
// records it as one undo step.

#include "model/Registry.h"
#include "ui/Layout.h"
#include "ui/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace juce
{
class RangedAudioParameter;
}

namespace orlo::ui
{

class ControlBase : public juce::Component,
                    public juce::TooltipClient
{
public:
    // A spec whose parameter index is out of range gives an inert control: it draws
    // with a neutral definition and never touches a host parameter.
    ControlBase (UiContext& context, const ControlSpec& spec);
    ~ControlBase() override;

    // The editor's per-frame push of the processor's values: the value shown, the
    // dimming, and the set the tooltip and the edit routing are judged against.
    void updateFrom (const ParameterSet& s);

    // One complete edit as one gesture. An invalid value writes nothing, but a gesture
    // this call (or a drag before it) opened is still closed.
    void setOnce (double stored);

    // A typed value as one gesture. Text that does not parse, or whose value reads the
    // same as the value shown, changes nothing: no host write and no undo step.
    void setFromText (const std::string& typed);

    // One coarse step in the direction of the sign.
    void stepOnce (int direction);

    juce::String getTooltip() override;

    const ControlSpec& getSpec() const noexcept { return spec; }
    const ParamDef& getDef() const noexcept { return def; }
    double getCurrentStored() const noexcept { return currentStored; }
    bool isDimmed() const noexcept { return dimmed; }
    bool isGestureOpen() const noexcept { return gestureOpen; }
    P getEditTarget() const noexcept { return editTargetParam; }
    bool hasParameter() const noexcept;

    // The control's centre in its own coordinates (design units).
    juce::Point<float> centre() const noexcept;

protected:
    virtual void valueChanged();

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Gesture plumbing shared by the drag paths: open (fixing the edit target for the
    // whole touch), write without gesture calls, close.
    void beginGesture();
    void writeDuringGesture (double stored);
    void endGesture();

    // setOnce when `stored` differs from the value shown (a NaN on either side counts).
    void setIfChanged (double stored);

    // Screen pixels to design units at the current window scale.
    float minimumSpan (double pixels) const noexcept;
    double windowScale() const noexcept;

    // Paints `face` at half opacity while dimmed, then the focus ring at full strength.
    void paintFramed (juce::Graphics& g,
                      const std::function<void (juce::Graphics&)>& face,
                      const std::function<void (juce::Graphics&)>& focusRing);

    float pixelScale() const;

    UiContext& context;
    const ControlSpec& spec;
    const ParamDef& def;
    ParameterSet snapshot;
    double currentStored;
    bool dimmed = false;
    bool gestureOpen = false;
    P editTargetParam;

private:
    juce::RangedAudioParameter* hostParameter (P p) const noexcept;
    void writeValue (double stored);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlBase)
};

// Both values differ, counting a NaN on either side as a difference.
bool storedDiffers (double a, double b) noexcept;

} // namespace orlo::ui
