#pragma once

// The plug-in's window: the fixed design canvas mapped onto a window of any size by one
// transform, the header, the Harmonics drawer and the per-frame update. Nothing lasting
// lives here: values, preset name, window scale and drawer state stay in the processor,
// and a new editor rebuilds itself from them.

#include "plugin/PluginProcessor.h"
#include "ui/ControlBase.h"
#include "ui/HeaderBar.h"
#include "ui/LedView.h"
#include "ui/MeterView.h"
#include "ui/PanelLook.h"
#include "ui/UiAssets.h"
#include "ui/UiContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace orlo::ui
{

class HarmonicsPanel;
class ManualPanel;

// The chassis and the region frames behind every control.
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (UiContext* c);
    ~Backdrop() override;
    void paint (juce::Graphics&) override;

    UiContext* context;
    // Channel regions titled MID and SIDE instead of LEFT and RIGHT.
    bool midSide = false;
};

// The corner handle; a child of the editor itself, so always 24 × 24 screen points.
class ResizeGrip : public juce::ResizableCornerComponent
{
public:
    ResizeGrip (juce::Component* target, juce::ComponentBoundsConstrainer* constrainer);
    ~ResizeGrip() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Called once a drag of the grip has ended.
    std::function<void()> onDragged;
};

class KorvaneEditor : public juce::AudioProcessorEditor
{
public:
    explicit KorvaneEditor (KorvaneProcessor& p);
    ~KorvaneEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Brings every component up to date with the processor; once per displayed frame.
    void tick();
    void applyDrawer (bool open);
    // The usable area of the display showing the window; empty while it is not on screen.
    juce::Rectangle<int> screenArea() const;
    void showManual();

    // For tests and the header: what the window shows.
    double currentScale() const noexcept { return context.scale; }
    bool isDrawerOpen() const noexcept { return harmonics != nullptr; }
    juce::Component* drawer() const noexcept;
    HeaderBar& getHeader() noexcept { return header; }
    Backdrop& getBackdrop() noexcept { return backdrop; }
    juce::Component& getContent() noexcept { return content; }
    ControlBase* control (P p) const noexcept { return controls[static_cast<size_t> (toIndex (p))].get(); }
    ControlBase* headroomTwinControl() const noexcept { return headroomTwinScrew.get(); }
    MeterView& meter (bool left) const noexcept { return left ? *meterLeft : *meterRight; }
    LedView& lamp (bool transformer) const noexcept { return transformer ? *lampTransformer : *lampTube; }
    juce::ComponentBoundsConstrainer& getSizeLimits() noexcept { return constrainer; }
    juce::Component* getGrip() const noexcept { return grip.get(); }
    ManualPanel* getManual() const noexcept { return manual.get(); }
    PanelLook& getPanelLook() noexcept { return look; }

    // Resizes the window to a scale, as the drawer and the first fit do.
    void setScale (double scale);
    // The size menu's choices: the size becomes the one later editors open at.
    void chooseScale (double scale);
    void fitToScreen();
    void toggleHarmonics();

private:
    // The user has picked this size: it is what later editors open at, whatever a host or
    // window manager makes of the window meanwhile.
    void keepScaleAsChosen (double scale);
    // The scale this editor opens at: the stored one if the user chose it, else one that
    // suits the screen.
    static double openingScale (const StateMeta& meta);

    // Removes the manual once its close message arrives; focus goes back to the panel.
    void closeManual();
    void setDrawerLimits (bool open);
    juce::Rectangle<int> windowBoundsOnScreen() const;

    // The same object as AudioProcessorEditor::processor, with its own type.
    KorvaneProcessor& korvaneProcessor;
    juce::SharedResourcePointer<UiAssets> assets;
    UiContext context;
    PanelLook look;
    juce::ComponentBoundsConstrainer constrainer;
    juce::Component content;
    Backdrop backdrop;
    std::array<std::unique_ptr<ControlBase>, kNumParams> controls;
    std::unique_ptr<ControlBase> headroomTwinScrew;
    std::unique_ptr<MeterView> meterLeft, meterRight;
    std::unique_ptr<LedView> lampTransformer, lampTube;
    HeaderBar header;
    std::unique_ptr<HarmonicsPanel> harmonics;
    double restoreScale = 0.0;
    double fittedScale = 0.0;
    std::unique_ptr<ManualPanel> manual;
    std::unique_ptr<ResizeGrip> grip;
    juce::TooltipWindow tooltips;
    juce::VBlankAttachment vblank;
    // The size nobody chose is fitted again, once, to the display the window lands on.
    bool firstSizePending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneEditor)
};

// The level a lamp shows for a published value: not-finite is dark, the rest is limited
// to 0..1, and a move of less than 0.01 from what is shown is not worth a repaint.
double lampLevel (double published, double shown) noexcept;

// The display whose total area overlaps `bounds` most (the later one on a tie), else the
// main display; null when no display is known.
const juce::Displays::Display* displayFor (juce::Rectangle<int> bounds);

} // namespace orlo::ui
