/*
 * Declares a panel component that draws spectrum traces and an added-harmonics view, along with
 * text helpers for its tone buttons, captions and notes. The panel references the processor and
 * owns a probe worker, a spectrum analyser, and separate input, output and stored traces plus a
 * peak buffer. Four tone buttons select from kTones, and a store button sits beside them.
 */
#pragma once

#include "analysis/Harmonics.h"
#include "analysis/ProbeWorker.h"
#include "analysis/Spectrum.h"
#include "model/Registry.h"
#include "ui/HeaderButton.h"
#include "ui/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Only a reference to the processor is kept, so a forward declaration is enough here, and the
// processor must outlive the panel.
class KorvaneProcessor;

namespace orlo::ui
{

namespace scope
{

// Tone frequencies in Hz, one per entry of toneButtons; both arrays hold four.
constexpr std::array<double, 4> kTones { 50.0, 100.0, 500.0, 1000.0 };

double testLevel (double levelDb) noexcept;
juce::String toneText (double toneHz);
juce::String figureText (bool available, double thd);
juce::String captionText (double toneHz, double levelDb);
juce::String subCaptionText (double levelDb);
juce::String noteText (bool externalSidechain, bool available, double thd);

} // namespace scope

class HarmonicsPanel : public juce::Component
{
public:
    explicit HarmonicsPanel (KorvaneProcessor& processor);
    ~HarmonicsPanel() override;

    // nowMs defaults to the high-resolution millisecond counter, so callers can pass an explicit
    // time instead.
    void update (const ParameterSet& values, double nowMs = juce::Time::getMillisecondCounterHiRes());

    void paint (juce::Graphics& g) override;
    void paintSpectrum (juce::Graphics& g) const;
    void paintTrace (juce::Graphics& g, const std::vector<float>& trace, juce::Colour colour, float thickness) const;
    void paintAdded (juce::Graphics& g) const;

    KorvaneProcessor& processor;
    orlo::harmonics::ProbeWorker worker;
    orlo::Spectrum spectrum;
    std::vector<float> frame, magnitudes;
    std::vector<float> inputTrace;
    std::vector<float> outputTrace;
    std::vector<float> storedTrace;
    std::vector<float> peakBuffer;
    std::uint64_t lastInputWritten = 0, lastOutputWritten = 0;
    double inputQuietSeconds = 0.0, outputQuietSeconds = 0.0;
    // Starts at -200 dB, far below any level a signal would reach.
    double levelDb = -200.0;
    ParameterSet requestedValues = ParameterSet::defaults();
    orlo::harmonics::Curve curve;
    // Index into kTones; the default 2 selects 500 Hz.
    std::int32_t toneIndex = 2;
    double sampleRate = 48000.0;
    double lastUpdateMs = 0.0;
    HeaderButton storeButton { "Store" };
    std::array<std::unique_ptr<HeaderButton>, 4> toneButtons;

private:
    void storeClicked();
    void toneClicked (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicsPanel)
};

} // namespace orlo::ui
