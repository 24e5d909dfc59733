#pragma once

// A button of the header bar: a rounded plate with its text, optionally a status dot,
// an accent outline, a book icon or a chevron. Its toggle state is the lit look.

#include <juce_gui_basics/juce_gui_basics.h>

namespace orlo::ui
{

class HeaderButton : public juce::Button
{
public:
    explicit HeaderButton (const juce::String& buttonText);

    void setDot (bool on);
    void setAccent (bool on);
    void setBookIcon (bool on);
    // 0 none; positive points down, negative points up.
    void setChevron (int direction);

    bool hasDot() const noexcept { return dot; }
    bool hasAccent() const noexcept { return accent; }
    bool hasBookIcon() const noexcept { return bookIcon; }
    int getChevron() const noexcept { return chevron; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool dot = false;
    bool accent = false;
    bool bookIcon = false;
    int chevron = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderButton)
};

} // namespace orlo::ui
