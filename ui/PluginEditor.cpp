/*
 * Builds the plug-in window: a fixed 1920-wide design canvas (content) holds the backdrop,
 * controls, meters, lamps, header and the optional drawer and manual. resized() maps that canvas
 * onto the window with one transform. The window size can change from the size menu, the grip, Fit
 * to screen, the drawer and a one-time fit when the window first lands on a display. Only the
 * menu, the grip and Fit to screen store the scale, through keepScaleAsChosen(). tick() runs on
 * every displayed frame and also after construction and parent changes. It pulls the drawer state,
 * values, meters, A/B slot, undo state and preset name from the processor, and writes to a
 * component only the state that changed.
 */
#include "ui/PluginEditor.h"

#include "model/StateDocument.h"
#include "ui/ControlFactory.h"
#include "ui/Layout.h"
#include "ui/Look.h"
#include "ui/ManualPanel.h"
#include "ui/ScrewControl.h"
#include "ui/UiHarmonics.h"

#include <algorithm>
#include <cmath>

namespace orlo::ui
{

namespace
{

// Side of the square grip in window pixels. The grip is a child of the editor, not of the scaled
// canvas, so it does not shrink with the scale.
constexpr int kGripSide = 24;

// Canvas height in design units: the panel alone, or the panel plus the drawer. resized() divides
// the window height by this, so the vertical mapping follows the drawer state.
int designHeight (bool drawerOpen) noexcept
{
    return static_cast<int> (drawerOpen ? kPanelWithDrawerHeight : kPanelHeight);
}

} // namespace

//==============================================================================
Backdrop::Backdrop (UiContext* c) : context (c)
{
    // The backdrop only paints. Neither it nor any child takes clicks, so presses reach the
    // controls and the content beneath it.
    setInterceptsMouseClicks (false, false);
}

Backdrop::~Backdrop() = default;

void Backdrop::paint (juce::Graphics& g)
{
    // The component's effective on-screen scale is passed to the asset drawer. The chassis is
    // placed at the centre of the 1920 × 1280 canvas (960, 640) at the full 1920 width.
    const double k = juce::Component::getApproximateScaleFactorForComponent (this);
    context->assets.draw (g, "chassis", 960.0, 640.0, 1920.0, k, 1.0f);
    // Full opacity is set again, so the region frames below do not depend on the opacity state
    // left by the artwork call.
    g.setOpacity (1.0f);

    const auto titleFont = look::sans (13.0f, true, 0.28f);
    // Each region gets a filled rounded frame, an outline offset one unit down, a second outline
    // in place, a title, and a rule that runs from the end of the title.
    for (auto region : { Region::left, Region::right, Region::common, Region::sidechain, Region::spatializer, Region::saturator })
    {
        const auto d = regionRect (region);
        const juce::Rectangle<float> r (static_cast<float> (d.x), static_cast<float> (d.y),
                                        static_cast<float> (d.w), static_cast<float> (d.h));
        g.setColour (juce::Colour (0x5708122Au));
        g.fillRoundedRectangle (r, 12.0f);
        g.setColour (juce::Colour (0x73000000u));
        g.drawRoundedRectangle (r.translated (0.0f, 1.0f), 12.0f, 1.4f);
        g.setColour (juce::Colour (0x6B8F9BB2u));
        g.drawRoundedRectangle (r, 12.0f, 1.2f);

        // The title depends on midSide, which tick() sets from the msMode value and repaints only
        // when it flips.
        const juce::String title (regionTitle (region, midSide));
        g.setFont (titleFont);
        g.setColour (juce::Colour (0xFFD9DEE8u));
        g.drawText (title, juce::Rectangle<float> (r.getX() + 22.0f, r.getY() + 10.0f, 360.0f, 18.0f),
                    juce::Justification::centredLeft, false);

        // The title starts at x + 22, so the rule starts 14 units after the title ends and stops
        // 22 units short of the right edge. At y + 19 it runs through the middle of the 10..28
        // title box.
        const float tw = look::textWidth (titleFont, title);
        g.setColour (juce::Colour (0x668F9BB2u));
        g.drawLine (r.getX() + 36.0f + tw, r.getY() + 19.0f, r.getRight() - 22.0f, r.getY() + 19.0f, 1.0f);
    }

    struct Divider
    {
        Region region;
        float x;
    };
    // Vertical dividers at fixed canvas x positions. Each runs from 40 units below the top of its
    // region to 16 units above its bottom.
    static constexpr Divider dividers[] = {
        { Region::common, 446.0f }, { Region::common, 684.0f }, { Region::common, 919.0f },
        { Region::common, 1219.0f }, { Region::common, 1512.0f }, { Region::sidechain, 519.0f },
        { Region::saturator, 1740.0f },
    };
    g.setColour (juce::Colour (0x478F9BB2u));
    for (const auto& divider : dividers)
    {
        const auto r = regionRect (divider.region);
        g.drawLine (divider.x, static_cast<float> (r.y + 40.0), divider.x, static_cast<float> (r.y + r.h - 16.0), 1.0f);
    }
}

//==============================================================================
ResizeGrip::ResizeGrip (juce::Component* target, juce::ComponentBoundsConstrainer* limits)
    : juce::ResizableCornerComponent (target, limits)
{
    setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
}

ResizeGrip::~ResizeGrip() = default;

void ResizeGrip::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    juce::Path corner;
    // The triangle fills the lower-right half of the grip square.
    corner.addTriangle (w, 0.0f, w, h, 0.0f, h);
    g.setColour (juce::Colour (0x8C08122Au));
    g.fillPath (corner);

    g.setColour (juce::Colour (0xD9D9DEE8u));
    // Three diagonal strokes, each from the bottom edge to the right edge, starting d units from
    // the corner and inset 2 units.
    for (const float d : { 5.0f, 10.5f, 16.0f })
        g.drawLine (w - d, h - 2.0f, w - 2.0f, h - d, 1.6f);
}

void ResizeGrip::mouseUp (const juce::MouseEvent& e)
{
    // The base runs first so the resize is finished before onDragged reads the scale that
    // resized() has just set.
    juce::ResizableCornerComponent::mouseUp (e);
    // A plain click on the grip stores nothing. Only a real drag counts as the user choosing a
    // size.
    if (e.mouseWasDraggedSinceMouseDown() && onDragged)
        onDragged();
}

//==============================================================================
KorvaneEditor::KorvaneEditor (KorvaneProcessor& p)
    : juce::AudioProcessorEditor (p),
      korvaneProcessor (p),
      context { p, *assets, openingScale (p.stateMeta()) },
      backdrop (&context),
      header (
          p,
          [this] (double scale) { chooseScale (scale); },
          [this] { fitToScreen(); },
          [this] { return context.scale; },
          [this] { showManual(); },
          [this] { toggleHarmonics(); }),
      tooltips (this, 650),
      vblank (this, [this] { tick(); }),
      firstSizePending (! p.stateMeta().uiScaleChosen)
{
    // The look takes the opening scale before any child paints. resized() keeps it in step
    // afterwards.
    look.setScale (context.scale);
    setLookAndFeel (&look);
    setTitle ("Ildra's Korvane");
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    // The canvas starts at 1920 × 1280. resized() then sets its height to designHeight() and its
    // transform.
    content.setBounds (0, 0, 1920, 1280);
    content.setOpaque (true);
    content.addAndMakeVisible (backdrop);
    backdrop.setBounds (0, 0, 1920, 1280);

    // Screws place themselves; every other kind is given its component box.
    for (const auto& spec : orlo::ui::controls())
    {
        // makeControl() may give null for a spec. That slot of controls stays null, which tick()
        // skips and control() passes on.
        auto c = makeControl (context, spec);
        if (c == nullptr)
            continue;
        if (spec.kind != ControlKind::screw)
        {
            const auto box = componentBox (spec);
            c->setBounds (box.x, box.y, box.w, box.h);
        }
        content.addAndMakeVisible (*c);
        // Controls are stored by parameter index, so control(p) finds them and closeManual() can
        // focus the one in slot 0.
        controls[static_cast<size_t> (toIndex (spec.param))] = std::move (c);
    }

    headroomTwinScrew = std::make_unique<ScrewControl> (context, headroomTwin());
    content.addAndMakeVisible (*headroomTwinScrew);

    meterLeft = std::make_unique<MeterView> (context, Region::left);
    meterRight = std::make_unique<MeterView> (context, Region::right);
    const auto& specs = orlo::ui::controls();
    // Each lamp is placed from the spec of its control (transformer and tube stages), so it
    // follows that control's position.
    lampTransformer = std::make_unique<LedView> (context, lampCentre (specs[static_cast<size_t> (toIndex (P::transformer))]));
    lampTube = std::make_unique<LedView> (context, lampCentre (specs[static_cast<size_t> (toIndex (P::tubeStages))]));
    // Meters and lamps only display values: clicks pass through them to what lies beneath.
    for (juce::Component* c : { static_cast<juce::Component*> (meterLeft.get()), static_cast<juce::Component*> (meterRight.get()),
                                static_cast<juce::Component*> (lampTransformer.get()), static_cast<juce::Component*> (lampTube.get()) })
    {
        c->setInterceptsMouseClicks (false, false);
        content.addAndMakeVisible (*c);
    }
    // The header is added after the controls, so within the canvas it sits on top of them.
    content.addAndMakeVisible (header);
    addAndMakeVisible (content);

    // Limits start as for a closed drawer. The tick() at the end of the constructor opens the
    // drawer, and resets the limits, if the stored state says it is open.
    setDrawerLimits (false);
    setConstrainer (&constrainer);
    setResizable (true, false);

    grip = std::make_unique<ResizeGrip> (this, &constrainer);
    // context.scale is read when the drag ends, by which point resized() has updated it to the
    // dragged size.
    grip->onDragged = [this] { keepScaleAsChosen (context.scale); };
    addAndMakeVisible (*grip);

    const auto size = windowSizeForScale (context.scale, false);
    // The position is kept; the size comes from the opening scale with the drawer closed.
    setBounds (getX(), getY(), size.width, size.height);

    // The first tick fills every component from the processor and applies the stored drawer state
    // before the first paint.
    tick();
}

KorvaneEditor::~KorvaneEditor()
{
    // The base class keeps a pointer to the member constrainer, which goes first, and
    // every child draws with the member look until it goes.
    setConstrainer (nullptr);
    setLookAndFeel (nullptr);
}

double lampLevel (double published, double shown) noexcept
{
    // Example: a published 1.3 becomes 1.0; if 0.995 is shown, the 0.005 move is under 0.01, so
    // 0.995 is returned. NaN or infinity gives 0.
    const double x = std::isfinite (published) ? std::clamp (published, 0.0, 1.0) : 0.0;
    return std::abs (x - shown) >= 0.01 ? x : shown;
}

juce::Component* KorvaneEditor::drawer() const noexcept
{
    return harmonics.get();
}

double KorvaneEditor::openingScale (const StateMeta& meta)
{
    // A stored choice wins and is only sanitised; no display is consulted.
    if (meta.uiScaleChosen)
        return sanitiseUiScale (meta.uiScale);

    // Not on screen yet: the host's window is not known, so the primary display stands in.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no primary display, the stored scale is used even though nobody chose it.
    if (display == nullptr)
        return sanitiseUiScale (meta.uiScale);
    // The first scale allows for the drawer, since it may reopen from the stored state.
    return firstWindowScale (display->userArea.getWidth(), display->userArea.getHeight(), meta.harmonicsOpen);
}

void KorvaneEditor::keepScaleAsChosen (double scale)
{
    // Clearing this keeps parentHierarchyChanged() from refitting over a size the user has just
    // picked.
    firstSizePending = false;
    auto m = korvaneProcessor.stateMeta();
    m.uiScale = sanitiseUiScale (scale);
    m.uiScaleChosen = true;
    korvaneProcessor.setStateMeta (m);
}

void KorvaneEditor::parentHierarchyChanged()
{
    if (firstSizePending)
    {
        // screenArea() stays empty until the window is on the desktop with a peer. Until then the
        // fit waits for a later hierarchy change, and firstSizePending stays set.
        if (const auto area = screenArea(); ! area.isEmpty())
        {
            firstSizePending = false;
            const double s = firstWindowScale (area.getWidth(), area.getHeight(), harmonics != nullptr);
            // Fitted, not chosen: what is stored stays as it was.
            if (std::abs (s - context.scale) > 0.0005)
                setScale (s);
        }
    }
    // Reparenting can leave components stale, so they are refreshed at once rather than on the
    // next frame.
    tick();
}

// Empty, because the opaque canvas covers the whole window through its transform.
void KorvaneEditor::paint (juce::Graphics&)
{
}

void KorvaneEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (grip != nullptr)
    {
        grip->setBounds (width - kGripSide, height - kGripSide, kGripSide, kGripSide);
        // The grip is laid out in window pixels and brought to front so the canvas never covers
        // it.
        grip->toFront (false);
    }

    // A window without area (a host hiding it) has nothing to lay out: keep the scale and
    // the canvas rather than take the 50 % that scaleForWindow gives for it.
    if (width < 1 || height < 1)
        return;

    const bool open = harmonics != nullptr;
    const int canvasHeight = designHeight (open);
    const double s = scaleForWindow (width, height, open);
    // tick() (for the size label) and the grip's onDragged read this value.
    context.scale = s;
    look.setScale (s);

    // Example: a 960-wide window gives an x factor of 960 / 1920 = 0.5. The two factors match when
    // the window keeps the constrainer's aspect ratio; otherwise the canvas is stretched to fill.
    content.setTransform (juce::AffineTransform::scale (static_cast<float> (width) / 1920.0f,
                                                        static_cast<float> (height) / static_cast<float> (canvasHeight)));
    content.setBounds (0, 0, 1920, canvasHeight);

    // Nothing is stored here: a host or window manager shrinking the window to fit a
    // screen is no choice of the user's. Only the size menu, the grip and Fit to screen
    // store a size, through keepScaleAsChosen().
}

void KorvaneEditor::setScale (double scale)
{
    // The window size depends on the drawer as well as the scale.
    const auto size = windowSizeForScale (scale, harmonics != nullptr);
    setBounds (getX(), getY(), size.width, size.height);
}

void KorvaneEditor::chooseScale (double scale)
{
    // The window is resized first, then the same scale is stored.
    setScale (scale);
    keepScaleAsChosen (scale);
}

const juce::Displays::Display* displayFor (juce::Rectangle<int> bounds)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* best = nullptr;
    int bestOverlap = 0;
    for (const auto& d : displays.displays)
    {
        const auto overlap = d.totalArea.getIntersection (bounds);
        const int area = overlap.getWidth() * overlap.getHeight();
        // Displays with no overlap never win. The >= comparison lets a later display take a tie.
        if (area > 0 && area >= bestOverlap)
        {
            bestOverlap = area;
            best = &d;
        }
    }
    return best != nullptr ? best : displays.getPrimaryDisplay();
}

juce::Rectangle<int> KorvaneEditor::windowBoundsOnScreen() const
{
    return getScreenBounds();
}

void KorvaneEditor::fitToScreen()
{
    const auto* display = displayFor (windowBoundsOnScreen());
    if (display == nullptr)
        return;
    const bool open = harmonics != nullptr;
    // The fit uses the usable area of the window's display, less 40 in width and 120 in height.
    // Unlike the drawer's shrink, it is stored as the user's choice.
    const double fit = fitScale (display->userArea.getWidth() - 40, display->userArea.getHeight() - 120, open);
    const auto size = windowSizeForScale (fit, open);
    setBounds (getX(), getY(), size.width, size.height);
    keepScaleAsChosen (fit);
}

juce::Rectangle<int> KorvaneEditor::screenArea() const
{
    const auto* top = getTopLevelComponent();
    // Empty unless the top-level component is on the desktop with a peer, so callers can tell
    // whether the window is on screen yet.
    if (top == nullptr || ! top->isOnDesktop() || top->getPeer() == nullptr)
        return {};
    const auto* display = displayFor (windowBoundsOnScreen());
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

void KorvaneEditor::toggleHarmonics()
{
    auto m = korvaneProcessor.stateMeta();
    // The new state is stored in the meta first. Otherwise the next tick(), which applies the
    // stored state, would undo the toggle.
    m.harmonicsOpen = harmonics == nullptr;
    korvaneProcessor.setStateMeta (m);
    applyDrawer (m.harmonicsOpen);
}

void KorvaneEditor::setDrawerLimits (bool open)
{
    // The window can range from scale 0.1 to 3.0. The fixed aspect ratio keeps grip drags in the
    // canvas's proportions for the current drawer state.
    const auto smallest = windowSizeForScale (0.1, open);
    const auto largest = windowSizeForScale (3.0, open);
    constrainer.setMinimumSize (smallest.width, smallest.height);
    constrainer.setMaximumSize (largest.width, largest.height);
    constrainer.setFixedAspectRatio (kPanelWidth / (open ? kPanelWithDrawerHeight : kPanelHeight));
}

void KorvaneEditor::applyDrawer (bool open)
{
    // Nothing happens when the drawer already matches. That makes tick()'s per-frame call cheap.
    if (open == (harmonics != nullptr))
        return;

    double s = context.scale;
    int arrow = 0;
    if (open)
    {
        harmonics = std::make_unique<HarmonicsPanel> (korvaneProcessor);
        // The drawer sits directly under the panel, at canvas y = kPanelHeight.
        harmonics->setBounds (0, static_cast<int> (kPanelHeight), 1920, static_cast<int> (kDrawerHeight));
        content.addAndMakeVisible (*harmonics);

        // Opening on a small screen would push the drawer off it: shrink, and remember
        // the size to go back to.
        const auto area = screenArea();
        // If the window is not on screen yet, the area is empty and the drawer opens at the
        // current scale.
        if (area.getWidth() > 0 && area.getHeight() > 0)
        {
            const double fit = fitScale (area.getWidth() - 40, area.getHeight() - 120, true);
            // Example: at scale 1.0 with a fit of 0.8, 1.0 is remembered, 0.8 is noted as the
            // fitted scale, and the window opens at 0.8.
            if (s > fit)
            {
                restoreScale = s;
                fittedScale = fit;
                s = fit;
            }
        }
        arrow = -1;
    }
    else
    {
        content.removeChildComponent (harmonics.get());
        harmonics.reset();

        // Only a window still at the shrunk size goes back; one resized meanwhile keeps its size.
        if (restoreScale > 0.0 && std::abs (s - fittedScale) < 0.005)
            s = restoreScale;
        restoreScale = 0.0;
        arrow = +1;
    }

    // The chevron is -1 while the drawer is open and +1 while it is closed, and is repainted only
    // when it changes.
    header.harmonicsButton.setToggleState (open, juce::dontSendNotification);
    if (header.harmonicsButton.getChevron() != arrow)
    {
        header.harmonicsButton.setChevron (arrow);
        header.harmonicsButton.repaint();
    }

    if (manual != nullptr)
    {
        // An open manual is resized to the new canvas height and kept above the drawer.
        manual->setBounds (0, 0, 1920, designHeight (open));
        manual->toFront (true);
    }

    // The limits change before the new size is set, so they match the canvas the window is about
    // to show.
    setDrawerLimits (open);
    const auto size = windowSizeForScale (s, open);
    setBounds (getX(), getY(), size.width, size.height);
}

void KorvaneEditor::showManual()
{
    // Only one manual is shown at a time.
    if (manual != nullptr)
        return;

    // The panel asks from inside its own event handling, so it is removed later, and
    // only if this editor (and the manual) are still there by then.
    manual = std::make_unique<ManualPanel> (content.getLocalBounds(), [this] {
        // The SafePointer turns into null if the editor is deleted before the queued call runs.
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<KorvaneEditor> (this)] {
            if (editor != nullptr)
                editor->closeManual();
        });
    });
    manual->setVisible (true);
    content.addAndMakeVisible (*manual);
    manual->toFront (true);
}

void KorvaneEditor::closeManual()
{
    if (manual == nullptr)
        return;
    content.removeChildComponent (manual.get());
    manual.reset();
    // Focus returns to the control in slot 0 when that control exists.
    if (auto& inputGain = controls[0]; inputGain != nullptr)
        inputGain->grabKeyboardFocus();
}

void KorvaneEditor::tick()
{
    // Applied on every frame, so a drawer state set in the processor's meta by any path shows up
    // here.
    applyDrawer (korvaneProcessor.stateMeta().harmonicsOpen);

    const auto v = korvaneProcessor.currentValues();

    // Slots where makeControl() gave null are skipped.
    for (auto& c : controls)
        if (c != nullptr)
            c->updateFrom (v);
    if (headroomTwinScrew != nullptr)
        headroomTwinScrew->updateFrom (v);

    // msMode at or above 0.5 titles the channel regions Mid and Side.
    const bool ms = v[P::msMode] >= 0.5;
    if (ms != backdrop.midSide)
    {
        backdrop.midSide = ms;
        backdrop.repaint();
    }

    const auto& engine = korvaneProcessor.getEngine();
    meterLeft->setValues (engine.meter (Meter::needle1), engine.meter (Meter::readout1));
    meterRight->setValues (engine.meter (Meter::needle2), engine.meter (Meter::readout2));

    for (auto [lampView, which] : { std::pair { lampTransformer.get(), Meter::transformerLamp },
                                    std::pair { lampTube.get(), Meter::tubeLamp } })
    {
        // lampLevel() keeps the shown level unless the published value has moved by at least 0.01.
        lampView->setLevel (lampLevel (engine.meter (which), lampView->getLevel()));
    }

    const auto slot = korvaneProcessor.getAbCurrent();
    // Each header state is written only when it differs, so a frame with no change touches
    // nothing.
    if (header.aButton.getToggleState() != (slot == AbSlot::A))
        header.aButton.setToggleState (slot == AbSlot::A, juce::dontSendNotification);
    if (header.bButton.getToggleState() != (slot == AbSlot::B))
        header.bButton.setToggleState (slot == AbSlot::B, juce::dontSendNotification);
    const juce::String copyText (slot == AbSlot::A ? "A to B" : "B to A");
    if (header.copyButton.getButtonText() != copyText)
        header.copyButton.setButtonText (copyText);

    const bool undoable = korvaneProcessor.canUndo();
    if (header.undoButton.isEnabled() != undoable)
        header.undoButton.setEnabled (undoable);
    const bool redoable = korvaneProcessor.canRedo();
    if (header.redoButton.isEnabled() != redoable)
        header.redoButton.setEnabled (redoable);

    const auto meta = korvaneProcessor.stateMeta();
    // An empty preset name is shown as "Init".
    const auto name = meta.presetName.empty() ? juce::String ("Init") : juce::String::fromUTF8 (meta.presetName.c_str());
    if (header.presetButton.getButtonText() != name)
        header.presetButton.setButtonText (name);

    const bool modified = korvaneProcessor.isModified();
    if (header.presetButton.hasDot() != modified)
    {
        header.presetButton.setDot (modified);
        header.presetButton.repaint();
    }

    // The size label follows context.scale, which resized() sets.
    const auto sizeText = scaleText (context.scale);
    if (header.sizeButton.getButtonText() != sizeText)
        header.sizeButton.setButtonText (sizeText);

    // The drawer is updated only while it exists.
    if (harmonics != nullptr)
        harmonics->update (v);
}

} // namespace orlo::ui
