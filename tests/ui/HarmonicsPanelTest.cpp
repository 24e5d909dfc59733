// The Harmonics drawer fed directly: its tap and worker lifecycle, the falling traces and
// the input level, the Store and tone buttons, its texts, and pictures of it (one PNG at
// 100 % goes to the build folder for people to look at).

#include "plugin/PluginProcessor.h"
#include "ui/UiHarmonics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using orlo::ParameterSet;
using orlo::harmonics::Curve;
using orlo::ui::HarmonicsPanel;
namespace scope = orlo::ui::scope;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One bin per frequency from 0 up to half the rate, for an 8192-sample transform: 4097 bins.
constexpr std::size_t kBins = 8192 / 2 + 1;

const juce::Colour kPlotFill (0xff05070d);
const juce::Colour kMagenta (0xffe85ad6);
const juce::Colour kAmber (0xffffb447);
const juce::Colour kCyan (0xff39cfe8);

// The panel is held by a unique_ptr so a test can destroy it while the processor lives on. The
// processor is declared first, so it is built before the panel and destroyed after it.
struct PanelFixture : ::testing::Test
{
    KorvaneProcessor processor;
    std::unique_ptr<HarmonicsPanel> panel = std::make_unique<HarmonicsPanel> (processor);
    ParameterSet values = ParameterSet::defaults();
};

// A curve with THD rising 6 dB per 3 dB step from 0.0001 % at -48 dBFS, every harmonic
// 10 dB below the one before it starting at -40 dB.
Curve risingCurve()
{
    Curve c;
    for (int j = 0; j < orlo::harmonics::kNumLevels; ++j)
    {
        auto& r = c.readings[static_cast<std::size_t> (j)];
        // The THD doubles with each level step: at index 10 it is 1024e-6, and the fundamental
        // there is −48 + 30 = −18 dBFS.
        r.thd = 1e-6 * std::pow (2.0, j);
        r.fundamentalDb = -48.0 + 3.0 * j;
        for (int k = 0; k < orlo::harmonics::kNumHarmonics; ++k)
            r.harmonicDb[static_cast<std::size_t> (k)] = -40.0 - 10.0 * k;
        c.valid[static_cast<std::size_t> (j)] = true;
    }
    c.version = 7;
    return c;
}

// Gives the panel the 1920 by 500 size it has inside the editor before drawing it. The pixel
// positions in the tests depend on this size.
juce::Image snapshot (HarmonicsPanel& panel)
{
    panel.setBounds (0, 0, 1920, 500);
    return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
}

// Compares red, green and blue within a tolerance, ignoring alpha.
bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The strongest colour match along a short vertical run, so antialiased edges do not matter.
bool columnShows (const juce::Image& image, int x, int y0, int y1, juce::Colour colour)
{
    for (int y = y0; y <= y1; ++y)
        if (near (image.getPixelAt (x, y), colour))
            return true;
    return false;
}

// Deletes any old file before writing, because FileOutputStream appends to an existing file.
void writePng (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (KORVANE_HARMONICS_RENDERS_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

//==============================================================================
TEST (HarmonicsPanelLifecycle, EnablesTheTapFromNowOnAndDisablesItWhenDestroyed)
{
    KorvaneProcessor processor;
    auto& tap = processor.getScope();
    const std::vector<float> old (1000, 0.5f);
    // Samples written while the tap is still disabled, before any panel exists.
    tap.appendInput<float> (old.data(), nullptr, 1000);
    tap.appendOutput<float> (old.data(), nullptr, 1000);
    ASSERT_FALSE (tap.isEnabled());

    {
        HarmonicsPanel panel (processor);
        EXPECT_TRUE (tap.isEnabled());
        // What the rings held before opening is not shown as if it were live.
        std::vector<float> frame (64, 1.0f);
        // Opening the panel clears both rings, so the earlier 0.5 samples read back as zeros.
        tap.snapshotInput (frame.data(), frame.size());
        for (float s : frame)
            EXPECT_EQ (s, 0.0f);
        tap.snapshotOutput (frame.data(), frame.size());
        for (float s : frame)
            EXPECT_EQ (s, 0.0f);
    }
    EXPECT_FALSE (tap.isEnabled());
}

TEST_F (PanelFixture, StartsAfreshWithTheMiddleToneAndNothingStored)
{
    // Index 2 is the 500 Hz button.
    EXPECT_EQ (panel->toneIndex, 2);
    EXPECT_TRUE (panel->storedTrace.empty());
    ASSERT_EQ (panel->inputTrace.size(), kBins);
    EXPECT_EQ (panel->outputTrace, panel->inputTrace);
    for (float v : panel->inputTrace)
        EXPECT_EQ (v, -160.0f);
    EXPECT_EQ (panel->levelDb, -200.0);
    EXPECT_EQ (panel->storeButton.getButtonText(), "Store");
    const char* const names[] = { "50 Hz", "100 Hz", "500 Hz", "1 kHz" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (panel->toneButtons[static_cast<std::size_t> (i)]->getButtonText(), names[i]);
        EXPECT_EQ (panel->toneButtons[static_cast<std::size_t> (i)]->getToggleState(), i == 2);
    }
    EXPECT_TRUE (panel->worker.isRunning());
    EXPECT_EQ (panel->getTitle(), "Harmonics");
    EXPECT_TRUE (panel->isOpaque());
}

TEST_F (PanelFixture, DestructionDuringAMeasurementReturns)
{
    panel->update (values, 1000.0); // starts a real sweep on the worker
    // Gives the worker time to be inside a measurement when the panel is destroyed.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    const auto start = std::chrono::steady_clock::now();
    panel.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    // One measurement at most is waited for, never the rest of the sweep.
    EXPECT_LT (took, std::chrono::seconds (5));
    EXPECT_FALSE (processor.getScope().isEnabled());
}

//==============================================================================
TEST_F (PanelFixture, TracesFallAt45DbPerSecondToTheFloorAndTheStoredTraceHolds)
{
    std::fill (panel->inputTrace.begin(), panel->inputTrace.end(), 0.0f);
    std::fill (panel->outputTrace.begin(), panel->outputTrace.end(), -10.0f);
    // Store copies the current output trace and turns the button into Clear.
    panel->storeButton.onClick();
    EXPECT_EQ (panel->storeButton.getButtonText(), "Clear");
    const auto stored = panel->outputTrace;

    // The traces fall at 45 dB/s over 0.033 s, which is 1.485 dB.
    panel->update (values, 1000.0); // the first update counts as 33 ms
    EXPECT_FLOAT_EQ (panel->inputTrace[100], static_cast<float> (-45.0 * 0.033));
    EXPECT_FLOAT_EQ (panel->outputTrace[100], static_cast<float> (-10.0 - 45.0 * 0.033));

    // 100 ms later the total time is 0.133 s, so the input trace is at −5.985.
    panel->update (values, 1100.0);
    EXPECT_FLOAT_EQ (panel->inputTrace[100], static_cast<float> (-45.0 * 0.133));

    panel->update (values, 1131.0); // within 32 ms of the last: ignored
    EXPECT_FLOAT_EQ (panel->inputTrace[100], static_cast<float> (-45.0 * 0.133));
    EXPECT_EQ (panel->lastUpdateMs, 1100.0);

    // The 3000 ms gap counts as 1 s, so the input trace is at 45 × 1.133 = −50.985.
    panel->update (values, 4100.0); // a long gap falls no more than one second's worth
    EXPECT_FLOAT_EQ (panel->inputTrace[100], static_cast<float> (-45.0 * 1.133));

    // Four more seconds fall another 180 dB, far past −160. Every bin stops at the floor rather
    // than going below it.
    for (double t = 5100.0; t < 9100.0; t += 1000.0)
        panel->update (values, t);
    for (float v : panel->inputTrace)
        ASSERT_EQ (v, -160.0f);
    for (float v : panel->outputTrace)
        ASSERT_EQ (v, -160.0f);

    // The stored copy does not fall with the live traces.
    EXPECT_EQ (panel->storedTrace, stored);
    panel->storeButton.onClick();
    EXPECT_TRUE (panel->storedTrace.empty());
    EXPECT_EQ (panel->storeButton.getButtonText(), "Store");
}

TEST_F (PanelFixture, LiveInputRaisesTheTraceAndTheLevelWhichThenFallsAt12DbPerSecond)
{
    auto& tap = processor.getScope();
    const double rate = tap.sampleRate.load();
    // A 0.25-amplitude sine at 1500 Hz. 0.25 is close to −12 dBFS.
    std::vector<float> tone (16384);
    float peak = 0.0f;
    for (std::size_t i = 0; i < tone.size(); ++i)
    {
        tone[i] = static_cast<float> (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * static_cast<double> (i) / rate));
        peak = std::max (peak, std::fabs (tone[i]));
    }
    tap.appendInput<float> (tone.data(), nullptr, static_cast<int> (tone.size()));
    tap.appendOutput<float> (tone.data(), nullptr, static_cast<int> (tone.size()));

    panel->update (values, 1000.0);
    // The input level is the peak sample in dB.
    const double expectedLevel = 20.0 * std::log10 (static_cast<double> (peak));
    EXPECT_NEAR (panel->levelDb, expectedLevel, 1e-6);
    // The bin is the frequency divided by the bin width rate / 8192. At 48000 Hz the width is
    // 5.859375 Hz, so 1500 Hz falls on bin 256.
    const auto bin = static_cast<std::size_t> (std::lround (1500.0 / (rate / 8192.0)));
    // A -12 dBFS sine reads about -12 dBFS at its bin, well above everything far away.
    EXPECT_NEAR (panel->inputTrace[bin], -12.0, 1.5);
    EXPECT_NEAR (panel->outputTrace[bin], -12.0, 1.5);
    // Three times the tone's bin is far from the tone, so it must be near the floor.
    EXPECT_LT (panel->inputTrace[bin * 3], -100.0f);

    // No new samples: after 0.3 s the input counts as quiet and the level falls back.
    double t = 1000.0;
    // Ten 40 ms updates make 0.4 s with no new samples, more than the 0.3 s after which the input
    // counts as quiet.
    for (int i = 0; i < 10; ++i)
        panel->update (values, t += 40.0);
    EXPECT_GE (panel->inputQuietSeconds, 0.3);
    const double before = panel->levelDb;
    // 100 ms at 12 dB/s is a 1.2 dB fall.
    panel->update (values, t += 100.0);
    EXPECT_NEAR (panel->levelDb, before - 1.2, 1e-9);
}

TEST_F (PanelFixture, ANonFiniteLevelStartsAgainFromSilence)
{
    panel->levelDb = kNan;
    // A NaN level restarts at −200 instead of spreading into later updates.
    panel->update (values, 1000.0);
    EXPECT_EQ (panel->levelDb, -200.0);
}

//==============================================================================
TEST_F (PanelFixture, AToneButtonLightsAloneAndRestartsTheMeasurementAtThatTone)
{
    panel->update (values, 1000.0);
    panel->curve = risingCurve(); // as if readings had arrived for 500 Hz
    const auto versionBefore = panel->worker.version();

    // Pressing the 1 kHz button moves the tone index, lights only that button and restarts the
    // worker.
    panel->toneButtons[3]->onClick();
    EXPECT_EQ (panel->toneIndex, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel->toneButtons[static_cast<std::size_t> (i)]->getToggleState(), i == 3);
    // The restart raises the worker's version, and the panel takes a fresh curve at that version
    // with no valid levels.
    EXPECT_NE (panel->worker.version(), versionBefore);
    EXPECT_EQ (panel->curve.version, panel->worker.version());
    for (bool v : panel->curve.valid)
        EXPECT_FALSE (v); // "measuring..." until the first 1 kHz reading
    // With the level at −200, the caption falls back to the fixed −18 dBFS.
    EXPECT_EQ (scope::captionText (scope::kTones[3], panel->levelDb), "1 kHz test tone at -18 dBFS");
}

//==============================================================================
TEST (HarmonicsPanelTexts, TestLevelFollowsTheInputWithinItsRangeElseTheFixedLevel)
{
    // At or below −60, or when the level is not finite, the fixed −18 is used. Above −60 the level
    // is clamped to −48 to +6, so −59.9 gives −48, 12 gives 6, and positive infinity gives 6.
    const struct { double level, expected; } cases[] = {
        { -200.0, -18.0 }, { -60.0, -18.0 }, { kNan, -18.0 }, { -kInf, -18.0 }, { -59.9, -48.0 },
        { -48.0, -48.0 }, { -20.0, -20.0 }, { 6.0, 6.0 }, { 12.0, 6.0 }, { kInf, 6.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (scope::testLevel (c.level), c.expected) << c.level;
}

TEST (HarmonicsPanelTexts, FigureCaptionSubCaptionAndNote)
{
    // The THD ratio is shown in percent. Below 1e-5 it reads "under 0.001 %". Below 0.1 % it has
    // three decimals (0.000904 gives "0.090 %"), below 10 % two, and from 10 % up one. An
    // unavailable or NaN reading shows "measuring...".
    const struct { bool available; double thd; const char* text; } figures[] = {
        { false, 0.5, "measuring..." }, { true, kNan, "measuring..." }, { true, 0.0, "under 0.001 %" },
        { true, 9.99e-6, "under 0.001 %" }, { true, 1e-5, "0.001 %" }, { true, 0.000904, "0.090 %" },
        { true, 0.001, "0.10 %" }, { true, 0.0123, "1.23 %" }, { true, 0.1, "10.0 %" }, { true, 0.5, "50.0 %" },
    };
    for (const auto& c : figures)
        EXPECT_EQ (scope::figureText (c.available, c.thd), c.text) << c.thd;

    // The level goes through the same rule as testLevel and is then rounded to a whole dB, with +
    // shown on positive levels: 2.5 gives +3, −20.5 gives −21, 0.4 gives 0, and −55 gives −48.
    const struct { double tone, level; const char* text; } captions[] = {
        { 500.0, -200.0, "500 Hz test tone at -18 dBFS" }, { 1000.0, -20.0, "1 kHz test tone at -20 dBFS" },
        { 50.0, 10.0, "50 Hz test tone at +6 dBFS" },      { 100.0, -55.0, "100 Hz test tone at -48 dBFS" },
        { 500.0, 2.5, "500 Hz test tone at +3 dBFS" },     { 500.0, -20.5, "500 Hz test tone at -21 dBFS" },
        { 500.0, 0.4, "500 Hz test tone at 0 dBFS" },      { 500.0, kNan, "500 Hz test tone at -18 dBFS" },
    };
    for (const auto& c : captions)
        EXPECT_EQ (scope::captionText (c.tone, c.level), c.text) << c.level;

    // The sub-caption switches at the same −60 boundary as the test level.
    EXPECT_EQ (scope::subCaptionText (-59.9), "total harmonic distortion, following your input level");
    EXPECT_EQ (scope::subCaptionText (-60.0), "total harmonic distortion (no input: showing a fixed level)");
    EXPECT_EQ (scope::subCaptionText (kNan), "total harmonic distortion (no input: showing a fixed level)");

    const juce::String external = "The test tone cannot include your external sidechain.";
    const juce::String nothing = "Nothing is being added: try the Saturator, or more compression.";
    // When the first flag is set, the sidechain note is shown whatever the THD. Otherwise, with
    // the second flag set, a THD below 1e-5 gives the nothing-added note; anything else gives no
    // note.
    EXPECT_EQ (scope::noteText (true, true, 1e-6), external);
    EXPECT_EQ (scope::noteText (true, false, 0.3), external);
    EXPECT_EQ (scope::noteText (false, true, 9e-6), nothing);
    EXPECT_EQ (scope::noteText (false, true, 1e-5), "");
    EXPECT_EQ (scope::noteText (false, false, 0.0), "");
}

//==============================================================================
TEST_F (PanelFixture, PaintsTheCurveBarsAndTracesAt100Percent)
{
    panel->curve = risingCurve();
    panel->levelDb = -200.0;                            // test level -18 dBFS: index 10
    std::fill (panel->outputTrace.begin(), panel->outputTrace.end(), -50.0f);
    // A bump on the input trace around bin 85, peaking at −60 over a −90 floor.
    for (std::size_t i = 0; i < kBins; ++i)
        panel->inputTrace[i] = static_cast<float> (-90.0 + 30.0 * std::exp (-std::pow ((static_cast<double> (i) - 85.0) / 4.0, 2.0)));
    // Stores the −50 output trace, then raises the live output to −30 so the two can be told
    // apart.
    panel->storeButton.onClick();
    std::fill (panel->outputTrace.begin(), panel->outputTrace.end(), -30.0f);

    const auto image = snapshot (*panel);
    writePng (image, "harmonics-100");

    // Traces: output at -30 dBFS, stored copy at -50 dBFS.
    const int yOut = static_cast<int> (std::lround (62.0 + 386.0 * 30.0 / 125.0));
    const int yStored = static_cast<int> (std::lround (62.0 + 386.0 * 50.0 / 125.0));
    EXPECT_TRUE (columnShows (image, 900, yOut - 2, yOut + 2, kMagenta));
    // The stored trace is drawn in a translucent colour, so what shows is that colour blended over
    // the plot fill.
    EXPECT_TRUE (columnShows (image, 900, yStored - 2, yStored + 2, kPlotFill.overlaidWith (juce::Colour (0xbf39cfe8))));
    // The legend's third swatch appears with the stored trace.
    EXPECT_TRUE (near (image.getPixelAt (733, 36), kCyan));

    // Bars at the reading for -18 dBFS: H2 at -40 dB (amber), H3 at -50 dB (cyan).
    const auto barTop = [] (double db) { return 118.0 + 150.0 * db / -120.0; };
    const auto column = [] (int k) { return static_cast<int> (std::lround (1250.0 + (k - 2) * 622.0 / 9.0 + 622.0 / 18.0)); };
    EXPECT_TRUE (near (image.getPixelAt (column (2), static_cast<int> (barTop (-40.0)) + 6), kAmber));
    EXPECT_TRUE (near (image.getPixelAt (column (3), static_cast<int> (barTop (-50.0)) + 6), kCyan));
    // y 262 lies inside any bar that is drawn. H10's bar top would be 118 + 150 = 268, below that
    // point, so its column stays plot fill.
    EXPECT_TRUE (near (image.getPixelAt (column (2), 262), kAmber));
    // H10 sits at -120 dB exactly: its label, but no bar.
    EXPECT_TRUE (near (image.getPixelAt (column (10), 262), kPlotFill));

    // The curve passes through its points; the marker sits on the reading at -18 dBFS.
    const auto curveY = [] (double thd) { return 330.0 + 108.0 * std::clamp (-20.0 * std::log10 (thd) / 100.0, 0.0, 1.0); };
    const auto levelX = [] (double l) { return 1250.0 + 622.0 * (l + 48.0) / 54.0; };
    const int x4 = static_cast<int> (std::lround (levelX (-36.0)));
    const int y4 = static_cast<int> (std::lround (curveY (1e-6 * 16.0)));
    EXPECT_TRUE (columnShows (image, x4, y4 - 2, y4 + 2, kMagenta));
    const int xm = static_cast<int> (std::lround (levelX (-18.0)));
    const int ym = static_cast<int> (std::lround (curveY (1e-6 * 1024.0)));
    EXPECT_TRUE (near (image.getPixelAt (xm + 3, ym), juce::Colour (0xfff6f0df)));
}

TEST_F (PanelFixture, TracesEndAtHalfTheHostRate)
{
    std::fill (panel->outputTrace.begin(), panel->outputTrace.end(), -50.0f);
    const int y = static_cast<int> (std::lround (62.0 + 386.0 * 50.0 / 125.0));
    // The spectrum runs from x 104 across 1034 px over three decades, from 20 Hz to 20 kHz, so 16
    // kHz is at about 1105. At 32000 Hz half the rate is 16 kHz, so the trace must stop there; at
    // the higher rates it must reach x 1134 near the right edge.
    const double x16k = 104.0 + 1034.0 * std::log (16000.0 / 20.0) / std::log (1000.0);
    const struct { double rate; bool reachesTheEdge; } cases[] = { { 32000.0, false }, { 44100.0, true }, { 96000.0, true } };
    for (const auto& c : cases)
    {
        panel->sampleRate = c.rate;
        const auto image = snapshot (*panel);
        EXPECT_TRUE (columnShows (image, static_cast<int> (x16k) - 20, y - 2, y + 2, kMagenta)) << c.rate;
        EXPECT_EQ (columnShows (image, static_cast<int> (x16k) + 12, y - 2, y + 2, kMagenta), c.reachesTheEdge) << c.rate;
        EXPECT_EQ (columnShows (image, 1134, y - 2, y + 2, kMagenta), c.reachesTheEdge) << c.rate;
    }
}

TEST_F (PanelFixture, NonFiniteReadingsAndTracesDrawNothingStray)
{
    Curve c = risingCurve();
    for (std::size_t j = 0; j < c.readings.size(); ++j)
    {
        // Every other level has a THD that is not a number; harmonics are never finite.
        c.readings[j].thd = j % 2 == 0 ? 0.01 : kNan;
        // All nine harmonic readings are non-finite at every level.
        c.readings[j].harmonicDb = { kNan, kInf, -kInf, kNan, kInf, kNan, kInf, kNan, kInf };
    }
    panel->curve = c;
    panel->levelDb = -24.0; // index 8, a finite THD
    panel->sampleRate = kNan;
    // The traces cycle through NaN, +infinity and −infinity, along with a NaN sample rate.
    for (std::size_t i = 0; i < kBins; ++i)
        panel->outputTrace[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                           : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    panel->inputTrace = panel->outputTrace;

    const auto image = snapshot (*panel);
    writePng (image, "harmonics-non-finite");
    // From y 125 to 265, every bar slot must stay plot fill.
    for (int k = 2; k <= 10; ++k)
    {
        const int x = static_cast<int> (std::lround (1250.0 + (k - 2) * 622.0 / 9.0 + 622.0 / 18.0));
        for (int y = 125; y < 266; y += 10)
            ASSERT_TRUE (near (image.getPixelAt (x, y), kPlotFill)) << k << " " << y;
    }
    // Levels without a finite THD are left out of the curve, not dropped to its floor.
    const int xSkipped = static_cast<int> (std::lround (1250.0 + 622.0 * 3.0 / 54.0));
    EXPECT_FALSE (columnShows (image, xSkipped, 400, 437, kMagenta));
    EXPECT_TRUE (columnShows (image, xSkipped, 371, 375, kMagenta));
    // Non-finite bins sit on the floor: the body of the spectrum plot stays empty.
    for (int x = 120; x < 1130; x += 50)
        EXPECT_TRUE (near (image.getPixelAt (x, 250), kPlotFill)) << x;

    // Readings in the update path too.
    auto& tap = processor.getScope();
    // NaN input must not raise the level. The level falls from −24 at 12 dB/s over the first
    // update's 33 ms, and every trace bin stays finite.
    std::vector<float> bad (4096, std::numeric_limits<float>::quiet_NaN());
    tap.appendInput<float> (bad.data(), nullptr, 4096);
    panel->update (values, 1000.0);
    EXPECT_DOUBLE_EQ (panel->levelDb, -24.0 - 12.0 * 0.033);
    for (float v : panel->inputTrace)
        ASSERT_TRUE (std::isfinite (v));
}

} // namespace
