/*
 * Implements the shared panel control: each frame the editor calls updateFrom with the processor's
 * parameter set, which refreshes the shown stored value, the dimming and the edit target, and
 * repaints only when value or dimming changed. Every edit goes through beginGesture, writeValue
 * and endGesture, so setOnce, setIfChanged, setFromText, stepOnce and the accessibility actions
 * each reach the host as one change gesture around normalised writes. While a gesture is open the
 * edit target stays fixed, so a frame pushed in mid-drag cannot redirect the writes. Mode switches
 * and buttons get a toggle handler, other kinds a slider handler, and both share one value
 * interface.
 */
#include "ui/ControlBase.h"

#include "model/StateDocument.h"
#include "model/ValueText.h"
#include "plugin/HostParameters.h"
#include "plugin/PluginProcessor.h"
#include "ui/ControlMath.h"
#include "ui/HelpTexts.h"

#include <algorithm>
#include <cmath>

namespace orlo::ui
{

namespace
{

// True when the index names a real parameter; both spec parameters and edit targets are checked
// with it before any registry or host lookup in this file.
bool inRange (P p) noexcept
{
    return toIndex (p) >= 0 && toIndex (p) < kNumParams;
}

// Stands in for the definition of a parameter that does not exist.
const ParamDef kInertDef { "", "", Section::LeftMid, Kind::Continuous, ValueFormat::Unit, 0.0, 0 };

// Falls back to the inert definition so that a control built for a bad index still has a
// definition to draw and format with.
const ParamDef& definitionFor (P p) noexcept
{
    return inRange (p) ? orlo::def (p) : kInertDef;
}

// Mode switches and buttons are announced as toggle buttons; every other kind is announced as a
// slider.
bool isSwitchKind (ControlKind kind) noexcept
{
    return kind == ControlKind::modeSwitch || kind == ControlKind::button;
}

// What assistive technology reads and sets: the stored value, in the control's own
// range, with every write going through the control as one gesture.
class ControlValue : public juce::AccessibilityValueInterface
{
public:
    // isSwitch forces a two-state 0..1 range whatever the definition's kind.
    ControlValue (ControlBase& c, bool asSwitch) : control (c), isSwitch (asSwitch) {}

    bool isReadOnly() const override { return false; }

    double getCurrentValue() const override { return control.getCurrentStored(); }

    void setValue (double v) override
    {
        // Non-finite input is dropped here because the clamping below would not remove a NaN.
        if (! std::isfinite (v))
            return;
        v = std::max (v, 0.0);
        const auto& d = control.getDef();
        // Each kind is clamped to its own range: a switch rounds to 0 or 1, a choice rounds to an
        // index, so 3.6 on a four-choice parameter rounds to 4 and clamps to 3, and a continuous
        // value clamps into 0..1.
        if (isSwitch)
            v = std::min (std::round (v), 1.0);
        else if (d.kind == Kind::Choice)
            v = std::min (std::round (v), static_cast<double> (std::max (d.choiceCount - 1, 0)));
        else
            v = std::min (v, 1.0);
        // Going through setOnce makes an assistive edit one gesture and one undo step, like a
        // mouse or keyboard edit.
        control.setOnce (v);
    }

    juce::String getCurrentValueAsString() const override
    {
        return juce::String::fromUTF8 (formatValue (control.getDef(), control.getCurrentStored()).c_str());
    }

    void setValueAsString (const juce::String& text) override
    {
        // Typed text from assistive technology follows the same path as the editor's text entry,
        // so unparsable or visibly unchanged text writes nothing.
        control.setFromText (text.toStdString());
    }

    AccessibleValueRange getRange() const override
    {
        const auto& d = control.getDef();
        if (isSwitch)
            return { { 0.0, 1.0 }, 1.0 };
        if (d.kind == Kind::Choice)
            return { { 0.0, static_cast<double> (std::max (d.choiceCount - 1, 0)) }, 1.0 };
        // Continuous controls report a 0.01 interval over the whole 0..1 travel.
        return { { 0.0, 1.0 }, 0.01 };
    }

private:
    ControlBase& control;
    bool isSwitch;
};

class SwitchHandler : public juce::AccessibilityHandler
{
public:
    explicit SwitchHandler (ControlBase& c)
        : juce::AccessibilityHandler (c,
                                      juce::AccessibilityRole::toggleButton,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                              [&c] { c.setOnce (c.getCurrentStored() >= 0.5 ? 0.0 : 1.0); }),
                                      { std::make_unique<ControlValue> (c, true) }),
          control (c)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // While another modal component blocks this one, the base class state is reported instead
        // of the checkable, focusable state built below.
        if (control.isCurrentlyBlockedByAnotherModalComponent())
            return juce::AccessibilityHandler::getCurrentState();

        auto state = juce::AccessibleState().withCheckable().withFocusable();
        if (control.getCurrentStored() >= 0.5)
            state = state.withChecked();
        return hasFocus (false) ? state.withFocused() : state;
    }

private:
    ControlBase& control;
};

} // namespace

// Written as a negated equality so that a comparison involving NaN counts as a difference and
// still triggers a repaint or a write.
bool storedDiffers (double a, double b) noexcept
{
    return ! (a == b);
}

// spec is held by reference, so the caller's ControlSpec must outlive the control; the snapshot
// starts at the defaults so tooltips and edit routing have a set to use before the first
// updateFrom.
ControlBase::ControlBase (UiContext& c, const ControlSpec& s)
    : context (c),
      spec (s),
      def (definitionFor (s.param)),
      snapshot (ParameterSet::defaults()),
      currentStored (def.defaultValue),
      editTargetParam (s.param)
{
    setTitle (juce::String::fromUTF8 (def.name));
    setDescription (juce::String::fromUTF8 (spec.help != nullptr ? spec.help : ""));
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    // The bounds come from the spec's layout box in design units; centre() measures back from the
    // same box.
    const auto box = componentBox (spec);
    setBounds (box.x, box.y, box.w, box.h);
}

ControlBase::~ControlBase()
{
    // An editor closed in the middle of a drag must not leave the host's touch open:
    // the processor would otherwise date the next step from this touch's start.
    endGesture();
}

bool ControlBase::hasParameter() const noexcept
{
    return inRange (spec.param);
}

juce::Point<float> ControlBase::centre() const noexcept
{
    const auto box = componentBox (spec);
    // The spec point is subtracted from the box origin to give local coordinates: a spec point of
    // (100, 80) in a box at (70, 50) gives (30, 30).
    return { static_cast<float> (spec.x - box.x), static_cast<float> (spec.y - box.y) };
}

void ControlBase::updateFrom (const ParameterSet& s)
{
    // Between gestures the edit target follows the incoming set; during a drag it stays as
    // beginGesture fixed it, so every write of one touch goes to one parameter.
    if (! gestureOpen)
        editTargetParam = hasParameter() ? editTarget (spec.param, s) : spec.param;

    const double value = inRange (editTargetParam) ? s[editTargetParam] : def.defaultValue;
    const bool nowDimmed = hasParameter() && controlInactive (spec.param, s);
    // The snapshot is replaced every frame, but only a change of value or dimming calls
    // valueChanged.
    const bool changed = storedDiffers (value, currentStored) || nowDimmed != dimmed;

    snapshot = s;
    currentStored = value;
    dimmed = nowDimmed;
    if (changed)
        valueChanged();
}

juce::RangedAudioParameter* ControlBase::hostParameter (P p) const noexcept
{
    // Null for an out-of-range index, which turns gesture calls and writes into no-ops for inert
    // controls.
    return inRange (p) ? &context.processor.parameter (p) : nullptr;
}

void ControlBase::beginGesture()
{
    // A begin while a gesture is already open does nothing, so setOnce during a drag reuses the
    // drag's gesture and then closes it.
    if (gestureOpen)
        return;
    editTargetParam = hasParameter() ? editTarget (spec.param, snapshot) : spec.param;
    if (auto* param = hostParameter (editTargetParam))
    {
        param->beginChangeGesture();
        // gestureOpen is set only when a host parameter exists, so an inert control never counts
        // as being in a gesture.
        gestureOpen = true;
    }
}

void ControlBase::endGesture()
{
    if (! gestureOpen)
        return;
    // Clearing the flag first makes any repeat call, such as the destructor's after a normal
    // close, do nothing.
    gestureOpen = false;
    if (auto* param = hostParameter (editTargetParam))
        param->endChangeGesture();
}

void ControlBase::writeValue (double stored)
{
    if (auto* param = hostParameter (editTargetParam))
        param->setValueNotifyingHost (static_cast<float> (host::storedToNormalised (definitionFor (editTargetParam), stored)));
}

void ControlBase::writeDuringGesture (double stored)
{
    // Values are checked against the control's own definition, and currentStored moves only
    // together with a host write.
    if (! gestureOpen || ! isValidStored (def, stored))
        return;
    writeValue (stored);
    currentStored = stored;
    valueChanged();
}

void ControlBase::setOnce (double stored)
{
    beginGesture();
    // Both the gesture and the value must be good for a write; the gesture is closed either way.
    if (gestureOpen && isValidStored (def, stored))
    {
        writeValue (stored);
        currentStored = stored;
        valueChanged();
    }
    endGesture();
}

void ControlBase::setIfChanged (double stored)
{
    // Skips the gesture, and with it the undo step, when the new value equals the shown one, such
    // as a step up at the top of the travel.
    if (storedDiffers (stored, currentStored))
        setOnce (stored);
}

void ControlBase::setFromText (const std::string& typed)
{
    double out = 0.0;
    if (! parseValue (def, typed, out))
        return;
    // Typing over a value with the text it already shows must not store a value that
    // differs only in the last bits, nor record a step nobody can see.
    if (formatValue (def, out) == formatValue (def, currentStored))
        return;
    setOnce (out);
}

void ControlBase::stepOnce (int direction)
{
    // stepStored clamps to the ends, so a step past an end returns the current value and
    // setIfChanged writes nothing.
    setIfChanged (stepStored (def, currentStored, direction, StepSize::coarse));
}

juce::String ControlBase::getTooltip()
{
    if (! hasParameter())
        return {};
    // The text is built on each request from the current stored value and the last pushed
    // parameter set.
    return juce::String::fromUTF8 (tooltipText (spec.param, currentStored, snapshot).c_str());
}

void ControlBase::valueChanged()
{
    // Virtual so subclasses can react to a new value or dimming; the base only repaints.
    repaint();
}

void ControlBase::focusGained (FocusChangeType)
{
    // Repaints so that paintFramed adds or removes the focus ring.
    repaint();
}

void ControlBase::focusLost (FocusChangeType)
{
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> ControlBase::createAccessibilityHandler()
{
    if (isSwitchKind (spec.kind))
        return std::make_unique<SwitchHandler> (*this);

    return std::make_unique<juce::AccessibilityHandler> (*this,
                                                         juce::AccessibilityRole::slider,
                                                         juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ControlValue> (*this, false) });
}

double ControlBase::windowScale() const noexcept
{
    return sanitiseUiScale (context.scale);
}

float ControlBase::minimumSpan (double pixels) const noexcept
{
    // Divides by the window scale, so 44 screen pixels at a scale of 2 become 22 design units and
    // keep the same size on screen.
    return static_cast<float> (pixels / windowScale());
}

float ControlBase::pixelScale() const
{
    return juce::Component::getApproximateScaleFactorForComponent (this);
}

void ControlBase::paintFramed (juce::Graphics& g,
                               const std::function<void (juce::Graphics&)>& face,
                               const std::function<void (juce::Graphics&)>& focusRing)
{
    {
        // The saved state covers only the face, so the focus ring below is drawn with the state
        // restored and at full opacity.
        const juce::Graphics::ScopedSaveState saved (g);
        if (dimmed)
        {
            // Drawing the face into one layer at 0.5 dims it as a whole, so overlapping parts do
            // not get darker where they overlap.
            g.beginTransparencyLayer (0.5f);
            face (g);
            g.endTransparencyLayer();
        }
        else
        {
            face (g);
        }
    }
    // hasKeyboardFocus (true) also counts focus held by a child component.
    if (focusRing != nullptr && hasKeyboardFocus (true))
        focusRing (g);
}

} // namespace orlo::ui
