// The manual over the editor: contents rows and the section being read, jumps, closing
// by button, Escape and a click outside, the deferred removal with focus returned to the
// panel, the drawer's taller canvas, an empty manual, the typesetting's geometry, and a
// rendering (PNGs in the build folder for people to look at).

#include "PanelHarness.h"

#include "ui/Look.h"
#include "ui/ManualPanel.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace
{

using namespace orlo::ui;
using Kind = orlo::manual::Block::Kind;


// An editor in a window of its own with the manual shown, as a user opens it; mouse,
// wheel and keys go through the window's peer, so they take the window system's road.
struct ShownManual
{
    explicit ShownManual (double scale = 0.5, bool drawer = false)
    {
        orlo::test::setChosenScale (processor, scale, drawer);
        editor = std::make_unique<KorvaneEditor> (processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        orlo::test::pumpUntil ([this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); });
        editor->showManual();
        orlo::test::settle();
    }

    ~ShownManual()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        juce::ModifierKeys::currentModifiers = {};
    }

    ManualPanel& panel() const { return *editor->getManual(); }
    juce::ComponentPeer& peer() const { return *editor->getPeer(); }

    // A press and release at a point of the panel (design units).
    void click (juce::Point<float> at)
    {
        const auto p = editor->getLocalPoint (&panel(), at);
        time += 1000;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        time += 10;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        orlo::test::settle();
    }

    void clickOn (juce::Component& c) { click (panel().getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat())); }

    void wheel (juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        time += 10;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&panel(), at), time, details, 0);
        orlo::test::settle();
    }

    bool key (const juce::KeyPress& k)
    {
        const bool used = peer().handleKeyPress (k);
        orlo::test::settle();
        return used;
    }

    // Lets the deferred close message run.
    bool closedAfterMessages()
    {
        orlo::test::settle();
        return editor->getManual() == nullptr;
    }

    orlo::test::DisplayTurn turn;
    KorvaneProcessor processor;
    std::unique_ptr<KorvaneEditor> editor;
    juce::int64 time = juce::Time::currentTimeMillis();
};

int headingTop (const ManualPanel& panel, std::size_t section)
{
    return static_cast<int> (panel.getBody().items[static_cast<std::size_t> (panel.getSections()[section].block)].top);
}

int selectedRows (const ManualPanel& panel)
{
    int n = 0;
    for (std::size_t i = 0; i < panel.numRows(); ++i)
        n += panel.isRowSelected (i) ? 1 : 0;
    return n;
}

//==============================================================================
TEST (ManualPanel, OpensOverTheCanvasWithOneRowPerHeadingTheFirstSelected)
{
    ShownManual shown;
    auto& panel = shown.panel();
    EXPECT_EQ (panel.getParentComponent(), &shown.editor->getContent());
    EXPECT_EQ (shown.editor->getContent().getChildren().getLast(), &panel);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1920, 1280));
    EXPECT_EQ (panel.getView().getBounds(), juce::Rectangle<int> (576, 176, 1098, 992));
    EXPECT_EQ (panel.getBody().getWidth(), 1066);
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (1636, 114, 48, 48));

    // The contents list is the manual's headings (not its title or subheadings), in order.
    const char* headings[] = { "Welcome", "Quick start", "The window", "The signal path", "Using the controls",
                               "The meters and lamps", "The compressor", "The service screws", "The sidechain",
                               "The saturator", "The spatializer", "The Harmonics drawer", "Presets, A/B and Undo",
                               "Window size", "In your host", "Starting points", "If something sounds wrong", "About" };
    ASSERT_EQ (panel.numRows(), std::size (headings));
    for (std::size_t i = 0; i < panel.numRows(); ++i)
    {
        SCOPED_TRACE (headings[i]);
        EXPECT_EQ (panel.row (i).getButtonText(), headings[i]);
        EXPECT_EQ (panel.row (i).getBounds(), juce::Rectangle<int> (234, 176 + 40 * static_cast<int> (i), 316, 40));
        EXPECT_EQ (panel.getBlocks()[static_cast<std::size_t> (panel.getSections()[i].block)].kind, Kind::heading);
    }

    EXPECT_EQ (panel.currentSection(), 0);
    EXPECT_TRUE (panel.isRowSelected (0));
    EXPECT_EQ (selectedRows (panel), 1);
    EXPECT_GT (panel.getBody().getHeight(), panel.getView().getViewHeight()) << "nothing to scroll";

    // The keys scroll the text at once: the view has the focus, not the backdrop.
    EXPECT_TRUE (panel.getView().hasKeyboardFocus (false));
    EXPECT_TRUE (shown.key (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_GT (panel.getView().getViewPositionY(), 0);

    // A second request while it is shown changes nothing.
    const auto children = shown.editor->getContent().getNumChildComponents();
    shown.editor->showManual();
    EXPECT_EQ (shown.editor->getManual(), &panel);
    EXPECT_EQ (shown.editor->getContent().getNumChildComponents(), children);
}

TEST (ManualPanel, TheRowOfTheSectionBeingReadIsSelected)
{
    ShownManual shown;
    auto& panel = shown.panel();
    auto& view = panel.getView();
    const int last = static_cast<int> (panel.numRows()) - 1;
    const int end = panel.getBody().getHeight() - view.getViewHeight();
    ASSERT_GT (end, 0);

    // A heading becomes the one being read within 40 units of the top of the view.
    const int third = headingTop (panel, 2);
    view.setViewPosition (0, third - 41);
    EXPECT_EQ (panel.currentSection(), 1);
    view.setViewPosition (0, third - 40);
    EXPECT_EQ (panel.currentSection(), 2);
    EXPECT_TRUE (panel.isRowSelected (2));
    EXPECT_FALSE (panel.isRowSelected (1));

    // At the end the last row wins, though its heading may still be far down the view.
    view.setViewPosition (0, end);
    EXPECT_EQ (panel.currentSection(), last);
    EXPECT_TRUE (panel.isRowSelected (static_cast<std::size_t> (last)));
    EXPECT_EQ (selectedRows (panel), 1);

    // The wheel over the text scrolls it, and the selection follows.
    shown.wheel ({ 1000.0f, 600.0f }, 1.0f);
    EXPECT_LT (view.getViewPositionY(), end);
    EXPECT_LT (panel.currentSection(), last);
    EXPECT_EQ (selectedRows (panel), 1);
}

TEST (ManualPanel, ClickingARowPutsItsHeading12UnitsBelowTheTopAndSelectsIt)
{
    ShownManual shown;
    auto& panel = shown.panel();
    auto& view = panel.getView();
    const int end = panel.getBody().getHeight() - view.getViewHeight();

    for (const std::size_t i : { std::size_t { 6 }, std::size_t { 3 }, panel.numRows() - 1 })
    {
        SCOPED_TRACE (panel.row (i).getButtonText());
        shown.clickOn (panel.row (i));
        ASSERT_NE (shown.editor->getManual(), nullptr) << "a row click closed the manual";
        // A heading too near the end leaves the view at the end of its range.
        EXPECT_EQ (view.getViewPositionY(), std::min (headingTop (panel, i) - 12, end));
        EXPECT_EQ (panel.currentSection(), static_cast<int> (i));
        EXPECT_TRUE (panel.isRowSelected (i));
        EXPECT_EQ (selectedRows (panel), 1);
    }
}

TEST (ManualPanel, EscapeTheCloseButtonAndClicksOutsideTheSheetCloseIt)
{
    struct Case
    {
        const char* name;
        std::function<void (ShownManual&)> act;
        bool closes;
    };
    const auto at = [] (float x, float y) { return [x, y] (ShownManual& s) { s.click ({ x, y }); }; };
    const Case cases[] = {
        { "Escape", [] (ShownManual& s) { EXPECT_TRUE (s.key (juce::KeyPress (juce::KeyPress::escapeKey))); }, true },
        { "Shift+Escape", [] (ShownManual& s) { s.key (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)); }, false },
        { "Ctrl+Escape", [] (ShownManual& s) { s.key (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)); }, false },
        { "the close button", [] (ShownManual& s) { s.clickOn (s.panel().getCloseButton()); }, true },
        { "the sheet's header", at (700.0f, 130.0f), false },
        { "the text", at (1000.0f, 600.0f), false },
        { "the margin under the contents", at (300.0f, 1150.0f), false },
        { "the sheet's bottom edge", at (960.0f, 1188.0f), false },
        { "the backdrop above the sheet", at (960.0f, 60.0f), true },
        { "the backdrop left of the sheet", at (100.0f, 600.0f), true },
        { "the backdrop below the sheet", at (960.0f, 1250.0f), true },
    };
    ShownManual shown;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (shown.editor->getManual() == nullptr)
            shown.editor->showManual();
        ASSERT_NE (shown.editor->getManual(), nullptr);
        c.act (shown);
        if (! c.closes)
        {
            EXPECT_FALSE (shown.closedAfterMessages());
            continue;
        }
        // Removed by the deferred message, and the keyboard goes back to the panel.
        ASSERT_TRUE (shown.closedAfterMessages());
        auto* inputGain = shown.editor->control (orlo::P::inGain_L);
        ASSERT_NE (inputGain, nullptr);
        EXPECT_TRUE (inputGain->hasKeyboardFocus (false));
    }
}

TEST (ManualPanel, ACloseMessageArrivingLateDoesNothing)
{
    KorvaneProcessor processor;

    // Two requests before the message runs: the second finds the manual gone.
    {
        KorvaneEditor editor (processor);
        editor.showManual();
        auto& panel = *editor.getManual();
        EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        panel.getCloseButton().onClick();
        EXPECT_EQ (editor.getManual(), &panel) << "closed inside its own event handling";
        orlo::test::settle();
        EXPECT_EQ (editor.getManual(), nullptr);
    }

    // The editor is destroyed before the message runs.
    auto editor = std::make_unique<KorvaneEditor> (processor);
    editor->showManual();
    editor->getManual()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    editor.reset();
    orlo::test::settle();

    KorvaneEditor next (processor);
    EXPECT_EQ (next.getManual(), nullptr);
}

TEST (ManualPanel, CoversTheTallerCanvasWithTheDrawerWhileTheSheetStays)
{
    ShownManual shown (0.5, true);
    ASSERT_TRUE (shown.editor->isDrawerOpen());
    auto& panel = shown.panel();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1920, 1780));
    EXPECT_EQ (panel.getSheet(), juce::Rectangle<int> (220, 100, 1480, 1090));
    EXPECT_EQ (panel.getView().getBounds(), juce::Rectangle<int> (576, 176, 1098, 992));

    // Under the drawer, outside the sheet, is still the backdrop.
    shown.click ({ 960.0f, 1600.0f });
    EXPECT_TRUE (shown.closedAfterMessages());

    // Shown and then the drawer closed: it follows the canvas and stays in front.
    shown.editor->showManual();
    shown.editor->toggleHarmonics();
    ASSERT_FALSE (shown.editor->isDrawerOpen());
    EXPECT_EQ (shown.panel().getBounds(), juce::Rectangle<int> (0, 0, 1920, 1280));
    EXPECT_EQ (shown.editor->getContent().getChildren().getLast(), &shown.panel());
    shown.editor->toggleHarmonics();
    EXPECT_EQ (shown.panel().getBounds(), juce::Rectangle<int> (0, 0, 1920, 1780));
    EXPECT_EQ (shown.editor->getContent().getChildren().getLast(), &shown.panel());
}

TEST (ManualPanel, AnEmptyManualHasNoRowsAndAnEmptyBodyButStillCloses)
{
    int closes = 0;
    ManualPanel panel ({ 0, 0, 1920, 1280 }, [&closes] { ++closes; }, "");
    EXPECT_EQ (panel.numRows(), 0u);
    EXPECT_TRUE (panel.getBlocks().empty());
    EXPECT_EQ (panel.getBody().getBounds(), juce::Rectangle<int> (0, 0, 1066, 60));
    EXPECT_EQ (panel.currentSection(), 0);

    panel.getCloseButton().onClick();
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closes, 2);

    // Header, sheet and button still draw.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 0.25f);
    EXPECT_NE (image.getPixelAt (960 / 4, 640 / 4), image.getPixelAt (40 / 4, 40 / 4));
}

// Set at every width from narrow to wide, no line of the body starts with a closing mark,
// whether it follows its word directly or after a space, inside one run or where bold or
// code text meets the text after it.
TEST (ManualPanel, NoLineStartsWithAClosingMark)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const auto repeated = [] (const char* part) {
        std::string text;
        for (int i = 0; i < 6; ++i)
            text += part;
        return text;
    };
    const Case cases[] = {
        { "right after bold or code",
          "Choose **Load**, then **Save**; type `-3`: the **A**) and **B**] slots, **Init**. "
          "Then **Undo**! Or **Redo**? Press \xE2\x80\x9C**Init**\xE2\x80\x9D and **more**\xE2\x80\xA6 "
          "and **\xC2\xAB" "quoted**\xC2\xBB text." },
        { "bold ending in a space", repeated ("Press **Save **, **Load **; the **A **) or **Redo **? and **Init **. ") },
        { "a space before the mark after bold", repeated ("Press **Save** , then **Load** ; the **Init** . ") },
        { "spaces on both sides", repeated ("Press **Save ** , then `-3 ` : and **B ** ] more ") },
        { "inside plain text", repeated ("a word ) more words ] and , some ; text : here ! or ? then . and \xE2\x80\xA6 ") },
        { "marks apart from each other", repeated ("words (in brackets ) . more ) , ; text ") },
    };
    const juce::String closing = juce::String::fromUTF8 (",.;:!?)]\xE2\x80\x9D\xC2\xBB\xE2\x80\xA6");

    for (const auto& c : cases)
    {
        ManualPanel panel ({ 0, 0, 1920, 1280 }, {}, c.text);
        ASSERT_EQ (panel.getBlocks().size(), 1u) << c.name;
        // The body shows this text with some spaces made no-break ones, one for one, so
        // the same positions hold the same characters.
        const auto plain = juce::String::fromUTF8 (orlo::manual::plainText (panel.getBlocks().front()).c_str());

        int breaks = 0;
        for (int width = 90; width <= 900; width += 2)
        {
            panel.getBody().layOut (width);
            const auto& layout = panel.getBody().items.front().layout;
            for (int i = 1; i < layout.getNumLines(); ++i)
            {
                const auto line = plain.substring (layout.getLine (i).stringRange.getStart());
                EXPECT_FALSE (closing.containsChar (line.trimStart()[0]))
                    << c.name << ", width " << width << ", line " << i << ": " << line.toStdString();
                ++breaks;
            }
        }
        EXPECT_GT (breaks, 400) << c.name << ": the text hardly wrapped";
    }
}

// The no-break space that keeps a mark with its word looks like a space in every face.
TEST (ManualPanel, ANoBreakSpaceIsAsWideAsASpaceAndDrawsNothing)
{
    const juce::String noBreak = juce::String::fromUTF8 ("a\xC2\xA0,");
    for (const auto& font : { look::sans (17.0f, false, 0.0f), look::sans (17.0f, true, 0.0f), look::mono (15.5f),
                              look::serif (40.0f, false, 0.0f) })
    {
        EXPECT_FLOAT_EQ (look::textWidth (font, noBreak), look::textWidth (font, "a ,")) << font.getTypefaceName();

        juce::Image image (juce::Image::ARGB, 80, 60, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawSingleLineText (juce::String::fromUTF8 ("\xC2\xA0"), 10, 40);
        }
        bool blank = true;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                blank = blank && image.getPixelAt (x, y).getAlpha() == 0;
        EXPECT_TRUE (blank) << font.getTypefaceName();
    }
}

// The body's geometry for a small document: where the blocks sit and where text begins.
TEST (ManualPanel, BlocksStackFromTheTopWithTheirSpacingAndIndents)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        { "starting with the title", "# Title\n## First\nText under it.\n### Sub\n12. Twelfth item\n- A bullet\nAfter." },
        { "starting with a heading", "## First\nText under it.\n### Sub\n12. Twelfth item\n- A bullet\nAfter." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualPanel panel ({ 0, 0, 1920, 1280 }, {}, c.text);
        const auto& items = panel.getBody().items;
        ASSERT_EQ (items.size(), panel.getBlocks().size());
        EXPECT_EQ (items.front().top, 0.0f) << "the first block has no space before it";

        const auto find = [&items] (Kind k) {
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].kind == static_cast<std::int32_t> (k))
                    return i;
            return items.size();
        };
        const auto heading = find (Kind::heading);
        ASSERT_LT (heading + 1, items.size());
        const auto& h = items[heading];
        EXPECT_GT (h.height, 20.0f);
        EXPECT_FLOAT_EQ (items[heading + 1].top, h.top + h.height + 14.0f) << "heading, then paragraph";

        const auto sub = find (Kind::subheading);
        EXPECT_FLOAT_EQ (items[sub].top, items[sub - 1].top + items[sub - 1].height + 14.0f + 28.0f);

        const auto numbered = find (Kind::numbered);
        ASSERT_LT (numbered, items.size());
        EXPECT_EQ (items[numbered].number, 12);
        EXPECT_FLOAT_EQ (items[numbered].indent, 36.0f);
        EXPECT_FLOAT_EQ (items[find (Kind::bullet)].top, items[numbered].top + items[numbered].height + 8.0f);

        const auto& lastItem = items.back();
        EXPECT_EQ (panel.getBody().getHeight(), static_cast<int> (std::ceil (lastItem.top + lastItem.height + 14.0f)) + 60);

        // Drawn: the number ends inside the first 30 units, the item's text starts at 36.
        auto& body = panel.getBody();
        const auto image = body.createComponentSnapshot (body.getLocalBounds(), true, 1.0f);
        const int y0 = static_cast<int> (items[numbered].top), y1 = static_cast<int> (items[numbered].top + 20.0f);
        const auto inkIn = [&image, y0, y1] (int x0, int x1) {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    if (image.getPixelAt (x, y).getAlpha() > 40)
                        return x;
            return -1;
        };
        EXPECT_GE (inkIn (0, 30), 0) << "no number drawn";
        EXPECT_EQ (inkIn (30, 36), -1);
        const int textStart = inkIn (36, 60);
        EXPECT_GE (textStart, 36);
        EXPECT_LE (textStart, 39);

        // Every heading is underlined 6 units below its text.
        const int rule = static_cast<int> (h.top + h.height + 6.0f);
        EXPECT_GT (image.getPixelAt (body.getWidth() - 3, rule).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (body.getWidth() - 3, rule - 4).getAlpha(), 0);
    }
}

TEST (ManualPanelRender, OverTheEditorAndASampleOfEveryKindOfBlock)
{
    const auto dir = juce::File (KORVANE_MANUAL_RENDERS_DIR);
    dir.createDirectory();
    const auto save = [&dir] (const juce::Image& image, const char* name) {
        const auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    };

    {
        KorvaneProcessor processor;
        orlo::test::setChosenScale (processor, 1.0);
        KorvaneEditor editor (processor);
        editor.showManual();
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        // The backdrop dims the chassis; the sheet is lighter than the backdrop.
        EXPECT_LT (image.getPixelAt (100, 640).getBrightness(), image.getPixelAt (900, 140).getBrightness());
        save (image, "manual-100.png");
    }

    const char* sample = "# Ildra's Korvane: User Manual\n"
                         "## Quick start\n"
                         "Turn **Input Gain** up until the needle moves; type `-3 dB` or `+20` into a readout. "
                         "A paragraph long enough to wrap onto a second line so that the line spacing shows, "
                         "with a **bold word** inside plain text and code such as `off`.\n"
                         "1. Insert the plug-in on the bus.\n"
                         "2. Pick a preset.\n"
                         "10. A two-digit number.\n"
                         "### A subheading\n"
                         "- A bullet item\n"
                         "- Another bullet item that also runs long enough to wrap onto a second line below the first one, "
                         "indented like its first line.\n"
                         "## The window\n"
                         "More text, with spaces before closing marks: press **Save **, then **Load** ; "
                         "a note ( like this ) keeps its marks .\n";
    ManualPanel panel ({ 0, 0, 1920, 1280 }, {}, sample);
    save (panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f), "manual-sample.png");
}

} // namespace
