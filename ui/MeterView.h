#pragma once

// A gain-reduction meter: the face artwork, its printed scale, the needle, and the "GR"
// readout on a plate of the face in front of the needle, under a glass sheen. It ignores
// the mouse.

#include "ui/Layout.h"
#include "ui/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace orlo::ui
{

class MeterView : public juce::Component
{
public:
    // Placed at the meter rectangle of its channel region.
    MeterView (UiContext& context, Region region);

    // The needle level in dB (0 is rest) and the gain reduction shown, in dB. Repaints,
    // and returns true, only when the needle has moved visibly or the readout text
    // changed since the face was last asked to repaint.
    bool setValues (double needleDb, double grDb);

    double getNeedleDb() const noexcept { return needleDb; }
    double getGainReductionDb() const noexcept { return grDb; }
    // "GR 3.2 dB"
    juce::String readoutText() const;

    void paint (juce::Graphics&) override;

private:
    // Where the readout's text is drawn, in the meter's coordinates.
    static juce::Rectangle<float> readoutBox();

    static constexpr float kPlateMargin = 3.0f;
    static constexpr float kPlateCorner = 4.0f;
    static constexpr juce::uint32 kPlatePaper = 0xfff2d597;
    static constexpr juce::uint32 kPlateEdge = 0x593a2410;

    void paintReadout (juce::Graphics& g, float scale);

    UiContext& context;
    double needleDb = 0.0;
    double grDb = 0.0;
    double paintedAngle;
    std::string paintedReadout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterView)
};

} // namespace orlo::ui
