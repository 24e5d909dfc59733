#pragma once

// The panel's look for everything the framework draws around it: popup menus, tooltips,
// alert windows, the file dialog and the readouts' text entry. Navy faces, amber and cyan
// accents and the panel's text faces, at the panel's scale: a menu opened from a panel
// at 200 % is drawn at 200 %. One instance per editor, which every child inherits.

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlo::ui
{

class PanelLook : public juce::LookAndFeel_V4
{
public:
    PanelLook();

    // The window scale of the panel this look serves; the editor keeps it current.
    void setScale (double newScale) noexcept;
    float getScale() const noexcept { return scale; }

    // Menus scale with the component they open from; sizes here are in design units.
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Tooltips are children of the unscaled editor window, so they scale themselves.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Alert windows take the scale of the component they belong to.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

private:
    float scale = 1.0f;
};

// A tooltip laid out in design units: when the tip has more than one line and its first
// line reads "Name: value", the name is bold and the value amber; the rest is plain.
juce::TextLayout tooltipLayout (const juce::String& text);

} // namespace orlo::ui
