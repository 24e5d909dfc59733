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
        EXPECT_GT (look::textWidth (c.font, "KORVANE fast 0123"), 20.0f);
        EXPECT_EQ (look::textWidth (c.font, {}), 0.0f);
    }

    EXPECT_GT (look::textWidth (look::sans (13.0f, true, 0.28f), "COMMON CONTROLS"),
               look::textWidth (look::sans (13.0f, true, 0.0f), "COMMON CONTROLS")); // kerning applies
    EXPECT_FLOAT_EQ (look::sans (14.5f, false, 0.0f).getHeight(), 14.5f);
    EXPECT_TRUE (look::sans (14.0f, true, 0.0f).isBold());
    EXPECT_TRUE (look::serif (14.0f, true, 0.0f).isItalic());
}

TEST (LookText, DrawLinesPutsEachLineInItsOwnRow)
{
    juce::Image canvas (juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        g.setColour (juce::Colours::white);
        look::drawLines (g, "LINK\nCONTROLS", { 0, 0, 200, 34 }, look::sans (14.0f, true, 0.0f),
                         juce::Justification::centredTop, 17.0f);
    }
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
    EXPECT_FALSE (rowHasInk (36, 60)); // the top flag does not move anything
}
