/*
 * Drives the plugin processor through each path by which parameter values change: knob gestures,
 * whole-set applies, A/B slots, metadata and host save/restore blocks. After each change it checks
 * the values, the undo/redo history and the modified flag. The ApplyPaths fixture supplies a
 * gesture helper and an undo counter. HostState adds block save/restore and a generator of sets
 * that differ in every parameter. A listener records what the host is told during an A/B switch.
 */
#include "plugin/PluginProcessor.h"

#include "model/StateDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
using orlo::AbSlot;
using orlo::P;
using orlo::ParameterSet;

class ApplyPaths : public ::testing::Test
{
protected:
    // One knob drag as the panel makes it: a gesture around a few host values.
    void drag (P p, float to)
    {
        // The halfway value gives each drag two host updates inside one gesture, so the tests show
        // that a gesture records one step, not one per update.
        auto& param = processor.parameter (p);
        param.beginChangeGesture();
        param.setValueNotifyingHost ((param.getValue() + to) * 0.5f);
        param.setValueNotifyingHost (to);
        param.endChangeGesture();
    }

    // Reads the processor's stored doubles rather than the host parameter's float, which is why
    // expectations cast their float targets to double.
    double value (P p) const { return processor.currentValues()[p]; }

    int undoDepth()
    {
        // Undoes until nothing is left. This moves the processor to the oldest reachable state and
        // puts every step on the redo side, so it changes the state it counts.
        int depth = 0;
        while (processor.canUndo())
        {
            processor.undo();
            ++depth;
        }
        return depth;
    }

    KorvaneProcessor processor;
};

TEST_F (ApplyPaths, InitFromAnEditedStateIsOneUndoableStep)
{
    drag (P::knee, 0.9f);
    drag (P::tone, 0.1f);
    drag (P::compMode, 1.0f);
    const auto edited = processor.currentValues();

    // Applying the defaults under a name replaces all three edits as one undo step, sets the
    // preset name and makes the defaults the unmodified reference. Undo brings back all three
    // edits at once, together with the modified flag.
    processor.applyUserSet (ParameterSet::defaults(), "Init");
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
    EXPECT_EQ (processor.stateMeta().presetName, "Init");
    EXPECT_FALSE (processor.isModified());

    processor.undo();
    EXPECT_EQ (processor.currentValues(), edited);
    EXPECT_TRUE (processor.isModified());
}

TEST_F (ApplyPaths, InitAtTheDefaultsAddsNoStepAndKeepsRedo)
{
    drag (P::knee, 0.9f);
    processor.undo();
    ASSERT_TRUE (processor.canRedo());

    processor.applyUserSet (ParameterSet::defaults(), "Init");
    EXPECT_TRUE (processor.canRedo());
    EXPECT_FALSE (processor.canUndo());
    EXPECT_EQ (processor.stateMeta().presetName, "Init");
}

TEST_F (ApplyPaths, HistoryKeepsTheLast256Drags)
{
    // Drag i sets knee to 0.25 for even i and 0.75 for odd i. Only drags 44 to 299 (0-based) stay
    // in history, so undoing them all leaves the value of drag 43, which is odd.
    for (int i = 0; i < 300; ++i)
        drag (P::knee, (i % 2 == 0) ? 0.25f : 0.75f);
    EXPECT_EQ (undoDepth(), 256);
    // The 44 oldest drags are gone: undoing everything left lands after drag 44.
    EXPECT_EQ (value (P::knee), static_cast<double> (0.75f));
}

TEST_F (ApplyPaths, ANewDragClearsRedoUnlessItEndsWhereItStarted)
{
    drag (P::knee, 0.9f);
    processor.undo();
    ASSERT_TRUE (processor.canRedo());

    // A gesture whose final value equals its starting value counts as no edit, even though the
    // host saw two updates. It neither adds a step nor clears redo.
    auto& tone = processor.parameter (P::tone);
    tone.beginChangeGesture();
    tone.setValueNotifyingHost (0.8f);
    tone.setValueNotifyingHost (0.5f); // back where it started
    tone.endChangeGesture();
    EXPECT_TRUE (processor.canRedo());

    drag (P::tone, 0.2f);
    EXPECT_FALSE (processor.canRedo());
}

TEST_F (ApplyPaths, UndoRestoresOnlyWhatTheStepTouched)
{
    // After the redo, the new tone drag replaces the redo entry. Undoing that drag must restore
    // tone's default of 0.5 and leave knee at the redone 0.9, which shows that a step restores
    // only the parameters it changed.
    drag (P::knee, 0.9f);
    drag (P::tone, 0.2f);
    processor.undo(); // tone
    processor.undo(); // knee
    processor.redo(); // knee again
    drag (P::tone, 0.3f);
    processor.undo(); // tone back to its default
    EXPECT_EQ (value (P::knee), static_cast<double> (0.9f));
    EXPECT_EQ (value (P::tone), 0.5);
}

// The first visit to B starts from what A was playing, so that switch changes no value. From then
// on, each slot keeps its own values across switches.
TEST_F (ApplyPaths, AbFirstVisitIsSilentThenEachSlotKeepsItsValues)
{
    drag (P::knee, 0.9f);
    const auto onA = processor.currentValues();

    processor.abSwitch (AbSlot::B);
    EXPECT_EQ (processor.getAbCurrent(), AbSlot::B);
    EXPECT_EQ (processor.currentValues(), onA);

    drag (P::knee, 0.1f);
    const auto onB = processor.currentValues();
    processor.abSwitch (AbSlot::A);
    EXPECT_EQ (processor.currentValues(), onA);
    processor.abSwitch (AbSlot::B);
    EXPECT_EQ (processor.currentValues(), onB);

    // Switching is not an edit: only the two drags can be undone.
    EXPECT_EQ (undoDepth(), 2);
}

// What a host sees of the processor: gestures and values as they are announced.
struct HostView : juce::AudioProcessorListener
{
    // Counts value announcements and records, in order, the parameter indices of gesture begins
    // and ends.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++values; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.push_back (index); }

    std::vector<int> begun, ended;
    int values = 0;
};

TEST_F (ApplyPaths, AbSwitchShowsTheHostOneGesturePerChangedParameter)
{
    // B is filled with the defaults through applyStoredSet, which records no step, so switching
    // back to A differs only in knee and tone. The host must see one begin, one value and one end
    // for each of those two, in the order knee then tone, and nothing for the unchanged
    // parameters.
    drag (P::knee, 0.9f);
    drag (P::tone, 0.1f);
    processor.abSwitch (AbSlot::B);
    processor.applyStoredSet (ParameterSet::defaults(), true);

    HostView host;
    processor.addListener (&host);
    processor.abSwitch (AbSlot::A); // B holds the defaults, A the two drags
    processor.removeListener (&host);

    const std::vector<int> changed { orlo::toIndex (P::knee), orlo::toIndex (P::tone) };
    EXPECT_EQ (host.begun, changed);
    EXPECT_EQ (host.ended, changed);
    EXPECT_EQ (host.values, 2);
    EXPECT_EQ (undoDepth(), 2); // still only the two drags
}

TEST_F (ApplyPaths, AbCopyFillsBothSlotsWithWhatIsPlaying)
{
    // abCopy writes the current values into both slots, so after a later drag on A, B still holds
    // the copied knee of 0.9.
    drag (P::knee, 0.9f);
    const auto copied = processor.currentValues();
    processor.abCopy();
    drag (P::knee, 0.2f);
    processor.abSwitch (AbSlot::B);
    EXPECT_EQ (processor.currentValues(), copied);
}

TEST_F (ApplyPaths, AnnouncedSetsKeepExactDoublesAndRecordNothing)
{
    auto set = ParameterSet::defaults();
    set[P::knee] = 0.123456789012345;
    set[P::timeConst_L] = 3.0;
    set[P::msMode] = 1.0;
    processor.applyStoredSet (set, true);
    EXPECT_EQ (processor.currentValues(), set);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_FLOAT_EQ (processor.parameter (P::timeConst_L).getValue(), 0.6f);
}

TEST_F (ApplyPaths, MetaIsSanitised)
{
    orlo::StateMeta m;
    m.uiScale = 5.0;
    m.presetName = std::string (126, 'a') + "\xC3\xA9\xC3\xA9"; // 130 bytes, cut inside the second é
    processor.setStateMeta (m);
    EXPECT_EQ (processor.stateMeta().uiScale, 3.0);
    EXPECT_EQ (processor.stateMeta().presetName, std::string (126, 'a') + "\xC3\xA9");
}

TEST_F (ApplyPaths, MarkSavedMakesTheGivenValuesTheReference)
{
    drag (P::knee, 0.9f);
    EXPECT_TRUE (processor.isModified());
    orlo::StateMeta m;
    m.presetName = "Mine";
    processor.markSaved (m, processor.currentValues());
    EXPECT_FALSE (processor.isModified());
    EXPECT_EQ (processor.stateMeta().presetName, "Mine");
}

//==============================================================================
class HostState : public ApplyPaths
{
protected:
    // Wraps getStateInformation so that tests can handle the block as a value.
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), static_cast<int> (block.getSize())); }

    // This overload feeds arbitrary bytes to the processor, such as noise, truncated documents or
    // altered documents.
    void restore (const std::string& text) { processor.setStateInformation (text.data(), static_cast<int> (text.size())); }

    // Every parameter moved to another valid stored value.
    ParameterSet somethingElseEverywhere (unsigned seed)
    {
        // Toggles are flipped, choices stepped to the next index with wrap-around, and continuous
        // values drawn uniformly from [0, 1). The fixed seed makes each call reproducible.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        auto set = processor.currentValues();
        for (int i = 0; i < orlo::kNumParams; ++i)
        {
            const auto& d = orlo::def (static_cast<P> (i));
            if (d.kind == orlo::Kind::Toggle)
                set[i] = set[i] >= 0.5 ? 0.0 : 1.0;
            else if (d.kind == orlo::Kind::Choice)
                set[i] = std::fmod (set[i] + 1.0, d.choiceCount);
            else
                set[i] = unit (rng);
        }
        return set;
    }
};

TEST_F (HostState, IsTheStateDocument)
{
    const auto block = save();
    EXPECT_EQ (block.toString().toStdString(), orlo::serialiseState (ParameterSet::defaults(), processor.stateMeta()));
}

TEST_F (HostState, SaveChangeEverythingRestoreGivesItAllBack)
{
    processor.applyStoredSet (somethingElseEverywhere (1), true);
    orlo::StateMeta m;
    m.presetName = "Drums";
    m.uiScale = 0.75;
    m.harmonicsOpen = true;
    processor.setStateMeta (m);
    const auto saved = processor.currentValues();
    const auto block = save();

    processor.applyUserSet (somethingElseEverywhere (2), "Other");
    processor.setStateMeta ({});
    restore (block);

    const auto restored = processor.currentValues();
    EXPECT_EQ (std::memcmp (&saved, &restored, sizeof (ParameterSet)), 0);
    EXPECT_EQ (processor.stateMeta().presetName, "Drums");
    EXPECT_EQ (processor.stateMeta().uiScale, 0.75);
    EXPECT_TRUE (processor.stateMeta().harmonicsOpen);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_FALSE (processor.isModified());
}

TEST_F (HostState, UnusableBlocksChangeNothing)
{
    drag (P::knee, 0.9f);
    const auto before = processor.currentValues();
    const auto document = orlo::serialiseState (somethingElseEverywhere (3), {});

    // Every blob must be refused: an empty block, random bytes, a document whose identifier is
    // replaced by another of the same length, the first half of a valid document, a null pointer
    // and a negative size. The earlier drag proves that refusals leave both the values and the
    // undo history as they were.
    std::mt19937 rng (7);
    std::string noise (512, '\0');
    for (auto& c : noise)
        c = static_cast<char> (rng());
    auto otherProduct = document;
    otherProduct.replace (otherProduct.find ("pellorin.korvane.state"), 22, "someone.else.state....");

    for (const auto& blob : { std::string(), noise, otherProduct, document.substr (0, document.size() / 2) })
        restore (blob);
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (document.data(), -5);

    EXPECT_EQ (processor.currentValues(), before);
    EXPECT_TRUE (processor.canUndo());
}

TEST_F (HostState, ToleratesOtherSchemasAndMissingMeta)
{
    auto text = orlo::serialiseState (ParameterSet::defaults(), { "X", 0.01, true });
    text.replace (text.find ("\"schema\":1"), 10, "\"schema\":2");
    const auto metaAt = text.find (",\"harmonics\":true");
    text.erase (metaAt, std::string (",\"harmonics\":true").size());
    drag (P::knee, 0.9f);

    restore (text);
    EXPECT_EQ (value (P::knee), 0.5);
    EXPECT_EQ (processor.stateMeta().uiScale, 0.1);
    EXPECT_FALSE (processor.stateMeta().harmonicsOpen);
}

TEST_F (HostState, ARestoreClosesAnOpenGestureWithoutAStep)
{
    const auto block = save();
    auto& knee = processor.parameter (P::knee);
    knee.beginChangeGesture();
    knee.setValueNotifyingHost (0.9f);
    restore (block);
    knee.endChangeGesture();
    EXPECT_FALSE (processor.canUndo());
}

} // namespace
