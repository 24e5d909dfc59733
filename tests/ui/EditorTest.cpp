// The editor: window size and scale kept in the processor, the drawer, the header's
// buttons and menus, the per-frame update, teardown, and the whole panel painted at half
// and full size (PNGs in the build folder for people to look at).

#include "PanelHarness.h"

#include "model/FactoryPresets.h"
#include "model/StateDocument.h"
#include "plugin/HostParameters.h"
#include "ui/HelpTexts.h"
#include "ui/Layout.h"
#include "ui/PluginEditor.h"
#include "ui/UiHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{

using orlo::P;
using orlo::ParameterSet;
using namespace orlo::ui;

// Writes the scale and drawer state through setChosenScale, then replaces the preset name. The
// name defaults to empty, so every call also clears whatever preset name was stored.
void setMeta (KorvaneProcessor& processor, double scale, bool drawer, const std::string& name = {})
{
    orlo::test::setChosenScale (processor, scale, drawer);
    // The meta is read back after setChosenScale so that only the name is replaced and the scale
    // and drawer just written are kept.
    auto m = processor.stateMeta();
    m.presetName = name;
    processor.setStateMeta (m);
}

// Moves a parameter the way host automation would: the stored value goes through
// storedToNormalised for that parameter's definition, inside one begin/end gesture.
void setStored (KorvaneProcessor& processor, P p, double stored)
{
    auto& param = processor.parameter (p);
    param.beginChangeGesture();
    param.setValueNotifyingHost (static_cast<float> (orlo::host::storedToNormalised (orlo::def (p), stored)));
    param.endChangeGesture();
}

// The window rectangle at the origin for a scale and drawer state, for comparing against editor
// bounds with the position ignored.
juce::Rectangle<int> sizeOf (double scale, bool drawer)
{
    const auto s = windowSizeForScale (scale, drawer);
    return { 0, 0, s.width, s.height };
}

// The editor as a top-level window, as a host shows it.
struct OnScreen
{
    // Puts the editor on the desktop at the top-left and pumps messages until it has a peer and a
    // screen area of non-zero width. Tests that read screenArea or drive the peer rely on both
    // being in place.
    explicit OnScreen (KorvaneEditor& e) : editor (e)
    {
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        orlo::test::pumpUntil ([this] { return editor.getPeer() != nullptr && editor.screenArea().getWidth() > 0; });
    }
    // Declared after the editor in every test, so it is destroyed first and takes the window off
    // the desktop while the editor still exists.
    ~OnScreen() { editor.removeFromDesktop(); }

    orlo::test::DisplayTurn turn;
    KorvaneEditor& editor;
};

// triggerClick only posts the click, so settle runs the message loop until the button's onClick
// has actually happened.
void click (juce::Button& b)
{
    b.triggerClick();
    orlo::test::settle();
}

//==============================================================================
TEST (EditorWindow, OpensAtTheStoredScaleAndDrawerState)
{
    // editorScale is what currentScale should report once the stored scale has been checked and
    // clamped.
    struct Case
    {
        const char* name;
        double scale;
        bool drawer;
        int width, height;
        double editorScale;
    };
    // Sizes are the 1920 by 1280 canvas times the scale, and the drawer adds 500 to the height.
    // 1.25 gives 2400 by 1600, or 1780 × 1.25 = 2225 high with the drawer. NaN falls back to 0.5
    // (960 by 640), 5.0 clamps to 3.0 (5760 by 3840) and 0.01 clamps to 0.1 (192 by 128).
    const Case cases[] = {
        { "125 %", 1.25, false, 2400, 1600, 1.25 },
        { "125 % with the drawer, not shrunk off screen", 1.25, true, 2400, 2225, 1.25 },
        { "not finite", std::numeric_limits<double>::quiet_NaN(), false, 960, 640, 0.5 },
        { "too large", 5.0, false, 5760, 3840, 3.0 },
        { "too small", 0.01, false, 192, 128, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KorvaneProcessor processor;
        setMeta (processor, c.scale, c.drawer);
        KorvaneEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_DOUBLE_EQ (editor.currentScale(), c.editorScale);
        EXPECT_EQ (editor.isDrawerOpen(), c.drawer);
        // The content component stays at canvas size whatever the window scale; only its transform
        // changes.
        EXPECT_EQ (editor.getContent().getHeight(), c.drawer ? 1780 : 1280);
    }
}

TEST (EditorWindow, ASizeNobodyChoseFitsTheScreenAndIsNeverStoredAsChosen)
{
    // The fitted scale is worked out from the primary display's user area, the same area the
    // editor uses before it has a window of its own.
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (primary, nullptr);
    const auto area = primary->userArea;

    for (const bool drawer : { false, true })
    {
        SCOPED_TRACE (drawer ? "drawer open" : "drawer closed");
        KorvaneProcessor processor; // a new instance: uiScale 0.5, not chosen
        auto m = processor.stateMeta();
        m.harmonicsOpen = drawer;
        processor.setStateMeta (m);
        // This precondition matters: without it, the editor would open at the stored scale instead
        // of fitting the screen.
        ASSERT_FALSE (processor.stateMeta().uiScaleChosen);

        // firstWindowScale fits the whole window to the screen's usable width and height,
        // including the drawer when it is open.
        const double fitted = firstWindowScale (area.getWidth(), area.getHeight(), drawer);
        {
            KorvaneEditor editor (processor);
            // The size is already fitted in the constructor, before the window has a peer.
            EXPECT_EQ (editor.getBounds().withZeroOrigin(), sizeOf (fitted, drawer));
            OnScreen shown (editor);
            EXPECT_DOUBLE_EQ (editor.currentScale(), fitted);
        }
        // Once the editor is gone, the fitted size has left no trace in the state: the scale is
        // still 0.5 and it is still not chosen.
        EXPECT_FALSE (processor.stateMeta().uiScaleChosen);
        EXPECT_EQ (processor.stateMeta().uiScale, 0.5);

        // Only a choice of the user's is kept.
        KorvaneEditor editor (processor);
        // Menu item 2 is 50 %, the same as the stored value, yet choosing it still sets the chosen
        // mark.
        editor.getHeader().scaleMenuChosen (2); // 50 %
        EXPECT_TRUE (processor.stateMeta().uiScaleChosen);
        EXPECT_EQ (processor.stateMeta().uiScale, 0.5);
        // Now that the mark is set, the next editor opens at the stored 0.5 instead of fitting the
        // screen.
        KorvaneEditor next (processor);
        EXPECT_EQ (next.getBounds().withZeroOrigin(), sizeOf (0.5, drawer));
    }
}

TEST (EditorWindow, FitToScreenAndAGripDragAreChoicesToo)
{
    {
        KorvaneProcessor processor;
        KorvaneEditor editor (processor);
        OnScreen shown (editor);
        editor.fitToScreen();
        EXPECT_TRUE (processor.stateMeta().uiScaleChosen);
        EXPECT_DOUBLE_EQ (processor.stateMeta().uiScale, editor.currentScale());
    }
    {
        KorvaneProcessor processor;
        KorvaneEditor editor (processor);
        OnScreen shown (editor);
        // The peer exists because OnScreen waited for it.
        auto& peer = *editor.getPeer();
        auto* grip = editor.getGrip();
        // The editor is a top-level window at 0,0, so its own coordinates are also the
        // peer-relative coordinates that handleMouseEvent expects.
        const auto from = grip->getBounds().getCentre().toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        // Raw mouse events go in at the peer, so the drag reaches the grip through normal hit
        // testing, as a real mouse drag would.
        const auto send = [&] (juce::Point<float> at, juce::ModifierKeys buttons, juce::int64 t) {
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        };
        // Press on the grip, move up and left in two 3:2 steps 20 ms apart, then release with no
        // buttons held. The window gets 240 by 160 pixels smaller.
        send (from, left, time);
        send (from.translated (-120.0f, -80.0f), left, time + 20);
        send (from.translated (-240.0f, -160.0f), left, time + 40);
        send (from.translated (-240.0f, -160.0f), {}, time + 60);
        orlo::test::settle();
        // On a loaded machine the window manager may answer the resize after the queue ran dry.
        orlo::test::pumpUntil ([&] { return editor.currentScale() == processor.stateMeta().uiScale; });

        // The dragged size must be below the screen-fitted size the window opened at, and both the
        // value and the chosen mark must be stored.
        const double dragged = editor.currentScale();
        EXPECT_LT (dragged, firstWindowScale (editor.screenArea().getWidth(), editor.screenArea().getHeight(), false));
        EXPECT_TRUE (processor.stateMeta().uiScaleChosen);
        EXPECT_DOUBLE_EQ (processor.stateMeta().uiScale, dragged);
    }
}

// A host, or the window manager through the window itself, shrinking the window (say to
// fit a screen) changes what is shown, but not the size the user chose, nor whether one
// was chosen: the next editor opens at the chosen size again.
TEST (EditorWindow, AResizeNobodyAskedForIsShownButNeverStored)
{
    struct Case
    {
        const char* name;
        // Each case shrinks the window by a different route: the component API, or the native
        // window underneath it.
        std::function<void (KorvaneEditor&, juce::Rectangle<int>)> resize;
    };
    const Case cases[] = {
        { "a host's setSize", [] (KorvaneEditor& e, juce::Rectangle<int> r) { e.setSize (r.getWidth(), r.getHeight()); } },
        { "setBounds from outside", [] (KorvaneEditor& e, juce::Rectangle<int> r) { e.setBounds (r.withPosition (e.getPosition())); } },
        { "the window system", [] (KorvaneEditor& e, juce::Rectangle<int> r) {
             auto& peer = *e.getPeer();
             // The window manager may still be answering an earlier resize, whose answer can
             // arrive after this one: ask again until the size holds.
             for (int attempt = 0; attempt < 5 && e.getBounds().withZeroOrigin() != r; ++attempt)
             {
                 // false means not full screen. The peer's current position is kept so that only
                 // the size changes.
                 peer.setBounds (r.withPosition (peer.getBounds().getPosition()), false);
                 orlo::test::pumpUntil ([&e, r] { return e.getWidth() == r.getWidth(); });
                 orlo::test::settle();
             }
         } },
    };
    // 0.6 gives 1152 by 768.
    const auto shrunk = sizeOf (0.6, false);
    for (const auto& c : cases)
    {
        for (const bool chosen : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (chosen ? ", after the menu chose 100 %" : ", nothing chosen"));
            KorvaneProcessor processor;
            KorvaneEditor editor (processor);
            OnScreen shown (editor);
            if (chosen)
            {
                // Menu item 4 is 100 %.
                editor.getHeader().scaleMenuChosen (4); // 100 %
                // The window manager answers the menu's resize in its own time.
                orlo::test::pumpUntil ([] { return false; }, 300);
            }
            // Taken after any menu choice, so later checks compare against what the user chose.
            const auto before = processor.stateMeta();

            c.resize (editor, shrunk);
            ASSERT_EQ (editor.getBounds().withZeroOrigin(), shrunk);
            // What is shown follows the window: the scale and the content's horizontal transform
            // are both 0.6.
            EXPECT_NEAR (editor.currentScale(), 0.6, 0.001);
            EXPECT_NEAR (editor.getContent().getTransform().mat00, 0.6, 0.001);
            // The button text is only refreshed per frame, so a tick is needed before reading
            // "60%".
            editor.tick();
            EXPECT_EQ (editor.getHeader().sizeButton.getButtonText(), "60%");
            EXPECT_EQ (processor.stateMeta().uiScale, before.uiScale);
            EXPECT_EQ (processor.stateMeta().uiScaleChosen, before.uiScaleChosen);
            if (chosen)
            {
                EXPECT_EQ (before.uiScale, 1.0);
                // A fresh editor ignores the shrink and opens at the 100 % the user chose.
                EXPECT_EQ (KorvaneEditor (processor).getBounds().withZeroOrigin(), sizeOf (1.0, false));
            }

            // A choice made after it is kept as usual.
            editor.getHeader().scaleMenuChosen (3); // 75 %
            EXPECT_TRUE (processor.stateMeta().uiScaleChosen);
            EXPECT_EQ (processor.stateMeta().uiScale, 0.75);
        }
    }
}

// A project saved before the size could be told chosen or not opens at its stored size.
TEST (EditorWindow, AStateWithoutTheChosenMarkKeepsItsStoredScale)
{
    KorvaneProcessor processor;
    // A state with a stored scale of 1.25 and the chosen mark set. The mark is then cut out of the
    // text, to stand for a project with no mark at all.
    auto text = orlo::serialiseState (ParameterSet::defaults(), { "", 1.25, false, true });
    const auto mark = text.find (",\"uiScaleChosen\":true");
    ASSERT_NE (mark, std::string::npos);
    // The leading comma is removed with the key, so no empty entry is left between the
    // neighbouring fields.
    text.erase (mark, std::string (",\"uiScaleChosen\":true").size());
    processor.setStateInformation (text.data(), static_cast<int> (text.size()));

    KorvaneEditor editor (processor);
    // Without the mark, the stored 1.25 is used as it is instead of fitting the screen.
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), sizeOf (1.25, false));
}

TEST (EditorWindow, GripKeepsTheAspectRatioWithin10To300Percent)
{
    KorvaneProcessor processor;
    setMeta (processor, 0.5, false);
    KorvaneEditor editor (processor);
    ASSERT_NE (editor.getGrip(), nullptr);
    // A 24 by 24 grip in the bottom-right corner of the 960 by 640 window.
    EXPECT_EQ (editor.getGrip()->getBounds(), juce::Rectangle<int> (960 - 24, 640 - 24, 24, 24));

    struct Case
    {
        const char* name;
        int dragWidth, dragHeight;
        double scale; // 0: anywhere inside the limits
    };
    // The first two drags are off the 3:2 shape and must be pulled back to it. 40 by 30 is below
    // the 192 by 128 of 10 % and clamps there; 9000 by 9000 clamps to 300 %.
    const Case cases[] = {
        { "wider than tall", 1500, 700, 0.0 },
        { "taller than wide", 1200, 1600, 0.0 },
        { "below 10 %", 40, 30, 0.1 },
        { "past 300 %", 9000, 9000, 3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // What the corner grip asks of the constrainer when dragged to this size.
        editor.getSizeLimits().setBoundsForComponent (&editor, { 0, 0, c.dragWidth, c.dragHeight }, false, false, true, true);
        EXPECT_NEAR (static_cast<double> (editor.getWidth()) / editor.getHeight(), 1.5, 0.002);
        if (c.scale > 0.0)
        {
            EXPECT_NEAR (editor.currentScale(), c.scale, 0.002);
        }
        // The scale is always derived back from the resulting window size, so the two can never
        // disagree.
        EXPECT_DOUBLE_EQ (editor.currentScale(), scaleForWindow (editor.getWidth(), editor.getHeight(), false));
        // The grip moves to the new corner after each resize.
        EXPECT_EQ (editor.getGrip()->getBounds(), juce::Rectangle<int> (editor.getWidth() - 24, editor.getHeight() - 24, 24, 24));
    }
}

TEST (EditorWindow, AHostSizeOfAnotherShapeStretchesTheCanvasAndShowsTheSmallerRatio)
{
    KorvaneProcessor processor;
    KorvaneEditor editor (processor);
    // The ratios are 1000 / 1920 ≈ 0.52 across and 1000 / 1280 ≈ 0.78 down. currentScale reports
    // the smaller one, while the transform stretches each axis by its own ratio over an unchanged
    // 1920 by 1280 canvas.
    editor.setSize (1000, 1000);
    EXPECT_DOUBLE_EQ (editor.currentScale(), 1000.0 / 1920.0);
    const auto t = editor.getContent().getTransform();
    EXPECT_FLOAT_EQ (t.mat00, 1000.0f / 1920.0f);
    EXPECT_FLOAT_EQ (t.mat11, 1000.0f / 1280.0f);
    EXPECT_EQ (editor.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1920, 1280));
}

TEST (EditorWindow, TinyScaleChangesAndScalesFromElsewhereAreNotWritten)
{
    KorvaneProcessor processor;
    setMeta (processor, 1.0, false);
    KorvaneEditor editor (processor);

    // A host restoring a project while the editor is open: the window keeps its size.
    setMeta (processor, 1.25, false);
    // A tick after a host-side change to the state must not resize the open window.
    editor.tick();
    EXPECT_EQ (editor.getBounds(), sizeOf (1.0, false));

    // 1921 / 1920 is a little over 1.0 across, but the height still gives 1.0, and the smaller
    // ratio is the scale. It has not changed, so the host's 1.25 survives.
    editor.setSize (1921, 1280); // the scale stays 1.0: nothing to write
    EXPECT_EQ (processor.stateMeta().uiScale, 1.25);

    // The next editor opens at the restored scale.
    KorvaneEditor next (processor);
    EXPECT_EQ (next.getBounds(), sizeOf (1.25, false));
}

TEST (EditorWindow, DrawerFollowsTheMetadataAndResizesTheWindow)
{
    KorvaneProcessor processor;
    setMeta (processor, 0.5, false);
    KorvaneEditor editor (processor);
    auto& button = editor.getHeader().harmonicsButton;
    // The chevron points +1 while the drawer is closed and −1 while it is open.
    EXPECT_EQ (button.getChevron(), +1);

    // The click writes harmonicsOpen to the state; the tick then opens the drawer and resizes the
    // window.
    click (button);
    editor.tick();
    ASSERT_TRUE (editor.isDrawerOpen());
    EXPECT_TRUE (processor.stateMeta().harmonicsOpen);
    EXPECT_EQ (editor.getBounds(), sizeOf (0.5, true));
    // The drawer sits under the canvas in unscaled content coordinates, so it scales along with
    // everything else.
    EXPECT_EQ (editor.drawer()->getBounds(), juce::Rectangle<int> (0, 1280, 1920, 500));
    EXPECT_EQ (editor.drawer()->getParentComponent(), &editor.getContent());
    // The scope tap is only enabled while the drawer is open.
    EXPECT_TRUE (processor.getScope().isEnabled());

    // Frames feed the drawer the values being heard (at most every 32 ms).
    setStored (processor, P::knee, 0.9);
    // 40 ms is more than the 32 ms throttle, so this tick reaches the panel.
    juce::Thread::sleep (40);
    editor.tick();
    auto* panel = dynamic_cast<HarmonicsPanel*> (editor.drawer());
    ASSERT_NE (panel, nullptr);
    EXPECT_GT (panel->lastUpdateMs, 0.0);
    EXPECT_EQ (panel->requestedValues, processor.currentValues());
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getChevron(), -1);
    // With the drawer open the constrainer keeps 1920:1780, and the maximum height is 1780 × 3 =
    // 5340.
    EXPECT_NEAR (editor.getSizeLimits().getFixedAspectRatio(), 1920.0 / 1780.0, 1e-12);
    EXPECT_EQ (editor.getSizeLimits().getMaximumHeight(), 5340);

    // A host state that closes it: the next frame follows.
    setMeta (processor, 0.5, false);
    editor.tick();
    EXPECT_FALSE (editor.isDrawerOpen());
    EXPECT_EQ (editor.getBounds(), sizeOf (0.5, false));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getChevron(), +1);
    EXPECT_FALSE (processor.getScope().isEnabled());
    // Closing the drawer puts the 3:2 shape back.
    EXPECT_NEAR (editor.getSizeLimits().getFixedAspectRatio(), 1.5, 1e-12);
}

TEST (EditorWindow, OpeningOnScreenShrinksToFitAndClosingRestores)
{
    struct Case
    {
        const char* name;
        double scale;
        // When dragTo is set, the window is resized to that scale while the drawer is open.
        double dragTo; // 0: no resize while open
        bool expectShrink;
        bool expectRestore;
    };
    // The expected outcomes depend on the screen; the assert below stops the test if this screen
    // does not match a case's expectation.
    const Case cases[] = {
        { "too tall for the screen", 0.9, 0.0, true, true },
        { "dragged while open", 0.9, 0.4, true, false },
        { "already fits", 0.3, 0.0, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KorvaneProcessor processor;
        setMeta (processor, c.scale, false);
        KorvaneEditor editor (processor);
        OnScreen shown (editor);
        const auto area = editor.screenArea();
        ASSERT_GT (area.getHeight(), 0);
        // The fit leaves 40 px across and 120 px down for window decoration and includes the
        // drawer.
        const double fit = fitScale (area.getWidth() - 40, area.getHeight() - 120, true);
        ASSERT_EQ (c.expectShrink, c.scale > fit) << "screen " << area.toString();

        // onClick is called directly, so the toggle is applied at once without a message loop.
        editor.getHeader().harmonicsButton.onClick();
        ASSERT_TRUE (editor.isDrawerOpen());
        const double open = c.expectShrink ? fit : c.scale;
        EXPECT_EQ (editor.getWidth(), sizeOf (open, true).getWidth());
        EXPECT_EQ (editor.getHeight(), sizeOf (open, true).getHeight());

        if (c.dragTo > 0.0)
        {
            const auto s = sizeOf (c.dragTo, true);
            editor.setSize (s.getWidth(), s.getHeight());
        }
        editor.getHeader().harmonicsButton.onClick();
        ASSERT_FALSE (editor.isDrawerOpen());
        // Worked through: "too tall" shrinks to fit and comes back to 0.9 on closing. "Dragged"
        // shrinks, is dragged to 0.4 and stays at 0.4, because the user's drag wins over a
        // restore. "Already fits" stays at 0.3 throughout.
        const double closed = c.expectRestore ? c.scale : (c.dragTo > 0.0 ? c.dragTo : open);
        EXPECT_NEAR (editor.currentScale(), closed, 0.002);
        EXPECT_EQ (editor.getHeight(), sizeOf (closed, false).getHeight());
    }
}

TEST (EditorWindow, SizeMenuTicksTheNearestPresetAndSetsOrFitsTheScale)
{
    KorvaneProcessor processor;
    setMeta (processor, 0.5, false);
    KorvaneEditor editor (processor);
    auto& header = editor.getHeader();

    struct Case
    {
        double scale;
        const char* ticked;
    };
    // 0.504 is close enough to tick 50 % and 0.506 is not, so the tick allows a difference of
    // somewhere between 0.004 and 0.006. 0.4382 ticks nothing.
    const Case cases[] = { { 0.5, "50%" }, { 0.504, "50%" }, { 0.506, "" }, { 0.4382, "" }, { 1.25, "125%" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        // The header asks this callback for the current scale when it builds the menu. It is
        // replaced so the menu is built for each case, and put back afterwards so later menu
        // choices read the editor's real scale.
        header.onCurrentScale = [&c] { return c.scale; };
        juce::StringArray items, ticked;
        const auto menu = header.scaleMenu();
        // The iterator walks every item; separators carry no text and are skipped.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                continue;
            items.add (item.text);
            if (item.isTicked)
                ticked.add (item.text);
        }
        EXPECT_EQ (items.joinIntoString (","), "25%,50%,75%,100%,125%,150%,Fit to screen");
        EXPECT_EQ (ticked.joinIntoString (","), c.ticked);
    }
    header.onCurrentScale = [&editor] { return editor.currentScale(); };

    // The button's tip names the menu's steps, no more and no fewer.
    juce::StringArray steps, named;
    const auto menu = header.scaleMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text.endsWithChar ('%'))
            steps.add (it.getItem().text);
    const auto tip = header.sizeButton.getTooltip();
    // Each run of digits that does not follow another digit starts one number. The run is taken
    // together with a trailing %, so "125%" is collected whole.
    for (int i = 0; i < tip.length(); ++i)
        if (juce::CharacterFunctions::isDigit (tip[i]) && (i == 0 || ! juce::CharacterFunctions::isDigit (tip[i - 1])))
            named.add (tip.substring (i).initialSectionContainingOnly ("0123456789%"));
    EXPECT_EQ (named.joinIntoString (","), steps.joinIntoString (",")) << tip;
    EXPECT_TRUE (tip.contains ("fit to this screen")) << tip;

    // Item 4 sets 100 %. Item 0, a menu dismissed without a choice, changes nothing.
    header.scaleMenuChosen (4);
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), sizeOf (1.0, false));
    EXPECT_EQ (processor.stateMeta().uiScale, 1.0);
    header.scaleMenuChosen (0);
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), sizeOf (1.0, false));

    OnScreen shown (editor);
    // Fit to screen needs the window's screen, which is why the editor is shown first.
    header.scaleMenuChosen (HeaderBar::kFitToScreenItem);
    const auto area = editor.screenArea();
    // The same 40 and 120 px margins as when opening the drawer, this time without the drawer.
    const double fit = fitScale (area.getWidth() - 40, area.getHeight() - 120, false);
    EXPECT_EQ (editor.getWidth(), sizeOf (fit, false).getWidth());
    editor.tick();
    // The button shows the fitted scale rounded to a whole percent, so 0.8734 reads "87%".
    EXPECT_EQ (header.sizeButton.getButtonText(), juce::String (juce::roundToInt (fit * 100)) + "%");
}

TEST (EditorWindow, PresetMenuListsTheFactoryPresetsAndAppliesOneAsOneStep)
{
    KorvaneProcessor processor;
    KorvaneEditor editor (processor);
    auto& header = editor.getHeader();
    const auto& presets = orlo::factoryPresets();
    // The item and id checks below assume exactly 16 factory presets.
    ASSERT_EQ (presets.size(), 16u);

    // Builds the menu and returns its section headers, its selectable items with their ids, and
    // the ticked items. Each call rebuilds the menu, so it reflects the current state.
    const auto listing = [&header] {
        juce::StringArray sections, items, ticked;
        juce::Array<int> ids;
        const auto menu = header.presetMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                sections.add (item.text);
            else if (! item.isSeparator)
            {
                items.add (item.text);
                ids.add (item.itemID);
                if (item.isTicked)
                    ticked.add (item.text);
            }
        }
        return std::make_tuple (sections, items, ids, ticked);
    };

    auto [sections, items, ids, ticked] = listing();
    EXPECT_EQ (sections.joinIntoString ("|"), "Mix bus|Drums and parallel|Colour|Master and width|Voice and sources|User");
    // 16 presets, the empty User placeholder, the load entry and the folder entry.
    ASSERT_EQ (items.size(), 19);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (items[i], presets[static_cast<size_t> (i)].name);
        // Preset ids are the list index plus one; id 0 means no choice was made.
        EXPECT_EQ (ids[i], i + 1);
    }
    EXPECT_EQ (items[16], "No presets saved yet");
    EXPECT_EQ (items[17], "Load a preset file...");
    EXPECT_EQ (ids[17], 1000);
    EXPECT_EQ (items[18], "Show preset folder");
    EXPECT_TRUE (ticked.isEmpty());

    // The sixth preset is the one chosen with id 6.
    const auto& chosen = presets[5];
    header.presetMenuChosen (6);
    EXPECT_EQ (processor.currentValues(), chosen.values);
    EXPECT_EQ (processor.stateMeta().presetName, chosen.name);
    editor.tick();
    EXPECT_EQ (header.presetButton.getButtonText(), chosen.name);
    EXPECT_FALSE (header.presetButton.hasDot());

    // Edited since: still ticked, now with the dot.
    setStored (processor, P::knee, chosen.values[P::knee] > 0.5 ? 0.1 : 0.9);
    editor.tick();
    EXPECT_TRUE (header.presetButton.hasDot());
    EXPECT_EQ (std::get<3> (listing()).joinIntoString (","), chosen.name);

    // Two undos get back to the defaults: one for the knee edit and one for the whole preset.
    // After that nothing is left to undo.
    processor.undo();
    processor.undo();
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
    EXPECT_FALSE (processor.canUndo());

    // 0 is a dismissed menu, and 17 is past the last factory preset id, so neither changes any
    // values.
    header.presetMenuChosen (0);
    header.presetMenuChosen (17);
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
}

TEST (EditorWindow, MenuChoicesAfterTheEditorIsGoneDoNothing)
{
    KorvaneProcessor processor;
    auto editor = std::make_unique<KorvaneEditor> (processor);
    auto& header = editor->getHeader();
    // Both menus are shown asynchronously, and their results arrive only after the editor is
    // destroyed.
    header.showPresetMenu();
    header.showScaleMenu();
    editor.reset();
    // Dismissing the menus delivers their callbacks after the header is gone; the values must be
    // untouched.
    juce::PopupMenu::dismissAllActiveMenus();
    orlo::test::settle();
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
}

TEST (EditorWindow, HeaderButtonsActOnTheProcessorAndTheFrameShowsIt)
{
    KorvaneProcessor processor;
    setMeta (processor, 0.5, false);
    KorvaneEditor editor (processor);
    auto& h = editor.getHeader();

    EXPECT_TRUE (h.aButton.getToggleState());
    EXPECT_FALSE (h.bButton.getToggleState());
    EXPECT_EQ (h.copyButton.getButtonText(), "A to B");
    EXPECT_FALSE (h.undoButton.isEnabled());
    EXPECT_FALSE (h.redoButton.isEnabled());
    EXPECT_EQ (h.presetButton.getButtonText(), "Init");
    EXPECT_EQ (h.sizeButton.getButtonText(), "50%");

    setStored (processor, P::knee, 0.9);
    editor.tick();
    EXPECT_TRUE (h.undoButton.isEnabled());
    EXPECT_TRUE (h.presetButton.hasDot());

    click (h.bButton);
    editor.tick();
    EXPECT_EQ (processor.getAbCurrent(), orlo::AbSlot::B);
    EXPECT_TRUE (h.bButton.getToggleState());
    EXPECT_FALSE (h.aButton.getToggleState());
    EXPECT_EQ (h.copyButton.getButtonText(), "B to A");

    // A width change made in slot B is what is now heard. Copying B to A and then selecting A must
    // sound the same.
    setStored (processor, P::width, 0.2);
    const auto heard = processor.currentValues();
    click (h.copyButton);
    click (h.aButton);
    EXPECT_EQ (processor.currentValues(), heard);

    // Init resets every value and names the preset "Init"; one undo brings back the values heard
    // before it.
    click (h.initButton);
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
    EXPECT_EQ (processor.stateMeta().presetName, "Init");
    click (h.undoButton);
    EXPECT_EQ (processor.currentValues(), heard);
    editor.tick();
    EXPECT_TRUE (h.redoButton.isEnabled());
    click (h.redoButton);
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());

    // Undoes through the button until nothing is left, which leaves redo available.
    while (processor.canUndo())
        click (h.undoButton);
    editor.tick();
    EXPECT_FALSE (h.undoButton.isEnabled());
    EXPECT_TRUE (h.redoButton.isEnabled());

    // An empty preset name is still shown as "Init".
    setMeta (processor, 0.5, false, "");
    editor.tick();
    EXPECT_EQ (h.presetButton.getButtonText(), "Init");
}

TEST (EditorTick, PushesValuesDimmingAndMidSideTitles)
{
    KorvaneProcessor processor;
    KorvaneEditor editor (processor);

    auto set = ParameterSet::defaults();
    set[P::knee] = 0.77;
    set[P::msMode] = 1.0;
    set[P::compressorOn] = 0.0;
    set[P::saturatorOn] = 0.0;
    set[P::linkControls] = 1.0;
    processor.applyStoredSet (set, true);
    editor.tick();

    EXPECT_TRUE (editor.getBackdrop().midSide);
    // Each control is compared against editTarget and controlInactive computed from the same set.
    // Parameters without a control come back null and are skipped.
    for (int i = 0; i < orlo::kNumParams; ++i)
    {
        const auto p = static_cast<P> (i);
        auto* c = editor.control (p);
        if (c == nullptr)
            continue;
        SCOPED_TRACE (orlo::def (p).id);
        EXPECT_EQ (c->getEditTarget(), editTarget (p, set));
        EXPECT_EQ (c->getCurrentStored(), set[editTarget (p, set)]);
        EXPECT_EQ (c->isDimmed(), controlInactive (p, set));
    }
    // A second control shows headroom; it must carry the same stored value.
    ASSERT_NE (editor.headroomTwinControl(), nullptr);
    EXPECT_EQ (editor.headroomTwinControl()->getCurrentStored(), set[P::headroom]);

    set[P::msMode] = 0.0;
    processor.applyStoredSet (set, true);
    editor.tick();
    EXPECT_FALSE (editor.getBackdrop().midSide);
}

TEST (EditorTick, MetersAndLampsShowThePublishedValues)
{
    KorvaneProcessor processor;
    auto set = ParameterSet::defaults();
    set[P::compAmount_L] = 1.0;
    set[P::compAmount_R] = 1.0;
    set[P::saturatorOn] = 1.0;
    set[P::transformer] = 1.0;
    set[P::tubeStages] = 1.0;
    processor.applyStoredSet (set, true);
    orlo::test::playTone (processor, 0.9f, 100);

    const auto& engine = processor.getEngine();
    // Without real gain reduction, the meter checks below would prove nothing.
    ASSERT_GT (engine.meter (orlo::Meter::readout1), 0.5) << "no gain reduction to show";

    // The editor is built after playback, so the constructor must show the published values
    // without waiting for a tick.
    KorvaneEditor editor (processor);
    EXPECT_EQ (editor.meter (true).getNeedleDb(), engine.meter (orlo::Meter::needle1));
    EXPECT_EQ (editor.meter (false).getGainReductionDb(), engine.meter (orlo::Meter::readout2));
    // Published lamp values are clamped to 0–1 before they are shown.
    EXPECT_NEAR (editor.lamp (true).getLevel(), std::clamp (engine.meter (orlo::Meter::transformerLamp), 0.0, 1.0), 0.01);
    EXPECT_NEAR (editor.lamp (false).getLevel(), std::clamp (engine.meter (orlo::Meter::tubeLamp), 0.0, 1.0), 0.01);
}

TEST (EditorTick, LampsMoveOnlyByAVisibleStep)
{
    struct Case
    {
        double published, shown, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A published value moves the lamp only when it differs from the shown level by 0.01 or more:
    // 0.509 and 0.491 leave 0.5 alone, 0.51 and 0.49 move it. Out-of-range values are clamped
    // first, so −0.3 becomes 0, which is within 0.01 of 0.005 and is ignored. NaN and infinity
    // give 0.
    const Case cases[] = {
        { 0.509, 0.5, 0.5 },
        { 0.51, 0.5, 0.51 },
        { 0.491, 0.5, 0.5 },
        { 0.49, 0.5, 0.49 },
        { 1.7, 0.5, 1.0 },
        { -0.3, 0.5, 0.0 },
        { -0.3, 0.005, 0.005 },
        { nan, 0.8, 0.0 },
        { inf, 0.8, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.published) + " over " + juce::String (c.shown));
        EXPECT_DOUBLE_EQ (lampLevel (c.published, c.shown), c.expected);
    }
}

TEST (EditorWindow, TeardownWithTheDrawerOpenKeepsTheStateForTheNextEditor)
{
    KorvaneProcessor processor;
    setMeta (processor, 0.75, true, "Warm");
    {
        KorvaneEditor editor (processor);
        ASSERT_TRUE (editor.isDrawerOpen());
        editor.tick();
    }
    // Destroying the editor with the drawer open leaves the drawer state, scale and preset name in
    // the state, but it turns the scope tap off.
    const auto m = processor.stateMeta();
    EXPECT_TRUE (m.harmonicsOpen);
    EXPECT_EQ (m.uiScale, 0.75);
    EXPECT_EQ (m.presetName, "Warm");
    EXPECT_FALSE (processor.getScope().isEnabled());

    KorvaneEditor next (processor);
    EXPECT_TRUE (next.isDrawerOpen());
    EXPECT_EQ (next.getBounds(), sizeOf (0.75, true));
}

TEST (EditorRender, WholePanelAtHalfAndFullSize)
{
    // The output folder comes from a build definition and is created if it does not exist yet.
    const auto dir = juce::File (KORVANE_EDITOR_RENDERS_DIR);
    dir.createDirectory();
    struct Case
    {
        double scale;
        bool drawer;
        const char* file;
    };
    const Case cases[] = { { 0.5, false, "editor-50.png" }, { 1.0, false, "editor-100.png" }, { 0.5, true, "editor-50-drawer.png" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        KorvaneProcessor processor;
        setMeta (processor, c.scale, c.drawer);
        KorvaneEditor editor (processor);
        // A scale factor of 1.0 makes the image exactly the editor's size in pixels.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), editor.getWidth());
        ASSERT_EQ (image.getHeight(), editor.getHeight());

        // Something is drawn everywhere: the corners, the header and the centre differ
        // from one another rather than being one flat fill.
        const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 3);
        // A point near the top-left, inside the header.
        const auto header = image.getPixelAt (image.getWidth() / 20, image.getHeight() / 60);
        EXPECT_GT (centre.getAlpha(), 0);
        EXPECT_NE (centre, header);

        const auto file = dir.getChildFile (c.file);
        // FileOutputStream appends to an existing file, so the old picture is deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

} // namespace
