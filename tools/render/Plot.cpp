/*
 * Draws one render's analysis into a 1400 by 1040 PNG held in memory. Three stacked panels share
 * one time axis: input and output level in dBFS, gain reduction per channel, and loudness. columns
 * folds the per-window trace into one Column per pixel of plot width. drawPlotPng maps those
 * columns into the top two panels through levelY and reductionY, then hands the bottom panel to
 * drawLoudness. The order of drawing sets the layering: the input's filled envelope first, the
 * grid over it, the lines on top, and the titles and legends last.
 */
#include "tools/render/Plot.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace orlo::render
{

namespace
{

constexpr int kWidth = 1400;
constexpr int kHeight = 1040;
// The plot area is 1400 - 80 - 30 = 1290 px wide. The three panels share 1040 - 56 - 44 - 2 * 46 =
// 848 px of height.
constexpr float kLeft = 80.0f, kRight = 30.0f, kTop = 56.0f, kBottom = 44.0f, kGap = 46.0f;
// Bottom of the level panel. Anything quieter, silence included, is clamped onto this line.
constexpr double kFloorDb = -60.0;

const juce::Colour kBackground (0xff15171c);
const juce::Colour kGrid (0x60a0a8b8);
const juce::Colour kText (0xffc9ced8);
const juce::Colour kInPeak (0xff3b414d);
const juce::Colour kInRms (0xff8d96a8);
const juce::Colour kOutPeak (0xffe0a040);
const juce::Colour kOutRms (0xfff7d58c);
const juce::Colour kReduction[2] { juce::Colour (0xff5fb3e6), juce::Colour (0xffe6735f) };
constexpr double kLoudnessSpanLu = 36.0;

// Zero or negative input gives -1000 dB, far under kFloorDb, so the callers' clamps pin silence to
// the panel floor.
double toDb (double linear) { return linear > 0.0 ? 20.0 * std::log10 (linear) : -1000.0; }

// Per pixel column: the loudest window for peaks and reductions, the power mean for RMS.
struct Column
{
    double inPeak = 0, inRms = 0, outPeak = 0, outRms = 0, reduction[2] {};
};

// Column x covers windows [a, b), with a = windows * x / width and b at least a + 1. With 3000
// windows over 1290 px, column 0 covers windows 0 and 1 (3000 / 1290 = 2). With 500 windows,
// neighbouring columns share a window. at() reads past-the-end entries as 0, so trace vectors of
// unequal length are safe to index.
std::vector<Column> columns (const Trace& t, int width, std::size_t windows)
{
    std::vector<Column> cols (static_cast<std::size_t> (width));
    auto at = [] (const std::vector<float>& v, std::size_t i) { return i < v.size() ? static_cast<double> (v[i]) : 0.0; };

    for (int x = 0; x < width; ++x)
    {
        const auto a = windows * static_cast<std::size_t> (x) / static_cast<std::size_t> (width);
        const auto b = std::max (a + 1, windows * static_cast<std::size_t> (x + 1) / static_cast<std::size_t> (width));
        Column& c = cols[static_cast<std::size_t> (x)];
        double inSq = 0, outSq = 0;
        for (std::size_t i = a; i < b; ++i)
        {
            c.inPeak = std::max (c.inPeak, at (t.inPeak, i));
            c.outPeak = std::max (c.outPeak, at (t.outPeak, i));
            inSq += at (t.inRms, i) * at (t.inRms, i);
            outSq += at (t.outRms, i) * at (t.outRms, i);
            c.reduction[0] = std::max (c.reduction[0], at (t.reduction1, i));
            c.reduction[1] = std::max (c.reduction[1], at (t.reduction2, i));
        }
        // RMS is the power mean over the column, not the mean of the RMS values. Windows at 0.5
        // and 0 give sqrt(0.125) = 0.354, not 0.25. b - a is at least 1, so this never divides by
        // zero.
        c.inRms = std::sqrt (inSq / static_cast<double> (b - a));
        c.outRms = std::sqrt (outSq / static_cast<double> (b - a));
    }
    return cols;
}

// Returns the first step from the list that needs at most maxTicks intervals. A span of 100 s with
// 12 ticks passes 5 (20 intervals) and takes 10. Spans longer than 12 hours fall back to whole
// hours.
double niceStep (double span, int maxTicks)
{
    for (const double s : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0 })
        if (span / s <= maxTicks)
            return s;
    return std::ceil (span / maxTicks / 3600.0) * 3600.0;
}

// From 60 s steps up, labels read m:ss, so 125 s gives "2:05". Below 1 s steps they carry one
// decimal, for example "0.5 s".
juce::String timeLabel (double seconds, double step)
{
    if (step >= 60.0)
        return juce::String (static_cast<int> (seconds) / 60) + ":" + juce::String (static_cast<int> (seconds) % 60).paddedLeft ('0', 2);
    return juce::String (seconds, step < 1.0 ? 1 : 0) + " s";
}

// Draws one point per column, at the pixel centre, with yOf giving the height. The points join
// into a single path.
void strokeSeries (juce::Graphics& g, const std::vector<Column>& cols, juce::Rectangle<float> area,
                   const std::function<float (const Column&)>& yOf, juce::Colour colour, float thickness)
{
    juce::Path p;
    for (std::size_t x = 0; x < cols.size(); ++x)
    {
        const float px = area.getX() + static_cast<float> (x) + 0.5f;
        const float py = yOf (cols[x]);
        if (x == 0)
            p.startNewSubPath (px, py);
        else
            p.lineTo (px, py);
    }
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved));
}

// Short-term loudness from the first complete window on, one point per hop, and the
// integrated loudness as a dashed line across the panel, labelled at its right end.
struct LoudnessLine
{
    const std::vector<float>& shortTerm;
    LoudnessFigure integrated;
    juce::Colour colour;
    const char* name;
};

// The scale spans 36 LU below a top set from the loudest short-term or integrated value of either
// line. Loudest stays at minus infinity only when neither line has any value; the function then
// shows a message and stops. If both short-term series are empty but an integrated figure exists,
// the scale and the dashed line are still drawn.
void drawLoudness (juce::Graphics& g, juce::Rectangle<float> area, double seconds, const LoudnessLine (&lines)[2])
{
    double loudest = -std::numeric_limits<double>::infinity();
    for (const auto& line : lines)
    {
        for (const float v : line.shortTerm)
            loudest = std::max (loudest, static_cast<double> (v));
        if (line.integrated.has())
            loudest = std::max (loudest, line.integrated.value);
    }

    g.setFont (juce::Font (14.0f));
    g.setColour (kText);
    if (lines[0].shortTerm.empty() && lines[1].shortTerm.empty())
        g.drawText ("no short-term loudness: shorter than 3 s", area, juce::Justification::centred);
    else if (! std::isfinite (loudest))
        g.drawText ("no loudness to draw: silent", area, juce::Justification::centred);
    if (! std::isfinite (loudest))
        return;

    // Rounds up to the next multiple of 6 and adds 6. With loudest -14.2: ceil(-2.37) = -2, so -12
    // + 6 = -6, and the bottom is -42.
    const double top = std::ceil (loudest / 6.0) * 6.0 + 6.0;
    const double bottom = top - kLoudnessSpanLu;
    auto yOf = [&] (double lufs)
    { return area.getY() + static_cast<float> ((top - std::clamp (lufs, bottom, top)) / kLoudnessSpanLu) * area.getHeight(); };
    // The 1e-9 floor keeps a zero-length render from dividing by zero.
    auto xOf = [&] (double s) { return area.getX() + static_cast<float> (s / std::max (seconds, 1e-9)) * area.getWidth(); };

    // Six LU steps give seven grid lines over the 36 LU span. The 1e-9 tolerance keeps the bottom
    // line despite rounding.
    for (double lufs = top; lufs >= bottom - 1e-9; lufs -= 6.0)
    {
        g.setColour (kGrid);
        g.drawHorizontalLine (static_cast<int> (yOf (lufs)), area.getX(), area.getRight());
        g.setColour (kText);
        g.drawText (juce::String (static_cast<int> (lufs)), juce::Rectangle<float> (0.0f, yOf (lufs) - 8.0f, kLeft - 8.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    // Each integrated label goes 18 px below the previous one, so the input and output labels do
    // not overlap.
    float labelY = area.getY() + 4.0f;
    for (const auto& line : lines)
    {
        juce::Path p;
        for (std::size_t i = 0; i < line.shortTerm.size(); ++i)
        {
            // Point i sits at the end of its window: the first at kShortTermSeconds, each next one
            // kHopSeconds later.
            const float x = xOf (LoudnessMeter::kShortTermSeconds + LoudnessMeter::kHopSeconds * static_cast<double> (i));
            const float y = yOf (static_cast<double> (line.shortTerm[i]));
            if (i == 0)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
        }
        g.setColour (line.colour);
        g.strokePath (p, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved));

        if (line.integrated.has())
        {
            const float y = yOf (line.integrated.value);
            const float dashes[] { 8.0f, 5.0f };
            g.drawDashedLine (juce::Line<float> (area.getX(), y, area.getRight(), y), dashes, 2, 1.2f);
            g.drawText (juce::String (line.name) + " integrated " + juce::String (line.integrated.value, 1) + " LUFS",
                        juce::Rectangle<float> (area.getRight() - 330.0f, labelY, 322.0f, 16.0f), juce::Justification::centredRight);
            labelY += 18.0f;
        }
    }
}

} // namespace

// Returns false only when PNG encoding fails, and png is not assigned in that case.
bool drawPlotPng (const Analysis& analysis, const std::string& title, std::string& png)
{
    const Trace& t = analysis.trace;
    const double sampleRate = analysis.rate;
    const int channels = analysis.numChannels;

    juce::Image image (juce::Image::RGB, kWidth, kHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (kBackground);

        const float plotWidth = static_cast<float> (kWidth) - kLeft - kRight;
        const float usable = static_cast<float> (kHeight) - kTop - kBottom - 2.0f * kGap;
        // The levels panel takes 48% of the shared height and reduction takes 24%, both floored;
        // loudness takes the rest. From 848 px that is 407, 203 and 238.
        const juce::Rectangle<float> levels (kLeft, kTop, plotWidth, std::floor (usable * 0.48f));
        const juce::Rectangle<float> reduction (kLeft, levels.getBottom() + kGap, plotWidth, std::floor (usable * 0.24f));
        const juce::Rectangle<float> loudness (kLeft, reduction.getBottom() + kGap, plotWidth,
                                               usable - levels.getHeight() - reduction.getHeight());

        // The longest of the peak and first-reduction vectors sets the window count, with a
        // minimum of 1 so seconds and the column mapping are never zero. The other vectors are
        // read through at(), which gives 0 past their end.
        const std::size_t windows = std::max ({ t.inPeak.size(), t.outPeak.size(), t.reduction1.size(), std::size_t { 1 } });
        const auto cols = columns (t, static_cast<int> (plotWidth), windows);
        // For example, 1000 windows of 4800 frames at 48000 Hz give 100 s.
        const double seconds = static_cast<double> (windows) * t.window / sampleRate;

        double loudest = 0.0, deepest = 0.0;
        for (const auto& c : cols)
        {
            loudest = std::max ({ loudest, c.inPeak, c.outPeak });
            deepest = std::max ({ deepest, c.reduction[0], channels > 1 ? c.reduction[1] : 0.0 });
        }
        // The top of the scale is 0 dBFS unless a peak goes over full scale. Then it moves to the
        // next multiple of 6 above: a peak of 1.5 is 3.52 dB, which gives 6.
        const double topDb = loudest > 1.0 ? std::ceil (toDb (loudest) / 6.0) * 6.0 : 0.0;
        // The reduction span is at least 6 dB, rounded up to a multiple of 3 dB. A deepest value
        // of 7.2 gives 9.
        const double grSpan = std::max (6.0, std::ceil (deepest / 3.0) * 3.0);

        auto levelY = [&] (double linear)
        {
            // Values above the top or below the floor are drawn on the panel's edge.
            const double db = std::clamp (toDb (linear), kFloorDb, topDb);
            return levels.getY() + static_cast<float> ((topDb - db) / (topDb - kFloorDb)) * levels.getHeight();
        };
        auto reductionY = [&] (double db)
        {
            // Zero reduction sits at the panel's top; deeper reduction goes downward to grSpan at
            // the bottom.
            return reduction.getY() + static_cast<float> (std::clamp (db, 0.0, grSpan) / grSpan) * reduction.getHeight();
        };

        // The input as a filled peak envelope behind the output's lines.
        juce::Path inArea;
        // The envelope starts and ends on the panel's bottom edge, so the closed path fills down
        // to it.
        inArea.startNewSubPath (levels.getX(), levels.getBottom());
        for (std::size_t x = 0; x < cols.size(); ++x)
            inArea.lineTo (levels.getX() + static_cast<float> (x) + 0.5f, levelY (cols[x].inPeak));
        inArea.lineTo (levels.getRight(), levels.getBottom());
        inArea.closeSubPath();
        g.setColour (kInPeak);
        g.fillPath (inArea);

        // Grid and scales, over the input's envelope and under the lines.
        g.setFont (juce::Font (14.0f));
        // Grid lines run every 12 dB from the top: with a top of 0 that is 0, -12, and so on down
        // to -60, seven lines.
        for (double db = topDb; db >= kFloorDb; db -= 12.0)
        {
            const float y = levelY (std::pow (10.0, db / 20.0));
            g.setColour (kGrid);
            g.drawHorizontalLine (static_cast<int> (y), levels.getX(), levels.getRight());
            g.setColour (kText);
            g.drawText (juce::String (static_cast<int> (db)), juce::Rectangle<float> (0.0f, y - 8.0f, kLeft - 8.0f, 16.0f), juce::Justification::centredRight);
        }
        // A 9 dB span gives lines at 0, 3, 6 and 9. Spans over 12 dB switch to 6 dB steps.
        const double grStep = grSpan > 12.0 ? 6.0 : 3.0;
        for (double db = 0.0; db <= grSpan + 1e-9; db += grStep)
        {
            const float y = reductionY (db);
            g.setColour (kGrid);
            g.drawHorizontalLine (static_cast<int> (y), reduction.getX(), reduction.getRight());
            g.setColour (kText);
            // Reduction lowers the level, so its labels are written as negative numbers.
            g.drawText (juce::String (db == 0.0 ? 0 : -static_cast<int> (db)), juce::Rectangle<float> (0.0f, y - 8.0f, kLeft - 8.0f, 16.0f), juce::Justification::centredRight);
        }
        // The 0.1 s minimum keeps niceStep's span positive. The spacing allows at most 12
        // intervals across the render.
        const double step = niceStep (std::max (seconds, 0.1), 12);
        for (double s = 0.0; s <= seconds + 1e-9; s += step)
        {
            const float x = levels.getX() + static_cast<float> (s / std::max (seconds, 1e-9)) * plotWidth;
            g.setColour (kGrid);
            g.drawVerticalLine (static_cast<int> (x), levels.getY(), levels.getBottom());
            g.drawVerticalLine (static_cast<int> (x), reduction.getY(), reduction.getBottom());
            g.drawVerticalLine (static_cast<int> (x), loudness.getY(), loudness.getBottom());
            g.setColour (kText);
            g.drawText (timeLabel (s, step), juce::Rectangle<float> (x - 40.0f, loudness.getBottom() + 6.0f, 80.0f, 16.0f), juce::Justification::centred);
        }

        // Input RMS, output peak and output RMS, drawn over the input's filled envelope.
        strokeSeries (g, cols, levels, [&] (const Column& c) { return levelY (c.inRms); }, kInRms, 1.5f);
        strokeSeries (g, cols, levels, [&] (const Column& c) { return levelY (c.outPeak); }, kOutPeak, 1.2f);
        strokeSeries (g, cols, levels, [&] (const Column& c) { return levelY (c.outRms); }, kOutRms, 1.5f);
        // Channel 1 wider underneath, so both show where they agree.
        for (int ch = 0; ch < channels; ++ch)
            strokeSeries (g, cols, reduction, [&] (const Column& c) { return reductionY (c.reduction[ch]); }, kReduction[ch], ch == 0 ? 3.0f : 1.4f);

        // Input first, then output; drawLoudness stacks their integrated labels in this order.
        const LoudnessLine loudnessLines[2] {
            { analysis.loudness.input().shortTerm(), analysis.loudness.input().figures().integrated, kInRms, "input" },
            { analysis.loudness.output().shortTerm(), analysis.loudness.output().figures().integrated, kOutRms, "output" },
        };
        drawLoudness (g, loudness, seconds, loudnessLines);

        g.setColour (kGrid);
        g.drawRect (levels);
        g.drawRect (reduction);
        g.drawRect (loudness);

        // Titles and legends.
        g.setColour (kText);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.drawText (juce::String::fromUTF8 (title.c_str()), juce::Rectangle<float> (kLeft, 12.0f, plotWidth, 24.0f), juce::Justification::centredLeft);
        g.setFont (juce::Font (14.0f));
        g.drawText ("level (dBFS)", juce::Rectangle<float> (kLeft, levels.getY() - 20.0f, 200.0f, 16.0f), juce::Justification::centredLeft);
        g.drawText ("gain reduction (dB)", juce::Rectangle<float> (kLeft, reduction.getY() - 20.0f, 200.0f, 16.0f), juce::Justification::centredLeft);
        g.drawText ("short-term loudness (LUFS)", juce::Rectangle<float> (kLeft, loudness.getY() - 20.0f, 260.0f, 16.0f), juce::Justification::centredLeft);

        struct Key { const char* label; juce::Colour colour; };
        // Keys are laid out right to left from the panel's right edge, 120 px each. The last key
        // ends at the edge and the row reads left to right.
        auto legend = [&] (juce::Rectangle<float> panel, std::initializer_list<Key> keys)
        {
            float x = panel.getRight();
            for (auto it = std::rbegin (keys); it != std::rend (keys); ++it)
            {
                const float w = 120.0f;
                x -= w;
                g.setColour (it->colour);
                g.fillRect (x, panel.getY() - 14.0f, 18.0f, 6.0f);
                g.setColour (kText);
                g.drawText (it->label, juce::Rectangle<float> (x + 24.0f, panel.getY() - 20.0f, w - 26.0f, 16.0f), juce::Justification::centredLeft);
            }
        };
        // The input-peak swatch is drawn brighter than the panel's fill of the same colour.
        legend (levels, { { "input peak", kInPeak.brighter (0.4f) }, { "input RMS", kInRms }, { "output peak", kOutPeak }, { "output RMS", kOutRms } });
        if (channels > 1)
            legend (reduction, { { "Left/Mid", kReduction[0] }, { "Right/Side", kReduction[1] } });
        else
            legend (reduction, { { "Left/Mid", kReduction[0] } });
        legend (loudness, { { "input", kInRms }, { "output", kOutRms } });
    }

    juce::MemoryOutputStream out;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, out))
        return false;
    // Copies the encoded bytes out of the stream into the caller's string.
    png.assign (static_cast<const char*> (out.getData()), out.getDataSize());
    return true;
}

} // namespace orlo::render
