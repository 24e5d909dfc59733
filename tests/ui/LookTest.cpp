/*
 * Tests the shared look helpers and the panel look: which installed face is chosen, that each face
 * style draws text, that drawLines gives each line its own row, how tooltip text is split into
 * bold name, amber value and plain help, how tooltip bounds follow the panel's scale, and which
 * folder the file dialog opens in. Each test runs a table of cases through one function and names
 * the failing case through SCOPED_TRACE or streamed text.
 */
#include "ui/Look.h"

#include <gtest/gtest.h>

namespace look = orlo::ui::look;

TEST (LookFaces, TheNamedFaceWinsThenTheFirstInstalledStandInThenTheFallback)
{
    struct Case
    {
        const char* what;
        juce::StringArray installed;
        const char* expected;
    };
    const Case cases[] = {
        { "named face installed", { "DejaVu Sans", "Helvetica Neue", "Nimbus Sans" }, "Helvetica Neue" },
        { "named face in other case", { "helvetica neue" }, "helvetica neue" },
        { "first stand-in", { "DejaVu Sans", "TeX Gyre Heros", "Nimbus Sans" }, "Nimbus Sans" },
        { "stand-ins in their order", { "TeX Gyre Heros", "Nimbus Sans" }, "Nimbus Sans" },
        { "a name that only starts alike is not it", { "Nimbus Sans Narrow", "Helvetica Neue Condensed" }, "<Sans-Serif>" },
        { "nothing installed", {}, "<Sans-Serif>" },
    };

    // Every case asks for Helvetica Neue, then Nimbus Sans, then TeX Gyre Heros, with
    // "<Sans-Serif>" as the fallback.
    for (const auto& c : cases)
        EXPECT_EQ (look::chooseFamily (c.installed, "Helvetica Neue", { "Nimbus Sans", "TeX Gyre Heros" }, "<Sans-Serif>"),
                   juce::String (c.expected)) << c.what;
}

TEST (LookFaces, EveryFaceDrawsTextInEveryStyleUsed)
{
    // A face that is asked for by name and not installed draws nothing at all on Linux;
    // the stand-ins must leave every face with real glyphs.
    struct Case
    {
        const char* what;
        juce::Font font;
    };
    const Case cases[] = {
        { "sans", look::sans (14.0f, false, 0.0f) },
        { "sans bold kerned", look::sans (13.0f, true, 0.28f) },
        { "serif", look::serif (26.0f, false, 0.0f) },
        { "serif italic", look::serif (13.5f, true, 0.02f) },
        { "mono", look::mono (12.5f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A width above 20 units shows that the glyphs really advance, while an empty string must
        // measure exactly zero.
        EXPECT_GT (look::textWidth (c.font, "KORVANE fast 0123"), 20.0f);
        EXPECT_EQ (look::textWidth (c.font, {}), 0.0f);
    }

    // Both fonts have the same size and weight and differ only in the 0.28 kerning, so the extra
    // width can only come from the kerning.
    EXPECT_GT (look::textWidth (look::sans (13.0f, true, 0.28f), "COMMON CONTROLS"),
               look::textWidth (look::sans (13.0f, true, 0.0f), "COMMON CONTROLS")); // kerning applies
    EXPECT_FLOAT_EQ (look::sans (14.5f, false, 0.0f).getHeight(), 14.5f);
    EXPECT_TRUE (look::sans (14.0f, true, 0.0f).isBold());
    EXPECT_TRUE (look::serif (14.0f, true, 0.0f).isItalic());
}

TEST (LookText, DrawLinesPutsEachLineInItsOwnRow)
{
    // The image is cleared, so any pixel with non-zero alpha is ink drawn by drawLines.
    juce::Image canvas (juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::white);
        // With a 17-unit line height in a 34-unit area, the two lines should fill rows 0 to 17 and
        // 17 to 34.
        look::drawLines (g, "LINK\nCONTROLS", { 0, 0, 200, 34 }, look::sans (14.0f, true, 0.0f),
                         juce::Justification::centredTop, 17.0f);
    }
    // Scans rows from y0 up to but not including y1, across the whole width of the canvas.
    auto rowHasInk = [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (canvas.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    };
    EXPECT_TRUE (rowHasInk (0, 17));
    EXPECT_TRUE (rowHasInk (17, 34));
    // Rows from 36 down must stay blank, so centredTop neither pushes the text down nor spreads it
    // over the area.
    EXPECT_FALSE (rowHasInk (36, 60)); // the top flag does not move anything
}

//==============================================================================
// Menus, tooltips and dialogs drawn in the panel's look.

#include "ui/FileDialog.h"
#include "ui/PanelLook.h"

TEST (PanelLookTooltips, AControlsNameIsBoldAndItsValueAmber)
{
    struct Case
    {
        const char* what;
        const char* tip;
        const char* bold; // the text of the first line's bold run; null when none is bold
    };
    // The literal is split after the hex escape so that the following "3" is not read as part of
    // the escape. Only the first case has both a newline and a name before ": ", and only that
    // case expects a bold run.
    const Case cases[] = {
        { "a control's tip", "Input Gain (Left/Mid): \xe2\x88\x92" "3.0 dB\nInput Gain: level into the compressor.", "Input Gain (Left/Mid)" },
        { "one line with a colon", "Window size: 75, 100, 125, 150 percent.", nullptr },
        { "one line", "Settings B.", nullptr },
        { "a second line without a name", "Undo\nthe last change", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto layout = orlo::ui::tooltipLayout (juce::String::fromUTF8 (c.tip));
        ASSERT_GT (layout.getNumLines(), 0);
        const auto text = juce::String::fromUTF8 (c.tip);
        const auto& first = *layout.getLine (0).runs.getFirst();
        if (c.bold == nullptr)
        {
            for (int i = 0; i < layout.getNumLines(); ++i)
                for (const auto* run : layout.getLine (i).runs)
                    EXPECT_FALSE (run->font.isBold());
            continue;
        }
        EXPECT_TRUE (first.font.isBold());
        EXPECT_EQ (text.substring (first.stringRange.getStart(), first.stringRange.getEnd()), juce::String (c.bold));
        // The value run starts just after the colon and space. In the first case, "Input Gain
        // (Left/Mid)" is 21 characters long, so ": " is found at 21 and the value starts at 23.
        const int valueStart = text.indexOf (": ") + 2;
        const juce::TextLayout::Run* value = nullptr;
        for (const auto* run : layout.getLine (0).runs)
            if (run->stringRange.getStart() == valueStart)
                value = run;
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->colour, juce::Colour (0xffffb447));
        EXPECT_FALSE (layout.getLine (1).runs.getFirst()->font.isBold()) << "the help text is plain";
    }
}

TEST (PanelLookTooltips, TipsGrowWithThePanelsScale)
{
    orlo::ui::PanelLook look;
    const juce::String tip ("Knee: 12.0 dB\nKnee: how gradually compression begins, 0 to 24 dB.");
    const juce::Rectangle<int> area (0, 0, 5000, 5000);
    look.setScale (1.0);
    // The size at scale 1 is the reference. The 5000-unit area is large enough that clamping never
    // changes the size, so only the scale does.
    const auto atOne = look.getTooltipBounds (tip, { 100, 100 }, area);
    // The tolerance grows with the scale: at 3.0 the width may differ by up to 4 pixels from three
    // times the scale-1 width.
    for (const double scale : { 0.5, 2.0, 3.0 })
    {
        look.setScale (scale);
        const auto b = look.getTooltipBounds (tip, { 100, 100 }, area);
        // Whole pixels, rounded at each scale.
        EXPECT_NEAR (b.getWidth(), atOne.getWidth() * scale, 1.0 + scale) << scale;
        EXPECT_NEAR (b.getHeight(), atOne.getHeight() * scale, 1.0 + scale) << scale;
    }
    // Kept inside the window near its corner.
    look.setScale (2.0);
    const juce::Rectangle<int> window (0, 0, 800, 600);
    // The point sits 10 units from the corner of an 800 by 600 window, so the bounds have to be
    // pushed back inside the window to pass.
    EXPECT_TRUE (window.contains (look.getTooltipBounds (tip, { 790, 590 }, window)));
}

// A missing folder would be typed into the file name box, and a missing parent of the
// suggested file would open the dialog nowhere.
TEST (PanelLookDialogs, TheDialogOpensInTheNearestFolderThatExists)
{
    const auto root = juce::File::createTempFile ("korvane-start");
    // Only root and its Presets folder exist on disk; every other path in the cases is missing.
    ASSERT_TRUE (root.getChildFile ("Presets").createDirectory());
    struct Case
    {
        const char* what;
        juce::File wanted;
        bool isFolder;
        juce::File expected;
    };
    // A missing folder falls back to its nearest existing ancestor. A file whose folder is missing
    // keeps its name but moves to root, because Documents was never created.
    const Case cases[] = {
        { "an existing folder", root.getChildFile ("Presets"), true, root.getChildFile ("Presets") },
        { "a missing folder", root.getChildFile ("Presets/Mine/Deeper"), true, root.getChildFile ("Presets") },
        { "a file in an existing folder", root.getChildFile ("Presets/Warm.korvane"), false, root.getChildFile ("Presets/Warm.korvane") },
        { "a file in a missing folder", root.getChildFile ("Documents/Warm.korvane"), false, root.getChildFile ("Warm.korvane") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (orlo::ui::existingStart (c.wanted, c.isFolder), c.expected) << c.what;
    root.deleteRecursively();
}
