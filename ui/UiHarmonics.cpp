/*
 * Draws the analyser panel: a live spectrum of the processor's input and output with an optional
 * stored trace, and the harmonics the current settings add to a test tone. update must be called
 * periodically. It reads the scope tap the constructor enables and folds new spectra into decaying
 * peak traces. It also follows the input level and asks the worker for a curve at the chosen tone
 * and a test level derived from that input level. paint draws only from this state, and the scope
 * helpers turn tone, level and THD into captions.
 */
#include "ui/UiHarmonics.h"

#include "plugin/PluginProcessor.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orlo::ui
{

namespace
{

// Samples per analysed frame. Each trace holds one value per bin from 0 to half the frame, 4097 in
// all, spaced sampleRate / 8192 apart (about 5.86 Hz at 48 kHz).
constexpr std::uint64_t kFrameLength = 8192;
constexpr float kTraceFloorDb = -160.0f;

constexpr juce::uint32 kPanelFill = 0xff0b1428;
constexpr juce::uint32 kPlotFill = 0xff05070d;
constexpr juce::uint32 kGrid = 0x338f9bb2;
constexpr juce::uint32 kOutputColour = 0xffe85ad6;
constexpr juce::uint32 kInputTraceColour = 0xccd9dee8;
constexpr juce::uint32 kStoredTraceColour = 0xbf39cfe8;

// Plot rectangles, design units.
constexpr double kSpecX = 104.0, kSpecY = 62.0, kSpecW = 1034.0, kSpecH = 386.0;
constexpr double kBarX = 1250.0, kBarY = 118.0, kBarW = 622.0, kBarH = 150.0;
constexpr double kCurveX = 1250.0, kCurveY = 330.0, kCurveW = 622.0, kCurveH = 108.0;
// Nine columns, H2 to H10, share the 622-unit bar plot. Each bar is centred with a fifth of its
// column on either side: 2 × 13.82 + 41.47 = 69.11.
constexpr float kColumnW = 69.111115f;
constexpr float kBarInset = 13.822223f;
constexpr float kBarWidth = 41.46667f;

const char* const kToneTooltip = "The test tone used to measure the added harmonics. It changes only this display, never your audio.";
const char* const kStoreTooltip = "Keep a copy of the output spectrum on screen to compare against. Click again to clear it.";

juce::Rectangle<float> box (double x, double y, double w, double h)
{
    return { static_cast<float> (x), static_cast<float> (y), static_cast<float> (w), static_cast<float> (h) };
}

void text (juce::Graphics& g, const juce::String& s, juce::uint32 colour, const juce::Font& font,
           juce::Rectangle<float> r, juce::Justification j)
{
    g.setColour (juce::Colour (colour));
    g.setFont (font);
    g.drawText (s, r, j, false);
}

void panelFrame (juce::Graphics& g, const Rect& r, const juce::String& title)
{
    const auto b = box (r.x, r.y, r.w, r.h);
    g.setColour (juce::Colour (0xe608122a));
    g.fillRoundedRectangle (b, 12.0f);
    g.setColour (juce::Colour (0x6b8f9bb2));
    g.drawRoundedRectangle (b, 12.0f, 1.2f);
    text (g, title, palette::caption, look::sans (17.0f, true, 0.24f), box (r.x + 22, r.y + 12, 380, 26),
          juce::Justification::centredLeft);
}

// Frequencies map logarithmically from 20 Hz at the left edge to 20 kHz at the right, a span of
// 1000 times, so 632 Hz lands at 104 + 517 = 621. NaN and anything up to 20 Hz take the left edge,
// and nothing above is clamped.
double spectrumX (double hz) noexcept
{
    if (! (hz > 20.0))
        return kSpecX;
    return kSpecX + kSpecW * std::log (hz / 20.0) / std::log (1000.0);
}

double frequencyAt (double x) noexcept
{
    if (x < kSpecX)
        return 20.0;
    return 20.0 * std::pow (1000.0, (x - kSpecX) / kSpecW);
}

// 0 dB is at the top and -125 dB at the bottom, with louder values held at the top; -50 dB lands
// at 62 + 386 × 0.4 = 216.4. Non-finite levels sit at the bottom.
double spectrumY (double db) noexcept
{
    if (! std::isfinite (db))
        return kSpecY + kSpecH;
    return kSpecY + kSpecH * std::clamp (-db / 125.0, 0.0, 1.0);
}

// The bar scale runs from 0 to -120 dB over 150 units, 50 units per 40 dB, so -40 dB lands at 168.
double barY (double db) noexcept
{
    if (! std::isfinite (db))
        return kBarY + kBarH;
    return kBarY + kBarH * std::clamp (-db / 120.0, 0.0, 1.0);
}

// Levels from -48 to +6 dBFS span the curve plot; -21 dBFS is halfway, at 1561.
double levelX (double levelDbfs) noexcept
{
    const double t = (levelDbfs + 48.0) / 54.0;
    return kCurveX + kCurveW * (std::isfinite (t) ? std::clamp (t, 0.0, 1.0) : 0.0);
}

// THD is a ratio, drawn in dB from 100 % at the top to -100 dB at the bottom; 10 % (-20 dB) lands
// at 351.6. A ratio of 1e-7 or less, and NaN, counts as -140 dB and so sits at the bottom.
double curveY (double thd) noexcept
{
    const double d = thd > 1e-7 ? 20.0 * std::log10 (thd) : -140.0;
    return kCurveY + kCurveH * std::clamp (-d / 100.0, 0.0, 1.0);
}

juce::String formatted (const char* format, double x)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, x);
    return juce::String (buffer);
}

juce::String formattedLong (const char* format, long x)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, x);
    return juce::String (buffer);
}

// Trace pass of the drawer update: falls by decay, rises to any louder bin. Reports
// whether anything moved (before the floor, so a trace resting there keeps falling).
bool fall (std::vector<float>& trace, const std::vector<float>& magnitudes, double decay)
{
    bool changed = false;
    const std::size_t n = std::min (trace.size(), magnitudes.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        // With a trace at -40 dB and a decay of 1.5, a bin at -60 takes the trace to -41.5, while
        // a bin at -30 lifts it straight to -30.
        const float t = std::max (static_cast<float> (trace[i] - decay), magnitudes[i]);
        // Written as a negated equality so that a NaN result also counts as a change.
        if (! (t == trace[i]))
            changed = true;
        trace[i] = std::isfinite (t) ? std::max (t, kTraceFloorDb) : kTraceFloorDb;
    }
    return changed;
}

} // namespace

namespace scope
{

// Levels at or below -60 dB, and NaN, give a fixed -18 dBFS. Louder levels are clamped between
// orlo::harmonics::kLowestDbfs and +6 dBFS.
double testLevel (double levelDb) noexcept
{
    if (! (levelDb > -60.0))
        return -18.0;
    return std::clamp (levelDb, orlo::harmonics::kLowestDbfs, 6.0);
}

juce::String toneText (double toneHz)
{
    // %g drops trailing zeros: 100 gives "100 Hz" and 2500 gives "2.5 kHz".
    return toneHz >= 1000.0 ? formatted ("%g kHz", toneHz / 1000.0) : formatted ("%g Hz", toneHz);
}

juce::String figureText (bool available, double thd)
{
    if (! available || ! std::isfinite (thd))
        return "measuring...";
    if (thd < 1e-5)
        return "under 0.001 %";
    // Fewer decimals are shown as the figure grows: THD 0.0005 shows "0.050 %", 0.02 shows "2.00
    // %" and 0.25 shows "25.0 %".
    const double p = thd * 100.0;
    if (p >= 10.0)
        return formatted ("%.1f %%", p);
    if (p >= 0.1)
        return formatted ("%.2f %%", p);
    return formatted ("%.3f %%", p);
}

juce::String captionText (double toneHz, double levelDb)
{
    // The caption shows the rounded test level, not the input level: an input of -70 dB reads "-18
    // dBFS", and one of 3.4 reads "+3 dBFS".
    const long level = std::lround (testLevel (levelDb));
    return toneText (toneHz) + " test tone at " + formattedLong (level > 0 ? "+%ld dBFS" : "%ld dBFS", level);
}

juce::String subCaptionText (double levelDb)
{
    return levelDb > -60.0 ? "total harmonic distortion, following your input level"
                           : "total harmonic distortion (no input: showing a fixed level)";
}

juce::String noteText (bool externalSidechain, bool available, double thd)
{
    if (externalSidechain)
        return "The test tone cannot include your external sidechain.";
    if (available && thd < 1e-5)
        return "Nothing is being added: try the Saturator, or more compression.";
    return {};
}

} // namespace scope

HarmonicsPanel::HarmonicsPanel (KorvaneProcessor& p)
    : processor (p),
      spectrum (kFrameLength),
      frame (kFrameLength, 0.0f),
      inputTrace (kFrameLength / 2 + 1, kTraceFloorDb),
      outputTrace (inputTrace)
{
    storeButton.setTooltip (kStoreTooltip);
    storeButton.setWantsKeyboardFocus (true);
    storeButton.setBounds (1046, 18, 96, 34);
    storeButton.onClick = [this] { storeClicked(); };
    addAndMakeVisible (storeButton);

    // The four tone buttons sit 82 units apart. The one matching toneIndex starts selected, and
    // each click passes its index to toneClicked.
    for (int i = 0; i < 4; ++i)
    {
        auto& b = toneButtons[static_cast<std::size_t> (i)];
        b = std::make_unique<HeaderButton> (scope::toneText (scope::kTones[static_cast<std::size_t> (i)]));
        b->setTooltip (kToneTooltip);
        b->setWantsKeyboardFocus (true);
        b->setBounds (1554 + 82 * i, 18, 76, 34);
        b->setToggleState (i == toneIndex, juce::dontSendNotification);
        b->onClick = [this, i] { toneClicked (i); };
        addAndMakeVisible (*b);
    }

    setTitle ("Harmonics");
    setOpaque (true);

    // Enabling moves the tap's start counters, so whatever the rings held from an
    // earlier opening reads as silence rather than as a stale spectrum.
    processor.getScope().enable();
}

HarmonicsPanel::~HarmonicsPanel()
{
    processor.getScope().disable();
}

void HarmonicsPanel::storeClicked()
{
    // The stored trace is a copy taken at the click and does not follow the output afterwards. An
    // empty trace means nothing is stored, and paintSpectrum checks this too.
    if (storedTrace.empty())
        storedTrace = outputTrace;
    else
        storedTrace.clear();

    const juce::String label = storedTrace.empty() ? "Store" : "Clear";
    if (storeButton.getButtonText() != label)
    {
        storeButton.setButtonText (label);
        storeButton.repaint();
    }
    repaint();
}

void HarmonicsPanel::toneClicked (int index)
{
    toneIndex = index;
    for (int i = 0; i < 4; ++i)
        toneButtons[static_cast<std::size_t> (i)]->setToggleState (i == index, juce::dontSendNotification);
    // The worker is asked straight away. update replaces the curve again whenever the worker's
    // version differs from it.
    worker.request (requestedValues, scope::kTones[static_cast<std::size_t> (index)], scope::testLevel (levelDb),
                    processor.isMainInputMono());
    curve = worker.curve();
    repaint();
}

void HarmonicsPanel::update (const ParameterSet& values, double nowMs)
{
    // The first call assumes 33 ms. Calls under 32 ms apart return before lastUpdateMs moves, so
    // elapsed time keeps adding up until the next accepted call.
    const double elapsed = lastUpdateMs > 0.0 ? nowMs - lastUpdateMs : 33.0;
    if (elapsed < 32.0)
        return;
    lastUpdateMs = nowMs;
    const double dt = elapsed * 0.001;

    auto& tap = processor.getScope();
    const double rate = tap.sampleRate.load (std::memory_order_relaxed);
    sampleRate = rate > 0.0 ? rate : 48000.0;

    // Both passes share frame and magnitudes, so each trace must be folded in before the next read
    // overwrites magnitudes. A write counter unchanged for 0.3 s counts as silence: the frame is
    // zeroed so the trace falls away.
    const auto read = [&] (const std::atomic<std::uint64_t>& written, std::uint64_t& lastWritten, double& quietSeconds, bool input)
    {
        const std::uint64_t w = written.load (std::memory_order_acquire);
        if (w == lastWritten)
            quietSeconds += dt;
        else
        {
            quietSeconds = 0.0;
            lastWritten = w;
        }
        const bool active = ! (quietSeconds >= 0.3);
        if (! active)
            std::fill (frame.begin(), frame.end(), 0.0f);
        else if (input)
            tap.snapshotInput (frame.data(), frame.size());
        else
            tap.snapshotOutput (frame.data(), frame.size());
        spectrum.magnitudesDb (frame.data(), magnitudes);
        return active;
    };

    // Traces fall 45 dB per second, and at most 45 dB in one update; at 33 ms that is 1.485 dB.
    const double decay = dt < 0.0 ? 0.0 : 45.0 * std::min (dt, 1.0);

    const bool inputActive = read (tap.inputWritten, lastInputWritten, inputQuietSeconds, true);
    bool tracesChanged = fall (inputTrace, magnitudes, decay);

    double peakDb = -200.0;
    if (inputActive)
    {
        // The peak is taken over 100 ms of input, capped at 65536 samples: 4800 samples at 48 kHz.
        peakBuffer.resize (static_cast<std::size_t> (std::min (std::floor (sampleRate * 0.1), 65536.0)));
        tap.snapshotInput (peakBuffer.data(), peakBuffer.size());
        float m = 0.0f;
        for (const float s : peakBuffer)
            m = std::max (m, std::fabs (s));
        if (m > 0.0f)
            peakDb = 20.0 * std::log10 (static_cast<double> (m));
    }

    read (tap.outputWritten, lastOutputWritten, outputQuietSeconds, false);
    // fall is evaluated first, so the output trace is updated even when the input trace has
    // already changed.
    tracesChanged = fall (outputTrace, magnitudes, decay) || tracesChanged;

    const double l0 = levelDb;
    const double pk = std::isfinite (peakDb) ? peakDb : -200.0;
    // d is the elapsed time clamped to 1 s. The level jumps up to the peak and falls 12 dB per
    // second: from -20 dB after 33 ms with a peak of -30 it becomes -20.396, while a peak of -10
    // lifts it to -10.
    const double d = std::isfinite (dt) ? std::clamp (dt, 0.0, 1.0) : 0.0;
    // A level that is not a number would stay one for good; it starts again from silence.
    const double l1 = std::max (std::isnan (l0) ? -200.0 : l0 - 12.0 * d, pk);
    levelDb = l1;

    const bool valuesChanged = values != requestedValues;
    // Test-level drift of 0.2 dB or less does not cause a repaint on its own.
    const bool toneMoved = std::fabs (scope::testLevel (l1) - scope::testLevel (l0)) > 0.2;
    requestedValues = values;

    worker.request (values, scope::kTones[static_cast<std::size_t> (std::clamp (toneIndex, 0, 3))], scope::testLevel (l1),
                    processor.isMainInputMono());

    // A new curve version always repaints. Otherwise a repaint needs one of these: crossing -60 dB
    // (which switches between following and fixed test levels), new values, a test-level move or a
    // changed trace.
    if (worker.version() != curve.version)
    {
        curve = worker.curve();
        repaint();
    }
    else if ((l0 > -60.0) != (l1 > -60.0) || valuesChanged || toneMoved || tracesChanged)
        repaint();
}

void HarmonicsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (kPanelFill));
    g.setColour (juce::Colour (palette::subCaptionRule));
    g.fillRect (box (0, 0, getWidth(), 1.5));
    paintSpectrum (g);
    paintAdded (g);
}

void HarmonicsPanel::paintSpectrum (juce::Graphics& g) const
{
    panelFrame (g, { 28, 10, 1130, 476 }, "LIVE SPECTRUM");

    double legendX = 420.0;
    const auto legendItem = [&] (const juce::String& name, juce::uint32 colour)
    {
        g.setColour (juce::Colour (colour));
        g.fillRect (box (legendX, 35, 26, 3));
        text (g, name, palette::caption, look::sans (17.0f, false, 0.0f), box (legendX + 34, 26, 110, 22),
              juce::Justification::centredLeft);
        legendX += 150.0;
    };
    legendItem ("Input", palette::caption);
    legendItem ("Output", kOutputColour);
    if (! storedTrace.empty())
        legendItem ("Stored", palette::cyan);

    g.setColour (juce::Colour (kPlotFill));
    g.fillRect (box (kSpecX, kSpecY, kSpecW, kSpecH));

    for (int e = 0; e >= -125; e -= 25)
    {
        const double y = spectrumY (e);
        g.setColour (juce::Colour (kGrid));
        g.fillRect (box (kSpecX, y - 0.5, kSpecW, 1));
        text (g, juce::String (e), palette::legend, look::sans (17.0f, false, 0.0f), box (38, y - 11, 56, 22),
              juce::Justification::centredRight);
    }
    text (g, "dBFS", palette::legend, look::sans (15.0f, false, 0.0f), box (38, 456, 56, 20), juce::Justification::centredRight);

    for (const int f : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        const double x = spectrumX (f);
        g.setColour (juce::Colour (kGrid));
        g.fillRect (box (x - 0.5, kSpecY, 1, kSpecH));
        const juce::String label = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
        // Labels are kept between 94 and 1088 so that the 20 Hz and 20 kHz labels stay under the
        // plot; the last one is right-aligned against the edge.
        text (g, label, palette::legend, look::sans (17.0f, false, 0.0f), box (std::clamp (x - 30.0, 94.0, 1088.0), 455, 60, 22),
              f == 20000 ? juce::Justification::centredRight : juce::Justification::centred);
    }

    g.saveState();
    // The integer clip equals the spectrum rectangle, so anything past the plot is cut. The stored
    // trace is drawn first and the input trace last, on top.
    g.reduceClipRegion (juce::Rectangle<int> (104, 62, 1034, 386));
    if (! storedTrace.empty())
        paintTrace (g, storedTrace, juce::Colour (kStoredTraceColour), 1.4f);
    paintTrace (g, outputTrace, juce::Colour (kOutputColour), 2.2f);
    paintTrace (g, inputTrace, juce::Colour (kInputTraceColour), 1.4f);
    g.restoreState();
}

void HarmonicsPanel::paintTrace (juce::Graphics& g, const std::vector<float>& trace, juce::Colour colour, float thickness) const
{
    // One point every 2 units from 104 to 1136. Each point takes the loudest bin inside its
    // column's frequency span, and the loop stops at half the sample rate.
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    const double bw = rate / static_cast<double> (kFrameLength);
    const long n = static_cast<long> (trace.size()) - 1;

    juce::Path path;
    bool started = false;
    for (int x0 = 104; x0 <= 1136; x0 += 2)
    {
        const double f0 = frequencyAt (x0);
        const double f1 = frequencyAt (x0 + 2);
        if (f0 >= rate / 2.0)
            break;

        double v = kTraceFloorDb;
        // first is the lowest bin at or above f0, and w is the highest below f1. At 48 kHz the
        // first column spans 20 to about 20.27 Hz: first = ceil(3.41) = 4 and w = ceil(3.46) - 1 =
        // 3, so no bin falls inside.
        const double first = std::ceil (f0 / bw);
        if (trace.size() >= 2 && first <= static_cast<double> (n))
        {
            const long t = static_cast<long> (first);
            const long w = static_cast<long> (std::ceil (f1 / bw)) - 1;
            if (t <= w)
            {
                // NaN bins are passed over; a column of nothing but NaN stays NaN.
                v = std::numeric_limits<double>::quiet_NaN();
                for (long i = std::max (t, 0L); i <= std::min (w, n); ++i)
                {
                    const double b = trace[static_cast<std::size_t> (i)];
                    if (! std::isnan (b) && (std::isnan (v) || b > v))
                        v = b;
                }
            }
            else
            {
                // A column narrower than a bin interpolates at its centre frequency instead; the
                // first column reads at bin 3.44, between bins 3 and 4.
                const double p = std::clamp ((f0 + f1) / 2.0 / bw, 0.0, static_cast<double> (n));
                const long i = static_cast<long> (std::floor (p));
                const long j = std::min (i + 1, n);
                const double a = trace[static_cast<std::size_t> (i)];
                const double b = trace[static_cast<std::size_t> (j)];
                v = a + (b - a) * (p - static_cast<double> (i));
            }
        }

        // A NaN column lands at the bottom of the plot, because spectrumY puts non-finite levels
        // there.
        const auto y = static_cast<float> (spectrumY (v));
        if (! started)
            path.startNewSubPath (static_cast<float> (x0), y);
        else
            path.lineTo (static_cast<float> (x0), y);
        started = true;
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void HarmonicsPanel::paintAdded (juce::Graphics& g) const
{
    panelFrame (g, { 1176, 10, 716, 476 }, "ADDED HARMONICS");

    const double level = scope::testLevel (levelDb);
    orlo::harmonics::Reading reading;
    // A reading whose THD is not a number is shown as no reading at all.
    const bool available = orlo::harmonics::readingAt (curve, level, reading) && std::isfinite (reading.thd);

    text (g, scope::figureText (available, reading.thd), palette::amber, look::sans (34.0f, true, 0.0f), box (1198, 58, 270, 42),
          juce::Justification::centredLeft);
    text (g, scope::captionText (scope::kTones[static_cast<std::size_t> (std::clamp (toneIndex, 0, 3))], levelDb),
          palette::warmWhite, look::sans (17.0f, true, 0.0f), box (1478, 59, 400, 22), juce::Justification::centredLeft);
    text (g, scope::subCaptionText (levelDb), palette::legend, look::sans (15.0f, false, 0.0f), box (1478, 80, 400, 20),
          juce::Justification::centredLeft);

    g.setColour (juce::Colour (kPlotFill));
    g.fillRect (box (kBarX, kBarY, kBarW, kBarH));
    const char* const barLabels[] = { "0", "-40", "-80", "-120" };
    // Grid lines mark 0, -40, -80 and -120 dB, 50 units apart. Each 1-unit line is centred on
    // barY's value, so the 0 dB line starts at 117.5.
    for (int i = 0; i < 4; ++i)
    {
        const double y = 117.5 + 50.0 * i;
        g.setColour (juce::Colour (kGrid));
        g.fillRect (box (kBarX, y, kBarW, 1));
        text (g, barLabels[i], palette::legend, look::sans (15.0f, false, 0.0f), box (1188, y - 9.5, 52, 20),
              juce::Justification::centredRight);
    }

    // H2 to H10 fill columns 0 to 8 and read their dB values at index k - 2; even harmonics are
    // amber, odd ones cyan.
    for (int k = 2; k <= 10; ++k)
    {
        const float x0 = static_cast<float> (kBarX) + static_cast<float> (k - 2) * kColumnW;
        const juce::uint32 colour = k % 2 == 0 ? palette::amber : palette::cyan;
        text (g, "H" + juce::String (k), colour, look::sans (16.0f, true, 0.0f), { x0, 272.0f, kColumnW, 21.0f },
              juce::Justification::centred);

        const double db = reading.harmonicDb[static_cast<std::size_t> (k - 2)];
        // A harmonic that is not finite has no height to show.
        if (available && std::isfinite (db) && db > -120.0)
        {
            // A bar runs from its level down to the plot's bottom at 268 (118 + 150).
            const auto y = static_cast<float> (barY (db));
            g.setColour (juce::Colour (colour));
            g.fillRect (juce::Rectangle<float> (x0 + kBarInset, y, kBarWidth, 268.0f - y));
            // The value label sits 21 units above the bar top but never above 120, so it stays
            // inside the plot.
            const float yb = std::max (y - 21.0f, 120.0f);
            g.setColour (juce::Colour (0xbf05070d));
            g.fillRect (juce::Rectangle<float> (x0 + kBarInset, yb, kBarWidth, 18.0f));
            text (g, juce::String (static_cast<juce::int64> (std::lround (db))), palette::warmWhite, look::sans (15.0f, false, 0.0f),
                  { x0, yb - 1.0f, kColumnW, 20.0f }, juce::Justification::centred);
        }
    }

    text (g, "As the level rises (THD against input level)", palette::caption, look::sans (16.0f, true, 0.0f),
          box (1198, 300, 440, 21), juce::Justification::centredLeft);
    text (g, "even", palette::amber, look::sans (15.0f, false, 0.0f), box (1742, 300, 60, 20), juce::Justification::centredRight);
    text (g, "odd", palette::cyan, look::sans (15.0f, false, 0.0f), box (1812, 300, 60, 20), juce::Justification::centredRight);

    g.setColour (juce::Colour (kPlotFill));
    g.fillRect (box (kCurveX, kCurveY, kCurveW, kCurveH));
    // The lines for 10 %, 0.1 % and 0.001 % (-20, -60 and -100 dB) sit half a unit above curveY's
    // 351.6, 394.8 and 438, so each 1-unit line is centred there.
    const double gridY[] = { 351.1, 394.3, 437.5 };
    const char* const gridLabels[] = { "10 %", "0.1 %", "0.001 %" };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (juce::Colour (kGrid));
        g.fillRect (box (kCurveX, gridY[i], kCurveW, 1));
        text (g, gridLabels[i], palette::legend, look::sans (15.0f, false, 0.0f), box (1178, gridY[i] - 9.5, 64, 20),
              juce::Justification::centredRight);
    }
    for (int l = -48; l <= 0; l += 12)
    {
        const double x = levelX (l);
        g.setColour (juce::Colour (kGrid));
        g.fillRect (box (x - 0.5, kCurveY, 1, kCurveH));
        text (g, juce::String (l), palette::legend, look::sans (15.0f, false, 0.0f), box (x - 30, 441, 60, 20),
              juce::Justification::centred);
    }

    juce::Path line;
    bool started = false;
    for (int j = 0; j < orlo::harmonics::kNumLevels; ++j)
    {
        // A THD that is not finite is no measurement: its neighbours are joined instead.
        if (! curve.valid[static_cast<std::size_t> (j)] || ! std::isfinite (curve.readings[static_cast<std::size_t> (j)].thd))
            continue;
        const auto x = static_cast<float> (levelX (orlo::harmonics::levelOf (j)));
        const auto y = static_cast<float> (curveY (curve.readings[static_cast<std::size_t> (j)].thd));
        if (! started)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
        started = true;
    }
    g.setColour (juce::Colour (kOutputColour));
    g.strokePath (line, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved));

    if (available)
    {
        const double x = levelX (level);
        g.setColour (juce::Colour (0x73f6f0df));
        g.fillRect (box (x - 0.5, kCurveY, 1, kCurveH));
        g.setColour (juce::Colour (palette::warmWhite));
        const double y = curveY (reading.thd);
        g.fillEllipse (box (x - 5.5, y - 5.5, 11, 11));
    }

    const bool external = requestedValues[P::scExternal] >= 0.5;
    text (g, scope::noteText (external, available, reading.thd), palette::legend, look::sans (15.0f, false, 0.0f),
          box (1198, 462, 672, 20), juce::Justification::centredLeft);
}

} // namespace orlo::ui
