#pragma once

// The embedded user manual shown over the panel: a dimmed backdrop across the whole
// canvas and on it a sheet with a contents list and the scrolling, typeset text. The
// manual is parsed and laid out once, at construction; afterwards only the scroll
// position and the highlighted contents row change. The panel never deletes itself: it
// asks its owner to close it through the close callback.

#include "manual/ManualDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::ui
{

class ManualPanel : public juce::Component
{
public:
    // One line of the contents list.
    struct Section
    {
        std::string title;       // UTF-8
        std::uint64_t block = 0; // index into the panel's blocks (and the body's items)
    };

    // The whole manual typeset once; it takes no mouse input, so clicks over the text
    // reach the panel, which knows they fell on the sheet.
    class Body : public juce::Component
    {
    public:
        // One laid-out block; items correspond one to one to the blocks.
        struct Item
        {
            std::int32_t kind = 0;
            std::int32_t number = 0;
            float top = 0.0f;
            float height = 0.0f;
            float indent = 0.0f;
            juce::TextLayout layout;
        };

        explicit Body (const std::vector<manual::Block>* blocks);
        ~Body() override;

        // Typesets every block for the given width and sizes the body to hold them all.
        void layOut (int width);
        void paint (juce::Graphics&) override;

        const std::vector<manual::Block>* blocks;
        std::vector<Item> items;
        std::int32_t width = 0;
    };

    // Reports every change of what it shows, however the scroll came about.
    class View : public juce::Viewport
    {
    public:
        View();
        ~View() override;
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

        std::function<void()> onVisibleAreaChanged;
    };

    // The manual embedded in the plug-in.
    ManualPanel (juce::Rectangle<int> bounds, std::function<void()> onClose);
    // The given manual text instead; empty text gives an empty manual.
    ManualPanel (juce::Rectangle<int> bounds, std::function<void()> onClose, std::string_view manualText);
    ~ManualPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void parentHierarchyChanged() override;
    void focusGained (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // Highlights the section being read: the last one whose heading has come within 40
    // units of the top of the view, or the last one once the view is at the end.
    void updateCurrent();
    // Scrolls so that the section's heading sits 12 units below the top of the view.
    void goToSection (std::size_t index);

    // For tests: what the panel shows.
    std::int32_t currentSection() const noexcept { return current; }
    const std::vector<Section>& getSections() const noexcept { return sections; }
    const std::vector<manual::Block>& getBlocks() const noexcept { return blocks; }
    std::size_t numRows() const noexcept { return rows.size(); }
    juce::Button& row (std::size_t index) const noexcept { return *rows[index]; }
    bool isRowSelected (std::size_t index) const noexcept;
    juce::Button& getCloseButton() const noexcept { return *closeButton; }
    Body& getBody() const noexcept { return *body; }
    View& getView() const noexcept { return *view; }
    juce::Rectangle<int> getSheet() const noexcept { return sheet; }

private:
    std::function<void()> onClose;
    juce::Rectangle<int> sheet;
    std::vector<manual::Block> blocks;
    std::vector<Section> sections;
    std::unique_ptr<Body> body;
    std::unique_ptr<View> view;
    std::vector<std::unique_ptr<juce::Button>> rows;
    std::unique_ptr<juce::Button> closeButton;
    std::int32_t current = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualPanel)
};

} // namespace orlo::ui
