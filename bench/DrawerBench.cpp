// The open Harmonics drawer's share of the message thread: one throttled update (two
// 8192-point spectra of the scope rings, both falling traces, the 100 ms input peak and
// the probe request) with fresh audio in the rings each time, and the repaint of the
// whole 1920 × 500 drawer that follows a changed update, at 100 % on a normal display.

#include "plugin/PluginProcessor.h"
#include "ui/UiHarmonics.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{

using orlo::ui::HarmonicsPanel;

constexpr double kRate = 48000.0;
constexpr int kBlock = 1536; // 32 ms: what arrives between two drawer updates

// A processor playing a steady tone with some noise into an open drawer, its probe
// worker already through its sweep, so that only the update itself is timed.
struct PlayingDrawer
{
    PlayingDrawer()
    {
        processor.prepareToPlay (kRate, kBlock);
        panel = std::make_unique<HarmonicsPanel> (processor);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (ch, i, 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / kRate))
                                           + 0.01f * (random.nextFloat() - 0.5f));
        for (int i = 0; i < 8; ++i)
            play();
        panel->update (values, now);
        panel->worker.waitUntilIdle (600000);
    }

    void play()
    {
        auto copy = buffer;
        processor.processBlock (copy, midi);
    }

    KorvaneProcessor processor;
    std::unique_ptr<HarmonicsPanel> panel;
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;
    orlo::ParameterSet values = processor.currentValues();
    double now = 1000.0;
};

void BM_DrawerUpdate (benchmark::State& state)
{
    PlayingDrawer drawer;
    for (auto _ : state)
    {
        state.PauseTiming();
        drawer.play();
        state.ResumeTiming();
        drawer.now += 33.0;
        drawer.panel->update (drawer.values, drawer.now);
    }
}

void BM_DrawerRepaint (benchmark::State& state)
{
    PlayingDrawer drawer;
    drawer.now += 33.0;
    drawer.panel->update (drawer.values, drawer.now);
    drawer.panel->setBounds (0, 0, 1920, 500);
    juce::Image image (juce::Image::RGB, 1920, 500, false);
    {
        // The first paint loads the typefaces and fills the glyph cache.
        juce::Graphics g (image);
        drawer.panel->paintEntireComponent (g, false);
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        drawer.panel->paintEntireComponent (g, false);
    }
}

} // namespace

BENCHMARK (BM_DrawerUpdate)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DrawerRepaint)->Unit (benchmark::kMicrosecond);

// Components need JUCE's message manager on the thread that makes them.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
