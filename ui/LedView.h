#pragma once

// A saturator lamp: dark artwork, the lit artwork over it at the lamp's level, and an
// amber glow. It ignores the mouse.

#include "ui/Layout.h"
#include "ui/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlo::ui
{

class LedView : public juce::Component
{
public:
    // `centre` in panel coordinates; the lamp's box is 48 × 48 around it.
    LedView (UiContext& context, DesignPoint centre);

    // 0..1; anything else is limited, and a value that is not a number is dark.
    void setLevel (double level);
    double getLevel() const noexcept { return level; }
    DesignPoint getCentre() const noexcept { return centrePoint; }

    void paint (juce::Graphics&) override;

private:
    UiContext& context;
    DesignPoint centrePoint;
    double level = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedView)
};

} // namespace orlo::ui
