#pragma once

// A real top-level window holding panel controls, with mouse, wheel and key events
// injected through its peer so that they take the same road as the window system's:
// hit-testing, focus on click, drag tracking, double-click detection, key dispatch.
// Needs a display and a window manager (the test script runs Xvfb and openbox).

#include "plugin/PluginProcessor.h"
#include "ui/ControlBase.h"
#include "ui/UiAssets.h"
#include "ui/UiContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>

namespace juce
{
// The native message pump behind runDispatchLoopUntil, which this build leaves out.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace orlo::test
{

// Runs the message loop until `done` holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& done, int milliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

// Delivers what is already queued (the text editor, for one, answers Return, Escape and
// focus loss through posted messages).
inline void settle()
{
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// The window scale the user chose, with the drawer as given: what a new editor opens at.
inline void setChosenScale (KorvaneProcessor& processor, double scale, bool drawer = false)
{
    auto m = processor.stateMeta();
    m.uiScale = scale;
    m.uiScaleChosen = true;
    m.harmonicsOpen = drawer;
    processor.setStateMeta (m);
}

// A 200 Hz tone of the given peak through both inputs at 48 kHz, from a fresh start; the
// meters keep publishing what it left them at.
inline void playTone (KorvaneProcessor& processor, float peak, int blocks)
{
    constexpr int kBlock = 480;
    processor.prepareToPlay (48000.0, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (ch, i, peak * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (block * kBlock + i) / 48000.0)));
        processor.processBlock (buffer, midi);
    }
}

// The first component below root (not root itself) of the wanted type that accept takes.
template <typename Wanted>
Wanted* findChild (juce::Component& root, const std::function<bool (Wanted&)>& accept = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* w = dynamic_cast<Wanted*> (child))
            if (! accept || accept (*w))
                return w;
        if (auto* inner = findChild<Wanted> (*child, accept))
            return inner;
    }
    return nullptr;
}

// A visible window of the wanted type that accept takes: a menu, a dialog, a message box.
template <typename Wanted>
Wanted* findOnDesktop (const std::function<bool (Wanted&)>& accept = {})
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<Wanted*> (desktop.getComponent (i)))
            if (w->isVisible() && (! accept || accept (*w)))
                return w;
    return nullptr;
}

// The popup menu open on screen, if any.
inline juce::Component* openMenu()
{
    return findOnDesktop<juce::Component> ([] (juce::Component& c) { return c.getName() == "menu"; });
}

// Counts what the host hears from one parameter.
struct HostLog : juce::AudioProcessorParameter::Listener
{
    explicit HostLog (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~HostLog() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override { ++writes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& param;
    int writes = 0, begins = 0, ends = 0;
};

// The 1920 × 1280 panel, drawn through the window scale; counts the wheel events that
// reach it from controls that pass them on.
class Panel : public juce::Component
{
public:
    Panel() { setSize (1920, 1280); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff141c2c)); }
    int wheelEvents = 0;
};

// Window tests of parallel test processes on one display would take keyboard focus
// from each other; they take turns.
class DisplayTurn
{
public:
    DisplayTurn()
        : lock ("korvane-ui-tests-" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", "none").retainCharacters ("0123456789"))
    {
        lock.enter (-1);
    }
    ~DisplayTurn() { lock.exit(); }

private:
    juce::InterProcessLock lock;
};

class PanelWindow
{
    DisplayTurn turn;

public:
    PanelWindow (KorvaneProcessor& processor, const ui::UiAssets& assets, double scale)
        : context { processor, assets, scale }
    {
        host.setOpaque (true);
        host.addAndMakeVisible (panel);
        panel.setTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        host.setBounds (0, 0, juce::roundToInt (1920 * scale), juce::roundToInt (1280 * scale));
        host.addToDesktop (0);
        host.setVisible (true);
        host.toFront (true);
        pumpUntil ([this] { return peer().isFocused(); });
    }

    ~PanelWindow()
    {
        panel.removeAllChildren();
        juce::ModifierKeys::currentModifiers = {};
    }

    template <typename ControlType>
    ControlType& add (const ui::ControlSpec& spec)
    {
        auto control = std::make_unique<ControlType> (context, spec);
        auto& ref = *control;
        panel.addAndMakeVisible (ref);
        owned.push_back (std::move (control));
        return ref;
    }

    juce::ComponentPeer& peer() { return *host.getPeer(); }

    // Mouse positions are given in the control's own (design) coordinates.
    void press (juce::Component& c, juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        time += 1000; // far enough from the last click not to count as a double-click
        send (c, at, keys.withFlags (juce::ModifierKeys::leftButtonModifier), keys);
    }
    void pressAgain (juce::Component& c, juce::Point<float> at)
    {
        time += 50;
        send (c, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), {});
    }
    void dragTo (juce::Component& c, juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        time += 10;
        send (c, at, keys.withFlags (juce::ModifierKeys::leftButtonModifier), keys);
    }
    void release (juce::Component& c, juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        time += 10;
        send (c, at, keys, keys);
        juce::ModifierKeys::currentModifiers = {};
        settle();
    }
    void click (juce::Component& c, juce::Point<float> at)
    {
        press (c, at);
        release (c, at);
    }
    // A vertical drag from `from` by `screenPixels` (upwards positive) in a few moves.
    void dragUp (juce::Component& c, juce::Point<float> from, double screenPixels, juce::ModifierKeys keys = {})
    {
        press (c, from, keys);
        const float local = static_cast<float> (screenPixels / context.scale);
        for (int i = 1; i <= 5; ++i)
            dragTo (c, from.translated (0.0f, -local * static_cast<float> (i) / 5.0f), keys);
        release (c, from.translated (0.0f, -local), keys);
    }

    void wheel (juce::Component& c, juce::Point<float> at, float deltaY)
    {
        time += 10;
        juce::MouseWheelDetails details {};
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inPeer (c, at), time, details, 0);
    }

    bool key (const juce::KeyPress& k)
    {
        const bool used = peer().handleKeyPress (k);
        settle();
        return used;
    }
    bool type (const juce::String& text)
    {
        bool used = true;
        for (auto ch : text)
            used = key (juce::KeyPress (static_cast<int> (ch), {}, ch)) && used;
        return used;
    }

    ui::UiContext context;
    Panel panel;

private:
    juce::Point<float> inPeer (juce::Component& c, juce::Point<float> at) { return host.getLocalPoint (&c, at); }

    void send (juce::Component& c, juce::Point<float> at, juce::ModifierKeys withButtons, juce::ModifierKeys keys)
    {
        // Mouse events read the keyboard modifiers from the global state, as the window
        // system's own events leave it.
        juce::ModifierKeys::currentModifiers = keys;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer (c, at), withButtons,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component host;
    std::vector<std::unique_ptr<juce::Component>> owned;
    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace orlo::test
