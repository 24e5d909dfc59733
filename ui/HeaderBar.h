#pragma once

// The strip across the top of the panel: the maker's mark and title, A/B and copy, the
// preset name and menu, Undo, Redo, Init, preset files, the window size, the Harmonics
// drawer and the manual. What the buttons show is pushed in by the editor every frame.

#include "plugin/PluginProcessor.h"
#include "ui/FileDialog.h"
#include "ui/HeaderButton.h"
#include "ui/Layout.h"
#include "ui/UserPresetMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace orlo::ui
{

// A window scale as the size button and its menu show it: "75%".
juce::String scaleText (double scale);

class HeaderBar : public juce::Component
{
public:
    static constexpr int kLoadFileItem = 1000;
    static constexpr int kShowFolderItem = 1001;
    static constexpr int kFitToScreenItem = 100;

    HeaderBar (KorvaneProcessor& p,
               std::function<void (double)> setScale,
               std::function<void()> fitToScreen,
               std::function<double()> currentScale,
               std::function<void()> showManual,
               std::function<void()> toggleHarmonics);
    ~HeaderBar() override;

    void paint (juce::Graphics&) override;

    void showPresetMenu();
    void showScaleMenu();
    void chooseLoad();
    void chooseLoadIn (const juce::File& folder);
    void chooseSave();

    // The menus as shown, and what choosing an item of each does.
    juce::PopupMenu presetMenu() const;
    juce::PopupMenu scaleMenu() const;
    void presetMenuChosen (int result);
    void scaleMenuChosen (int result);

    // The Load or Save dialog while it is open.
    FileDialog* getChooser() const noexcept { return chooser.get(); }

    // What the file dialogs' callbacks do with the chosen file; failures show a warning box.
    void loadChosen (const juce::File& file);
    void saveChosen (const juce::File& file);

    KorvaneProcessor& processor;
    std::function<void (double)> onSetScale;
    std::function<void()> onFitToScreen;
    std::function<double()> onCurrentScale;
    std::function<void()> onShowManual;
    std::function<void()> onToggleHarmonics;

    HeaderButton harmonicsButton { "Harmonics" };
    HeaderButton aButton { "A" };
    HeaderButton bButton { "B" };
    HeaderButton copyButton { "A to B" };
    HeaderButton presetButton { "Init" };
    HeaderButton undoButton { "Undo" };
    HeaderButton redoButton { "Redo" };
    HeaderButton initButton { "Init" };
    HeaderButton loadButton { "Load" };
    HeaderButton saveButton { "Save" };
    HeaderButton sizeButton { "50%" };
    HeaderButton manualButton { "Manual" };

private:
    void showMenu (juce::PopupMenu menu, juce::Component& target, void (HeaderBar::*chosen) (int));
    void launchChooser (const juce::String& title, const juce::File& start, int chooserFlags,
                        void (HeaderBar::*chosen) (const juce::File&));
    void warn (const juce::String& title, const juce::String& message);
    void showPresetFolder();

    std::unique_ptr<FileDialog> chooser;
    mutable UserPresetMenu userPresets; // what the last preset menu's user items stand for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};

} // namespace orlo::ui
