// Panel controls driven through a real window: synthesised mouse, wheel and key events,
// the typed-entry editor, and the accessibility handlers. Every edit must reach the
// processor as one host gesture and so as one undo step.

#include "PanelHarness.h"

#include "model/ValueCurves.h"
#include "model/ValueText.h"
#include "plugin/HostParameters.h"
#include "ui/ButtonControl.h"
#include "ui/KnobControl.h"
#include "ui/LeverControl.h"
#include "ui/ToggleControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using orlo::P;
using orlo::test::HostLog;
using orlo::test::PanelWindow;
using namespace orlo::ui;

// Looks up the panel layout entry for a parameter through orlo::toIndex, so each control under
// test is built from the same spec the panel registry holds.
const ControlSpec& specOf (P p)
{
    return controls()[static_cast<size_t> (orlo::toIndex (p))];
}

// Reads the processor's stored value and converts it with the output-gain curve; the expectations
// below put 0.5 stored at 0 dB and the ends at -20 and +20 dB.
double outDb (const KorvaneProcessor& processor, P p)
{
    return orlo::map::outputGainNormToDb (processor.currentValues()[p]);
}

// Undoes until the history is empty and returns how many steps that took; it leaves the processor
// at its oldest recorded state, so it comes last or just before checks on the restored value.
int undoSteps (KorvaneProcessor& processor)
{
    int steps = 0;
    while (processor.canUndo())
    {
        processor.undo();
        ++steps;
    }
    return steps;
}

// Writes a value the way a host would: stored units are converted to the host's 0..1 range and
// narrowed to float, so the value read back can differ in its last bits from stored. The undo
// counts below show such a write adds no undo step of its own.
void setStored (KorvaneProcessor& processor, P p, double stored)
{
    processor.parameter (p).setValueNotifyingHost (static_cast<float> (orlo::host::storedToNormalised (orlo::def (p), stored)));
}

// Shared Shift modifier set for the synthesised key and drag events.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

// Loads UiAssets once for the whole suite; every PanelWindow and UiContext below borrows it by
// reference, and it is reset only after all the tests have run.
class ControlInput : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { assets = std::make_unique<UiAssets>(); }
    static void TearDownTestSuite() { assets.reset(); }

    // Null outside the suite's lifetime.
    static inline std::unique_ptr<UiAssets> assets;
};

TEST_F (ControlInput, OutputGainDragIsOneGestureAndOneUndoStep)
{
    struct Case
    {
        const char* name;
        double scale;
        juce::ModifierKeys keys;
        double pixels;
        double expectedDb;
    };
    // Each case drags up from the knob centre at 0 dB. The expectations imply 220 screen pixels
    // span the whole travel, so 55 pixels is a quarter: 0.5 + 0.25 = 0.75 stored, +10 dB. With
    // Shift it is a tenth, 0.025, or +1 dB. At scale 0.5 the same 55 screen pixels still give +10
    // dB. 400 pixels, about 1.8 travels, clamps at +20 dB.
    const Case cases[] = {
        { "55 pixels up", 1.0, {}, 55.0, 10.0 },
        { "with Shift ten times finer", 1.0, shift, 55.0, 1.0 },
        { "in a half-size window the same screen distance", 0.5, {}, 55.0, 10.0 },
        { "past the top end", 1.0, {}, 400.0, 20.0 },
        { "past the bottom end", 1.0, {}, -400.0, -20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor and window per case, so the log and the undo history hold only this
        // drag.
        KorvaneProcessor processor;
        PanelWindow window (processor, *assets, c.scale);
        auto& knob = window.add<KnobControl> (specOf (P::outGain_L));
        // Created after the window, so it counts only the drag's begin, end and write
        // notifications on the left output gain.
        HostLog log (processor.parameter (P::outGain_L));

        window.dragUp (knob, knob.centre(), c.pixels, c.keys);

        EXPECT_NEAR (outDb (processor, P::outGain_L), c.expectedDb, 1e-4);
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
        EXPECT_GE (log.writes, 1);
        // The knob must have closed its own gesture on release.
        EXPECT_FALSE (knob.isGestureOpen());
        // However many writes the drag made, they form one undo step, and undoing it returns the
        // value to 0.5.
        EXPECT_EQ (undoSteps (processor), 1);
        EXPECT_EQ (processor.currentValues()[P::outGain_L], 0.5);
    }
}

TEST_F (ControlInput, WheelMovesAKnobOnlyOnceItHasFocus)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& knob = window.add<KnobControl> (specOf (P::outGain_L));
    HostLog log (processor.parameter (P::outGain_L));
    // Without keyboard focus the wheel must not touch the parameter.
    ASSERT_FALSE (knob.hasKeyboardFocus (true));

    window.wheel (knob, knob.centre(), 0.5f);
    EXPECT_EQ (processor.currentValues()[P::outGain_L], 0.5);
    EXPECT_EQ (log.begins, 0);
    EXPECT_EQ (window.panel.wheelEvents, 1) << "the panel (and so the host) gets the scroll";

    // The click gives focus but moves nothing.
    window.click (knob, knob.centre());
    ASSERT_TRUE (knob.hasKeyboardFocus (false));
    EXPECT_FALSE (processor.canUndo()) << "a click that moves nothing records nothing";

    window.wheel (knob, knob.centre(), 0.5f);
    // One wheel notch of 0.5 is one normal step: +0.5 dB from 0 dB.
    EXPECT_NEAR (outDb (processor, P::outGain_L), 0.5, 1e-4);
    // Refreshes the knob's view of the stored value, so the next two notches step from +0.5 to 0
    // and then to -0.5 dB.
    knob.updateFrom (processor.currentValues());
    window.wheel (knob, knob.centre(), -0.5f);
    window.wheel (knob, knob.centre(), -0.5f);
    EXPECT_NEAR (outDb (processor, P::outGain_L), -0.5, 1e-4);
    // The panel still has only the scroll from before focus; the focused knob took all three later
    // ones.
    EXPECT_EQ (window.panel.wheelEvents, 1);
    // Each wheel event is its own gesture and so its own undo step.
    EXPECT_EQ (undoSteps (processor), 3);
}

TEST_F (ControlInput, LeverKeys)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    // One window and processor serve every case; each case resets the start value and makes a new
    // HostLog, so the counts cover only the key under test.
    auto& lever = window.add<LeverControl> (specOf (P::timeConst_L));
    lever.grabKeyboardFocus();
    ASSERT_TRUE (lever.hasKeyboardFocus (false));

    struct Case
    {
        const char* name;
        juce::KeyPress key;
        double start;
        double expected;
        bool handled;
        int gestures;
    };
    // start and expected are stored positions 0..5, while the digits name printed positions 1..6,
    // so '4' gives 3 and '6' gives 5. gestures is the expected number of begins, ends and writes.
    // It is 0 when the key is refused or the move changes nothing, except Home, which sends its
    // edit even at 0. Delete restores the default position, 1.
    const Case cases[] = {
        { "4 selects position 4", juce::KeyPress ('4', {}, '4'), 1, 3, true, 1 },
        { "6 with Shift held", juce::KeyPress ('6', shift, '6'), 0, 5, true, 1 },
        { "7 is not a position", juce::KeyPress ('7', {}, '7'), 1, 1, false, 0 },
        { "Home at position 1 still sends its edit", juce::KeyPress (juce::KeyPress::homeKey), 0, 0, true, 1 },
        { "End", juce::KeyPress (juce::KeyPress::endKey), 2, 5, true, 1 },
        { "Up at the end of the travel sends nothing", juce::KeyPress (juce::KeyPress::upKey), 5, 5, true, 0 },
        { "Left", juce::KeyPress (juce::KeyPress::leftKey), 3, 2, true, 1 },
        { "Shift+Up is left to the host", juce::KeyPress (juce::KeyPress::upKey, shift, 0), 1, 1, false, 0 },
        { "Page Down with any modifier", juce::KeyPress (juce::KeyPress::pageDownKey, shift, 0), 3, 2, true, 1 },
        { "Delete restores the default", juce::KeyPress (juce::KeyPress::deleteKey), 4, 1, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Done before this case's HostLog exists, so the setup write is not counted.
        setStored (processor, P::timeConst_L, c.start);
        // The lever steps from the value it last saw, so it must see the reset value before the
        // key.
        lever.updateFrom (processor.currentValues());
        HostLog log (processor.parameter (P::timeConst_L));

        // window.key reports whether the focused control handled the key.
        EXPECT_EQ (window.key (c.key), c.handled);
        EXPECT_EQ (processor.currentValues()[P::timeConst_L], c.expected);
        EXPECT_EQ (log.begins, c.gestures);
        EXPECT_EQ (log.ends, c.gestures);
        EXPECT_EQ (log.writes, c.gestures);
    }
}

TEST_F (ControlInput, LeverFollowsAClickAndDragAsOneGesture)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& lever = window.add<LeverControl> (specOf (P::timeConst_L));
    HostLog log (processor.parameter (P::timeConst_L));
    const auto m = lever.centre();
    // A point 40 pixels from the lever's centre at deg degrees clockwise from straight up; y uses
    // -cos because screen y grows downward.
    const auto towards = [m] (double deg)
    { return m + juce::Point<float> (static_cast<float> (40 * std::sin (juce::degreesToRadians (deg))),
                                     static_cast<float> (-40 * std::cos (juce::degreesToRadians (deg)))); };

    // The press alone moves the lever to the nearest position; -60 degrees is position 0.
    window.press (lever, towards (-60));
    EXPECT_EQ (processor.currentValues()[P::timeConst_L], 0.0);
    // 12 degrees is position 3, and 58 is nearest 60, position 5; every write here stays inside
    // the gesture the press opened.
    window.dragTo (lever, towards (12));
    window.dragTo (lever, towards (58));
    window.release (lever, towards (58));

    EXPECT_EQ (processor.currentValues()[P::timeConst_L], 5.0);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (undoSteps (processor), 1);
}

TEST_F (ControlInput, TypedEntry)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& knob = window.add<KnobControl> (specOf (P::outGain_L));
    auto& other = window.add<KnobControl> (specOf (P::compAmount_L));
    // The knob needs focus for Return to reach it.
    knob.grabKeyboardFocus();

    // Return opens the entry with the value selected, so typing replaces it.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_NE (knob.getTextEditor(), nullptr);
    EXPECT_TRUE (knob.getTextEditor()->hasKeyboardFocus (false));
    // The editor opens on the shown text of the 0 dB value.
    EXPECT_EQ (knob.getTextEditor()->getText(), "0.0 dB");
    window.type ("+3");
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    // Return commits and closes the editor.
    EXPECT_EQ (knob.getTextEditor(), nullptr);
    EXPECT_NEAR (outDb (processor, P::outGain_L), 3.0, 1e-4);
    EXPECT_TRUE (knob.hasKeyboardFocus (false)) << "focus returns to the knob";
    // Refreshes the knob so the next entry opens on the committed value.
    knob.updateFrom (processor.currentValues());
    // Kept to show that the later unreadable, escaped and abandoned entries leave exactly this
    // value.
    const double afterPlus3 = processor.currentValues()[P::outGain_L];

    // A click on the readout opens it too; unreadable text changes nothing.
    window.click (knob, knob.readoutRect().getCentre());
    ASSERT_NE (knob.getTextEditor(), nullptr);
    window.type ("abc");
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (knob.getTextEditor(), nullptr);
    EXPECT_EQ (processor.currentValues()[P::outGain_L], afterPlus3);

    // Escape abandons.
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    window.type ("-7");
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (knob.getTextEditor(), nullptr);
    EXPECT_EQ (processor.currentValues()[P::outGain_L], afterPlus3);

    // Clicking another control abandons it, and focus stays where the user clicked.
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    window.type ("+5");
    // The click on the other knob abandons the pending "+5" and moves focus there.
    window.click (other, other.centre());
    EXPECT_EQ (knob.getTextEditor(), nullptr);
    EXPECT_EQ (processor.currentValues()[P::outGain_L], afterPlus3);
    EXPECT_TRUE (other.hasKeyboardFocus (false));

    // Only the "+3" commit is an edit.
    EXPECT_EQ (undoSteps (processor), 1);
}

// The host stores a float, so a value set through it differs in its last bits from what
// the same text parses to; typing that text again must not count as an edit.
TEST_F (ControlInput, TypingTheValueAlreadyShownRecordsNothing)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& knob = window.add<KnobControl> (specOf (P::outGain_L));
    // The value "+8.1" parses to, before any float narrowing.
    double parsed = 0.0;
    ASSERT_TRUE (orlo::parseValue (orlo::def (P::outGain_L), "+8.1", parsed));
    // Goes through the host path, so it comes back narrowed; the ASSERT_NE below checks that the
    // two really differ, since otherwise the loop would show nothing.
    setStored (processor, P::outGain_L, parsed);
    const double stored = processor.currentValues()[P::outGain_L];
    ASSERT_NE (stored, parsed);
    // Marks the current state as saved, so isModified starts false and setup leaves no undo
    // history.
    processor.markSaved (processor.stateMeta(), processor.currentValues());
    ASSERT_FALSE (processor.canUndo());
    ASSERT_FALSE (processor.isModified());
    knob.updateFrom (processor.currentValues());
    knob.grabKeyboardFocus();

    HostLog log (processor.parameter (P::outGain_L));
    // Five spellings, among them a comma decimal and "+8.08", must each leave the stored value
    // untouched, with no host traffic, no undo step and no modified flag.
    for (const char* typed : { "+8.1", "8.1 dB", "+8,1", "8.10", "+8.08" })
    {
        SCOPED_TRACE (typed);
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_NE (knob.getTextEditor(), nullptr);
        // Each time it opens, the editor shows the stored value as "+8.1 dB".
        EXPECT_EQ (knob.getTextEditor()->getText(), "+8.1 dB");
        window.type (typed);
        window.key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (processor.currentValues()[P::outGain_L], stored);
        EXPECT_FALSE (processor.canUndo());
        EXPECT_FALSE (processor.isModified());
        EXPECT_EQ (log.writes + log.begins + log.ends, 0);
    }

    // Another value is an edit as always.
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    window.type ("+8.2");
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    // 8.2 is a different value, so it is written and forms one undo step.
    EXPECT_NEAR (outDb (processor, P::outGain_L), 8.2, 1e-4);
    EXPECT_TRUE (processor.isModified());
    EXPECT_EQ (undoSteps (processor), 1);
}

TEST_F (ControlInput, LinkedRightKnobWritesTheLeftParameterForTheWholeDrag)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& right = window.add<KnobControl> (specOf (P::outGain_R));
    right.updateFrom (processor.currentValues());
    // Link Controls must start on, stored at 0.5 or more, so a touch on the right knob edits the
    // left parameter.
    ASSERT_GE (processor.currentValues()[P::linkControls], 0.5);
    // A log per side shows which parameter the drag wrote.
    HostLog leftLog (processor.parameter (P::outGain_L));
    HostLog rightLog (processor.parameter (P::outGain_R));

    const auto m = right.centre();
    window.press (right, m);
    // 25 pixels up, the first part of a drag that totals 55 pixels and so +10 dB.
    window.dragTo (right, m.translated (0.0f, -25.0f));
    // Link Controls switched off mid-drag: the touch keeps the parameter it started on.
    setStored (processor, P::linkControls, 0.0);
    // The knob sees link switched off while its gesture is still open.
    right.updateFrom (processor.currentValues());
    window.dragTo (right, m.translated (0.0f, -55.0f));
    window.release (right, m.translated (0.0f, -55.0f));

    // Both parts of the drag went to the left gain; the right one keeps 0.5 and got no begin or
    // write.
    EXPECT_NEAR (outDb (processor, P::outGain_L), 10.0, 1e-4);
    EXPECT_EQ (processor.currentValues()[P::outGain_R], 0.5);
    EXPECT_EQ (leftLog.begins, 1);
    EXPECT_EQ (leftLog.ends, 1);
    EXPECT_EQ (rightLog.begins + rightLog.writes, 0);

    // Once the touch is over, the unlinked knob shows and edits its own parameter.
    right.updateFrom (processor.currentValues());
    EXPECT_EQ (right.getEditTarget(), P::outGain_R);
    EXPECT_EQ (right.getCurrentStored(), 0.5);
}

TEST_F (ControlInput, DoubleClickOnTheBodyRestoresTheDefaultInOneStep)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& knob = window.add<KnobControl> (specOf (P::outGain_L));
    // Starts off the default so the reset is visible; 0.75 is +10 dB.
    setStored (processor, P::outGain_L, 0.75);
    knob.updateFrom (processor.currentValues());

    window.press (knob, knob.centre());
    window.release (knob, knob.centre());
    // pressAgain delivers the second press of a double click.
    window.pressAgain (knob, knob.centre());
    window.release (knob, knob.centre());

    // The double click restores the default 0.5, and the undo count shows the first click recorded
    // nothing.
    EXPECT_EQ (processor.currentValues()[P::outGain_L], 0.5);
    EXPECT_EQ (undoSteps (processor), 1);
    // Undoing the one step brings back 0.75.
    EXPECT_EQ (processor.currentValues()[P::outGain_L], 0.75);
}

TEST_F (ControlInput, ButtonAndSwitchClicks)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& link = window.add<ButtonControl> (specOf (P::linkControls));
    auto& mode = window.add<ToggleControl> (specOf (P::compMode));
    const auto stored = [&processor] (P p) { return processor.currentValues()[p]; };
    const auto lm = link.centre();
    const auto mm = mode.centre();

    // Link Controls starts on, so the first click turns it off.
    window.click (link, lm);
    EXPECT_EQ (stored (P::linkControls), 0.0);
    // The caption, 40 pixels below the centre, belongs to the button.
    window.click (link, lm.translated (0.0f, 26.0f + 14.0f)); // on the caption
    EXPECT_EQ (stored (P::linkControls), 1.0);
    // Pressing shows the pressed state; letting go 300 pixels away cancels the click, so the value
    // stays 1.
    window.press (link, lm);
    EXPECT_TRUE (link.isPressed());
    window.release (link, lm.translated (300.0f, 0.0f)); // let go elsewhere
    EXPECT_FALSE (link.isPressed());
    EXPECT_EQ (stored (P::linkControls), 1.0);

    // Clicking the handle flips compMode from 0 to 1.
    window.click (mode, mm); // the handle flips it
    EXPECT_EQ (stored (P::compMode), 1.0);
    // A click on a label sets that side instead of toggling, so repeating it leaves 0 and records
    // nothing.
    window.click (mode, mm.translated (-100.0f, 0.0f)); // the word "CLASSIC"
    EXPECT_EQ (stored (P::compMode), 0.0);
    window.click (mode, mm.translated (-100.0f, 0.0f));
    EXPECT_EQ (stored (P::compMode), 0.0);
    window.press (mode, mm);
    // A release 20 pixels from the press no longer counts as a click.
    window.release (mode, mm.translated (0.0f, 20.0f)); // wandered too far for a click
    EXPECT_EQ (stored (P::compMode), 0.0);

    // Four changes: link off and on again, and compMode to 1 and back to 0.
    EXPECT_EQ (undoSteps (processor), 4);
}

TEST_F (ControlInput, SwitchAndButtonKeys)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& mode = window.add<ToggleControl> (specOf (P::compMode));
    auto& sat = window.add<ButtonControl> (specOf (P::saturatorOn));
    const auto stored = [&processor] (P p) { return processor.currentValues()[p]; };

    mode.grabKeyboardFocus();
    // Space toggles the focused switch.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (stored (P::compMode), 1.0);
    // Down moves the switch back to 0.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (stored (P::compMode), 0.0);
    // Shift+Space is refused, but End is still handled with Shift held and sets the top value, 1.
    EXPECT_FALSE (window.key (juce::KeyPress (juce::KeyPress::spaceKey, shift, 0)));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::endKey, shift, 0)));
    EXPECT_EQ (stored (P::compMode), 1.0);

    sat.grabKeyboardFocus();
    // Return toggles the button on, Home sets its lowest value, and unrelated letters are refused.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (stored (P::saturatorOn), 1.0);
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (stored (P::saturatorOn), 0.0);
    EXPECT_FALSE (window.key (juce::KeyPress ('x', {}, 'x')));
}

TEST_F (ControlInput, KnobKeys)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& knob = window.add<KnobControl> (specOf (P::outGain_L));
    knob.grabKeyboardFocus();

    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool handled;
        double expectedDb;
    };
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);
    // From 0 dB, arrows step 0.5 dB, Shift or Alt 0.1 dB, and Page keys 3 dB. End and Home jump to
    // +20 and -20 dB. With Command held, or for a letter, the key is refused and 0 dB stays.
    const Case cases[] = {
        { "Up: a normal step", juce::KeyPress (juce::KeyPress::upKey), true, 0.5 },
        { "Shift+Right: a fine step", juce::KeyPress (juce::KeyPress::rightKey, shift, 0), true, 0.1 },
        { "Alt+Down: a fine step", juce::KeyPress (juce::KeyPress::downKey, alt, 0), true, -0.1 },
        { "Command+Up is left to the host", juce::KeyPress (juce::KeyPress::upKey, command, 0), false, 0.0 },
        { "Page Up: a coarse step", juce::KeyPress (juce::KeyPress::pageUpKey), true, 3.0 },
        { "End", juce::KeyPress (juce::KeyPress::endKey), true, 20.0 },
        { "Home", juce::KeyPress (juce::KeyPress::homeKey), true, -20.0 },
        { "a letter is left to the host", juce::KeyPress ('q', {}, 'q'), false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case restarts at 0 dB and refreshes the knob, so the step is taken from there.
        setStored (processor, P::outGain_L, 0.5);
        knob.updateFrom (processor.currentValues());
        EXPECT_EQ (window.key (c.key), c.handled);
        EXPECT_NEAR (outDb (processor, P::outGain_L), c.expectedDb, 1e-4);
    }

    // Starts above the default so Backspace has something to restore.
    setStored (processor, P::outGain_L, 0.9);
    knob.updateFrom (processor.currentValues());
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (processor.currentValues()[P::outGain_L], 0.5);
}

TEST_F (ControlInput, ClosingTheEditorMidDragClosesTheHostGesture)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    // Owned here rather than by the window, so it can be destroyed while the drag is open.
    auto knob = std::make_unique<KnobControl> (window.context, specOf (P::outGain_L));
    window.panel.addAndMakeVisible (*knob);
    HostLog log (processor.parameter (P::outGain_L));

    window.press (*knob, knob->centre());
    window.dragTo (*knob, knob->centre().translated (0.0f, -55.0f));
    ASSERT_TRUE (knob->isGestureOpen());
    // Destroying the knob mid-gesture must end the host gesture; the release then goes to the
    // panel because the knob is gone.
    knob.reset();
    window.release (window.panel, { 10.0f, 10.0f });

    // One begin and one end, and the drag's writes form one undo step.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (undoSteps (processor), 1);
}

// Touch targets never shrink below a fingertip on screen, and clicks beside the
// artwork fall through to the panel.
TEST_F (ControlInput, HitTargets)
{
    KorvaneProcessor processor;
    // A context without a window; its scale is changed per case, and the hit results show the
    // controls read it when hit-testing.
    UiContext context { processor, *assets, 1.0 };
    KnobControl knob (context, specOf (P::outGain_L));
    LeverControl lever (context, specOf (P::timeConst_L));
    ButtonControl link (context, specOf (P::linkControls));
    ButtonControl engage (context, specOf (P::compressorOn));
    ToggleControl mode (context, specOf (P::compMode));

    struct Case
    {
        const char* name;
        juce::Component& control;
        double scale;
        juce::Point<float> offset; // from the control's centre
        bool hit;
    };
    // Offsets are from each control's centre. At scale 1 the knob edge is 55 pixels out and 62
    // misses, but at scale 0.1 the same 62 pixels hits, because the target keeps a minimum
    // on-screen size. The other cases put captions and labels inside the target and the space
    // around them outside.
    const Case cases[] = {
        { "knob body edge", knob, 1.0, { 55.0f, 0.0f }, true },
        { "beside the knob", knob, 1.0, { 62.0f, 0.0f }, false },
        { "beside the knob in a tiny window", knob, 0.1, { 62.0f, 0.0f }, true },
        { "knob readout", knob, 1.0, { 0.0f, 68.0f }, true },
        { "below the lever's pivot line", lever, 1.0, { 0.0f, 40.0f }, false },
        { "lever tip", lever, 1.0, { 0.0f, -80.0f }, true },
        { "button caption", link, 1.0, { 0.0f, 45.0f }, true },
        { "beside the button caption", link, 1.0, { 75.0f, 45.0f }, false },
        { "Compressor Engage caption to the right", engage, 1.0, { 100.0f, 0.0f }, true },
        { "the word MODERN", mode, 1.0, { 100.0f, 0.0f }, true },
        { "above the switch", mode, 1.0, { 0.0f, -55.0f }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        context.scale = c.scale;
        // centre() belongs to ControlBase, so the Component reference is cast back to it.
        const auto at = dynamic_cast<ControlBase&> (c.control).centre() + c.offset;
        // hitTest takes integer coordinates, so the point is rounded.
        EXPECT_EQ (c.control.hitTest (juce::roundToInt (at.x), juce::roundToInt (at.y)), c.hit);
    }
}

TEST_F (ControlInput, AccessibilityHandlersEditThroughGestures)
{
    KorvaneProcessor processor;
    PanelWindow window (processor, *assets, 1.0);
    auto& knob = window.add<KnobControl> (specOf (P::outGain_L));
    auto& lever = window.add<LeverControl> (specOf (P::timeConst_L));
    auto& button = window.add<ButtonControl> (specOf (P::spatializerOn));
    const auto stored = [&processor] (P p) { return processor.currentValues()[p]; };

    auto* knobHandler = knob.getAccessibilityHandler();
    ASSERT_NE (knobHandler, nullptr);
    // The knob is exposed as a slider titled with its parameter's name.
    EXPECT_EQ (knobHandler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (knobHandler->getTitle(), "Output Gain (Left/Mid)");
    auto* value = knobHandler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    // Values go in as stored units: setValue(0.75) stores 0.75.
    EXPECT_EQ (value->getRange().getInterval(), 0.01);
    EXPECT_EQ (value->getCurrentValueAsString(), "0.0 dB");
    {
        HostLog log (processor.parameter (P::outGain_L));
        // A value set through the interface opens and closes one host gesture.
        value->setValue (0.75);
        EXPECT_EQ (stored (P::outGain_L), 0.75);
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
    }
    // NaN leaves the value unchanged, and 7.0 is clamped to the top, 1.0.
    value->setValue (std::nan (""));
    EXPECT_EQ (stored (P::outGain_L), 0.75);
    value->setValue (7.0);
    EXPECT_EQ (stored (P::outGain_L), 1.0);
    // "+3" sets +3 dB, and unreadable text changes nothing.
    value->setValueAsString ("+3");
    EXPECT_NEAR (outDb (processor, P::outGain_L), 3.0, 1e-4);
    value->setValueAsString ("abc");
    EXPECT_NEAR (outDb (processor, P::outGain_L), 3.0, 1e-4);

    // The lever's range is its positions 0..5 in steps of 1; 2.6 rounds to 3, and out-of-range
    // values clamp to the ends.
    auto* leverValue = lever.getAccessibilityHandler()->getValueInterface();
    EXPECT_EQ (leverValue->getRange().getMinimumValue(), 0.0);
    EXPECT_EQ (leverValue->getRange().getMaximumValue(), 5.0);
    EXPECT_EQ (leverValue->getRange().getInterval(), 1.0);
    leverValue->setValue (2.6);
    EXPECT_EQ (stored (P::timeConst_L), 3.0);
    leverValue->setValue (40.0);
    EXPECT_EQ (stored (P::timeConst_L), 5.0);
    leverValue->setValue (-2.0);
    EXPECT_EQ (stored (P::timeConst_L), 0.0);

    // The button is a checkable toggle: the press action turns it on, and setValue(0.3) turns it
    // off.
    auto* switchHandler = button.getAccessibilityHandler();
    EXPECT_EQ (switchHandler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_TRUE (switchHandler->getCurrentState().isCheckable());
    EXPECT_FALSE (switchHandler->getCurrentState().isChecked());
    EXPECT_TRUE (switchHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (stored (P::spatializerOn), 1.0);
    EXPECT_TRUE (switchHandler->getCurrentState().isChecked());
    switchHandler->getValueInterface()->setValue (0.3);
    EXPECT_EQ (stored (P::spatializerOn), 0.0);

    // Eight edits: three on the knob (0.75, 1.0, +3 dB), three on the lever (3, 5, 0) and two on
    // the button; the NaN and "abc" attempts record nothing.
    EXPECT_EQ (undoSteps (processor), 8);
}

} // namespace
