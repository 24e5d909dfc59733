// The real editor of a real processor in a real top-level window, captured from the X
// screen at 50 % and 100 %, with and without the Harmonics drawer, and at 300 %. The captures are left
// in the build folder (editor-screenshots/) for people to look at, and each must show
// what the editor itself paints. The 100 % window with the drawer is 1920 × 1780, so this
// runs on a display of its own (see CMakeLists.txt), not the shared 1920 × 1200 one.

#include "PanelHarness.h"

#include "ui/Layout.h"
#include "ui/PluginEditor.h"

#include "EdgeWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

using namespace orlo::ui;

// Grabs the window's pixels from the X server, as any screenshot tool would (PNG at
// the fastest compression: the 100 % captures are large).
juce::Image captureFromScreen (juce::ComponentPeer& peer, const juce::File& png)
{
    char id[32];
    std::snprintf (id, sizeof (id), "0x%llx", static_cast<unsigned long long> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle())));
    png.deleteFile();
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", id, "-quality", "10", png.getFullPathName() }))
        return {};
    import.waitForProcessToFinish (20000);
    return juce::ImageFileFormat::loadFrom (png);
}

struct Difference
{
    double meanPerChannel = 0.0;  // 0 … 255
    double fractionDiffering = 0.0; // pixels with a channel more than 24 apart
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    long differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y);
            const auto q = db.getPixelColour (x, y);
            const int dr = std::abs (p.getRed() - q.getRed());
            const int dg = std::abs (p.getGreen() - q.getGreen());
            const int dbl = std::abs (p.getBlue() - q.getBlue());
            sum += dr + dg + dbl;
            if (std::max ({ dr, dg, dbl }) > 24)
                ++differing;
        }
    const double pixels = static_cast<double> (a.getWidth()) * a.getHeight();
    return { sum / (3.0 * pixels), static_cast<double> (differing) / pixels };
}

TEST (EditorScreenshot, TheWindowShowsThePanelAtHalfAndFullSize)
{
    const auto dir = juce::File (KORVANE_EDITOR_SCREENSHOTS_DIR);
    dir.createDirectory();
    struct Case
    {
        double scale;
        bool drawer;
        const char* file;
    };
    const Case cases[] = {
        { 0.5, false, "screen-50.png" },
        { 0.5, true, "screen-50-drawer.png" },
        { 1.0, false, "screen-100.png" },
        { 1.0, true, "screen-100-drawer.png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        KorvaneProcessor processor;
        auto m = processor.stateMeta();
        m.uiScale = c.scale;
        m.harmonicsOpen = c.drawer;
        processor.setStateMeta (m);

        KorvaneEditor editor (processor);
        juce::Desktop::setMousePosition ({ 2550, 2040 }); // no tooltip, no hover
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_TRUE (orlo::test::pumpUntil ([&editor] { return editor.getPeer() != nullptr && editor.isShowing(); }));
        // Mapped, exposed and painted; the drawer's first frames are in.
        orlo::test::pumpUntil ([] { return false; }, 700);

        const auto expected = windowSizeForScale (c.scale, c.drawer);
        ASSERT_EQ (editor.getWidth(), expected.width) << "the screen was too small and the window was shrunk";
        ASSERT_EQ (editor.getHeight(), expected.height);
        ASSERT_EQ (editor.isDrawerOpen(), c.drawer);

        const auto screen = captureFromScreen (*editor.getPeer(), dir.getChildFile (c.file));
        const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        editor.removeFromDesktop();

        ASSERT_TRUE (screen.isValid()) << "nothing captured (is ImageMagick's import installed?)";
        ASSERT_EQ (screen.getWidth(), expected.width);
        ASSERT_EQ (screen.getHeight(), expected.height);

        // The window's pixels are the panel as the editor paints it: the same picture,
        // up to the odd pixel of rounding and the trace moving between two paints.
        const auto d = compare (screen, painted);
        EXPECT_LT (d.meanPerChannel, 2.0);
        EXPECT_LT (d.fractionDiffering, 0.01);

        // And not a flat fill that both happen to agree on.
        const auto header = screen.getPixelAt (expected.width / 20, expected.height / 60);
        const auto knob = screen.getPixelAt (juce::roundToInt (158 * c.scale), juce::roundToInt (430 * c.scale));
        EXPECT_NE (header, knob);
    }
}

// A pixel of the panel's navy plate, as lit anywhere on it.
bool isNavy (juce::Colour c)
{
    return c.getRed() < 70 && c.getGreen() < 85 && c.getBlue() >= 40 && c.getBlue() < 120 && c.getBlue() - c.getRed() > 18;
}

// The largest window, 5760 × 3840 (300 %, or 150 % on a double-density screen): its
// top-left quarter is kept as screen-300-quarter.png. The artwork there must come from
// pictures large enough for it: the chassis rim's outer edge rises from the dark behind
// the plate to the silver within 2 screen pixels.
TEST (EditorScreenshot, TheTopLeftQuarterAtThreeTimesIsSharp)
{
    const auto dir = juce::File (KORVANE_EDITOR_SCREENSHOTS_DIR);
    dir.createDirectory();
    KorvaneProcessor processor;
    auto m = processor.stateMeta();
    m.uiScale = 3.0;
    m.harmonicsOpen = false;
    processor.setStateMeta (m);

    KorvaneEditor editor (processor);
    juce::Desktop::setMousePosition ({ 5790, 3890 });
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_TRUE (orlo::test::pumpUntil ([&editor] { return editor.getPeer() != nullptr && editor.isShowing(); }));
    orlo::test::pumpUntil ([] { return false; }, 1500);
    ASSERT_EQ (editor.getWidth(), 5760) << "the screen was too small and the window was shrunk";

    const auto whole = dir.getChildFile ("screen-300-whole.png");
    const auto screen = captureFromScreen (*editor.getPeer(), whole);
    const juce::Rectangle<int> quarter (0, 0, 2880, 1920);
    const auto painted = editor.createComponentSnapshot (quarter, true, 1.0f);
    editor.removeFromDesktop();
    whole.deleteFile();
    ASSERT_TRUE (screen.isValid()) << "nothing captured (is ImageMagick's import installed?)";

    const auto shot = screen.getClippedImage (quarter).createCopy();
    const auto file = dir.getChildFile ("screen-300-quarter.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        ASSERT_TRUE (out.openedOk() && png.writeImageToStream (shot, out));
    }

    const auto d = compare (shot, painted);
    EXPECT_LT (d.meanPerChannel, 2.0);
    EXPECT_LT (d.fractionDiffering, 0.01);

    int navy = 0;
    for (int y = 0; y < shot.getHeight(); y += 4)
        for (int x = 0; x < shot.getWidth(); x += 4)
            navy += isNavy (shot.getPixelAt (x, y));
    EXPECT_GT (navy, (shot.getWidth() / 4) * (shot.getHeight() / 4) / 5);

    // Across the top-left corner's arc, where the edge meets the diagonal at right angles.
    std::vector<double> level;
    for (int i = 0; i < 160; ++i)
        level.push_back (shot.getPixelAt (i, i).getPerceivedBrightness());
    EXPECT_LE (orlo::test::edgeWidth (level, std::sqrt (2.0)), 2.0);
}

} // namespace
