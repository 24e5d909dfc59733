// What the editor's frames repaint, in a real window with its display's frame timer
// running: a frame where nothing moves repaints nothing, and an open drawer whose traces
// are falling repaints only itself. Every component of the window is watched through a
// cached-image hook that sees each repaint request and each paint, and paints exactly
// as the component itself would.

#include "PanelHarness.h"

#include "plugin/HostParameters.h"
#include "ui/PluginEditor.h"
#include "ui/UiHarmonics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

using orlo::P;
using namespace orlo::ui;

void runFrames (int milliseconds)
{
    orlo::test::pumpUntil ([] { return false; }, milliseconds);
}

class PaintSpy : public juce::CachedComponentImage
{
public:
    explicit PaintSpy (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override
    {
        ++painted;
        component.paintEntireComponent (g, false);
    }
    bool invalidateAll() override
    {
        ++requested;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++requested;
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    int painted = 0, requested = 0;
};

// Watches a component and everything inside it, as they are when it is made.
class PaintLog
{
public:
    // Installing a hook repaints its component once; those paints are over, and
    // forgotten, by the time this returns.
    explicit PaintLog (juce::Component& root)
    {
        watch (root);
        runFrames (300);
        clear();
    }
    ~PaintLog()
    {
        for (auto& [component, spy] : spies)
            component->setCachedComponentImage (nullptr);
    }

    void clear()
    {
        for (auto& [component, spy] : spies)
            spy->painted = spy->requested = 0;
    }

    std::vector<juce::Component*> painted() const { return where ([] (const PaintSpy& s) { return s.painted > 0; }); }
    std::vector<juce::Component*> requested() const { return where ([] (const PaintSpy& s) { return s.requested > 0; }); }
    int paintsOf (juce::Component& c) const { return spies.count (&c) > 0 ? spies.at (&c)->painted : 0; }

private:
    void watch (juce::Component& c)
    {
        auto spy = std::make_unique<PaintSpy> (c);
        spies[&c] = spy.get();
        c.setCachedComponentImage (spy.release());
        for (auto* child : c.getChildren())
            watch (*child);
    }

    template <typename Test>
    std::vector<juce::Component*> where (Test test) const
    {
        std::vector<juce::Component*> found;
        for (auto& [component, spy] : spies)
            if (test (*spy))
                found.push_back (component);
        return found;
    }

    std::map<juce::Component*, PaintSpy*> spies;
};

juce::String describe (const std::vector<juce::Component*>& components)
{
    juce::StringArray names;
    for (auto* c : components)
    {
        const auto title = c->getTitle().isNotEmpty() ? c->getTitle() : c->getName();
        names.add (juce::String (typeid (*c).name()) + (title.isNotEmpty() ? " \"" + title + "\"" : juce::String()));
    }
    return names.joinIntoString (", ");
}

struct ShownEditor
{
    explicit ShownEditor (bool drawer)
    {
        orlo::test::setChosenScale (processor, 0.5, drawer);
        editor = std::make_unique<KorvaneEditor> (processor);

        // The pointer is kept off the window: a tooltip appearing is not a frame's doing.
        juce::Desktop::setMousePosition ({ 1900, 1190 });
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        orlo::test::pumpUntil ([this] { return editor->getPeer() != nullptr; });
        // Mapping, exposure, focus and the first paints.
        runFrames (600);
    }
    ~ShownEditor() { editor->removeFromDesktop(); }

    orlo::test::DisplayTurn turn;
    KorvaneProcessor processor;
    std::unique_ptr<KorvaneEditor> editor;
};

TEST (EditorPaint, QuietFramesRepaintNothingAndAnEditRepaintsItsControl)
{
    ShownEditor shown (false);
    auto& editor = *shown.editor;
    PaintLog log (editor);

    runFrames (400);
    for (int i = 0; i < 5; ++i)
        editor.tick();
    // A frame's only way to paint is to ask; what the window system exposes (another
    // test's window passing over this one) is painted without asking and is not counted.
    EXPECT_TRUE (log.requested().empty()) << describe (log.requested());

    // The frames are running and the log sees them: an edit from the host shows up.
    auto& knee = shown.processor.parameter (P::knee);
    knee.setValueNotifyingHost (0.9f);
    EXPECT_TRUE (orlo::test::pumpUntil ([&] { return log.paintsOf (*editor.control (P::knee)) > 0; }));
    EXPECT_EQ (log.paintsOf (*editor.control (P::calibration)), 0);
}

TEST (EditorPaint, AnOpenDrawerWithFallingTracesIsAllThatRepaints)
{
    ShownEditor shown (true);
    auto& editor = *shown.editor;
    ASSERT_TRUE (editor.isDrawerOpen());
    auto& drawer = *editor.drawer();

    // A burst of tone lifts the traces; once it stops they fall for a few seconds.
    auto& processor = shown.processor;
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    for (int block = 0; block < 30; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (ch, i, 0.25f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (block * 480 + i) / 48000.0)));
        processor.processBlock (buffer, midi);
        if (block % 3 == 0)
            runFrames (10);
    }
    runFrames (100);
    auto* panel = dynamic_cast<HarmonicsPanel*> (&drawer);
    ASSERT_NE (panel, nullptr);
    ASSERT_GT (*std::max_element (panel->outputTrace.begin(), panel->outputTrace.end()), -60.0f) << "the tone never reached the drawer";

    PaintLog log (editor);
    // A loaded machine may run fewer frames in the time; the traces fall for longer.
    orlo::test::pumpUntil ([&] { return log.paintsOf (drawer) > 5; }, 1500);

    // Asked to repaint: the drawer only (its parents pass the request on).
    for (auto* c : log.requested())
        EXPECT_TRUE (c == &drawer || c->isParentOf (&drawer)) << describe ({ c });
    EXPECT_GT (log.paintsOf (drawer), 5);

    // Painted: what lies within the drawer's area on screen (the resize grip sits on its
    // corner; a pixel of rounding is allowed at its top edge).
    const auto area = drawer.getScreenBounds().expanded (1);
    for (auto* c : log.painted())
        EXPECT_TRUE (c == &drawer || c->isParentOf (&drawer) || area.intersects (c->getScreenBounds()))
            << describe ({ c }) << " at " << c->getScreenBounds().toString().toStdString();
}

} // namespace
