// The real editor of a real processor in a real top-level window, captured from the X
// screen at 50 % and 100 %, with and without the Harmonics drawer, at 300 %, and at 75 % with
// each of the things that open over the panel: the preset menu, a tooltip, the Load dialog,
// and the meter at 3 dB of reduction. The captures are left in the build folder
// (editor-screenshots/) for people to look at, and each must show what the editor itself
// paints. The 100 % window with the drawer is 1920 × 1780, so this runs on a display of its
// own (see CMakeLists.txt), not the shared 1920 × 1200 one.

#include "PanelHarness.h"

#include "model/StateDocument.h"
#include "ui/Layout.h"
#include "ui/PluginEditor.h"

#include "EdgeWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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

//==============================================================================
// The screen's pixels in an area, with every window over it (menus and dialogs are
// windows of their own).
juce::Image captureArea (juce::Rectangle<int> area, const juce::File& png)
{
    png.deleteFile();
    juce::ChildProcess import;
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+"
                      + juce::String (area.getY());
    if (! import.start (juce::StringArray { "import", "-window", "root", "-crop", crop, "+repage", "-quality", "10", png.getFullPathName() }))
        return {};
    import.waitForProcessToFinish (20000);
    return juce::ImageFileFormat::loadFrom (png);
}

// Pixels of the panel's navy, 0xff08122a, give or take a little.
int navyPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs (c.getRed() - 0x08) <= 10 && std::abs (c.getGreen() - 0x12) <= 10 && std::abs (c.getBlue() - 0x2a) <= 12 ? 1 : 0;
        }
    return n;
}

double differingIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds());
    return compare (a.getClippedImage (area), b.getClippedImage (area)).fractionDiffering;
}

// Gives the window the keyboard focus, with the application in front: a menu closes as
// soon as its application is not. The framework learns which it is from the focus
// reports of the window system, and a late report about a window already gone can leave
// it believing itself behind while its window has the focus; passing the focus through a
// second window of its own sets that right.
// The editor in a window at the screen's top left, with the mouse parked where it raises no
// tooltip and no hover, given `settleMs` to be mapped, exposed and painted (the drawer's first
// frames included); false if no window appears.
bool showAtTopLeft (KorvaneEditor& editor, juce::Point<int> mouseAway, int settleMs)
{
    juce::Desktop::setMousePosition (mouseAway);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    if (! orlo::test::pumpUntil ([&editor] { return editor.getPeer() != nullptr && editor.isShowing(); }))
        return false;
    orlo::test::pumpUntil ([] { return false; }, settleMs);
    return true;
}

void bringToFront (juce::Component& window)
{
    if (! juce::Process::isForegroundProcess())
    {
        juce::Component other;
        other.setBounds (0, 0, 40, 40);
        other.addToDesktop (0);
        other.setVisible (true);
        other.toFront (true);
        orlo::test::pumpUntil ([&other] { return other.getPeer()->isFocused() && juce::Process::isForegroundProcess(); });
        window.toFront (true);
        orlo::test::pumpUntil ([&window] { return window.getPeer()->isFocused(); });
    }
    window.toFront (true);
    ASSERT_TRUE (orlo::test::pumpUntil ([&window] { return window.getPeer()->isFocused() && juce::Process::isForegroundProcess(); }));
}

// Sets the left channel's compression so that a steady tone reads about targetDb of
// gain reduction, and leaves the meters publishing it.
double driveToReduction (KorvaneProcessor& processor, double targetDb)
{
    double lo = 0.0, hi = 1.0, reading = 0.0;
    for (int step = 0; step < 12 && std::abs (reading - targetDb) > 0.05; ++step)
    {
        const double amount = 0.5 * (lo + hi);
        auto set = orlo::ParameterSet::defaults();
        set[orlo::P::compAmount_L] = amount;
        processor.applyStoredSet (set, false);
        orlo::test::playTone (processor, 0.5f, 150);
        reading = processor.getEngine().meter (orlo::Meter::readout1);
        (reading < targetDb ? lo : hi) = amount;
    }
    return reading;
}

TEST (EditorScreenshot, WhatOpensOverThePanelAt75PercentIsInItsLook)
{
    const auto dir = juce::File (KORVANE_EDITOR_SCREENSHOTS_DIR);
    dir.createDirectory();

    KorvaneProcessor processor;
    orlo::test::setChosenScale (processor, 0.75);

    KorvaneEditor editor (processor);
    ASSERT_TRUE (showAtTopLeft (editor, { 2550, 2040 }, 700));
    ASSERT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1440, 960));

    const auto window = editor.getScreenBounds();
    const auto local = [&window] (juce::Rectangle<int> onScreen) { return onScreen.getIntersection (window) - window.getPosition(); };
    const auto closed = captureArea (window, dir.getChildFile ("screen-75.png"));
    ASSERT_TRUE (closed.isValid()) << "nothing captured (is ImageMagick's import installed?)";
    ASSERT_EQ (closed.getBounds(), window.withZeroOrigin());
    EXPECT_GT (navyPixels (closed, closed.getBounds()), 1000);

    struct Shown
    {
        const char* file;
        juce::Rectangle<int> region; // in the window, where the item appears
        bool inOurLook;              // drawn by our look, so navy where it appears
    };
    const auto check = [&] (const Shown& shown) {
        SCOPED_TRACE (shown.file);
        const auto image = captureArea (window, dir.getChildFile (shown.file));
        ASSERT_TRUE (image.isValid());
        ASSERT_FALSE (shown.region.isEmpty());
        EXPECT_GT (differingIn (image, closed, shown.region), 0.005);
        EXPECT_GT (navyPixels (image, image.getBounds()), 1000);
        if (shown.inOurLook)
        {
            EXPECT_GT (navyPixels (image, shown.region), shown.region.getWidth()) << "not drawn in the panel's navy";
        }
    };

    // The preset menu, open under its button. Any report of the window being moved or
    // restacked closes an open menu, so the window manager's reports on bringing the
    // window to the front are let in first.
    bringToFront (editor);
    orlo::test::pumpUntil ([] { return false; }, 1000);
    editor.getHeader().showPresetMenu();
    ASSERT_TRUE (orlo::test::pumpUntil ([] { return orlo::test::openMenu() != nullptr; }));
    orlo::test::pumpUntil ([] { return false; }, 400);
    ASSERT_NE (orlo::test::openMenu(), nullptr) << "the menu closed by itself";
    EXPECT_NEAR (orlo::test::openMenu()->getDesktopScaleFactor(), 0.75, 0.01) << "the menu is drawn at the panel's scale";
    check ({ "screen-75-preset-menu.png", local (orlo::test::openMenu()->getScreenBounds()), true });
    juce::PopupMenu::dismissAllActiveMenus();
    orlo::test::pumpUntil ([] { return orlo::test::openMenu() == nullptr; });
    orlo::test::pumpUntil ([] { return false; }, 300);

    // A control's tooltip, after the mouse has rested on it.
    auto* tips = orlo::test::findChild<juce::TooltipWindow> (editor);
    ASSERT_NE (tips, nullptr);
    // The pointer comes in over the knob as the window system reports it.
    juce::Desktop::setMousePosition (editor.control (orlo::P::inGain_L)->getScreenBounds().getCentre());
    const auto over = editor.getLocalArea (editor.control (orlo::P::inGain_L), editor.control (orlo::P::inGain_L)->getLocalBounds()).getCentre();
    for (int step = 0; step < 3; ++step)
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, over.toFloat().translated (0.0f, static_cast<float> (step)), {},
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
    ASSERT_TRUE (orlo::test::pumpUntil ([tips] { return tips->isVisible() && tips->getWidth() > 0; }, 4000));
    orlo::test::pumpUntil ([] { return false; }, 300);
    check ({ "screen-75-tooltip.png", tips->getBoundsInParent(), true });
    juce::Desktop::setMousePosition ({ 2550, 2040 });
    editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1500.0f, 1000.0f }, {},
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
    orlo::test::pumpUntil ([tips] { return ! tips->isVisible(); }, 3000);
    orlo::test::pumpUntil ([] { return false; }, 300);

    // The Load dialog, over the panel.
    editor.getHeader().chooseLoad();
    const auto dialog = [] { return orlo::test::findOnDesktop<juce::FileChooserDialogBox>(); };
    ASSERT_TRUE (orlo::test::pumpUntil ([&dialog] { return dialog() != nullptr; }));
    orlo::test::pumpUntil ([] { return false; }, 500);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_NEAR (dialog()->getDesktopScaleFactor(), 0.75, 0.01);
    check ({ "screen-75-load.png", local (dialog()->getScreenBounds()), true });
    dialog()->setVisible (false);
    orlo::test::pumpUntil ([] { return false; }, 300);

    // The left meter at 3 dB of gain reduction: the readout on its plate, the needle beside it.
    const double reading = driveToReduction (processor, 3.0);
    ASSERT_NEAR (reading, 3.0, 0.1);
    orlo::test::pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (editor.meter (true).readoutText(), "GR 3.0 dB");
    check ({ "screen-75-meter-3dB.png", local (editor.meter (true).getScreenBounds()), false });

    editor.removeFromDesktop();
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
        orlo::test::setChosenScale (processor, c.scale, c.drawer);

        KorvaneEditor editor (processor);
        ASSERT_TRUE (showAtTopLeft (editor, { 2550, 2040 }, 700));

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
    // A size the user chose; a new instance would fit its first size to the screen instead.
    orlo::test::setChosenScale (processor, 3.0);

    KorvaneEditor editor (processor);
    ASSERT_TRUE (showAtTopLeft (editor, { 5790, 3890 }, 1500));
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
