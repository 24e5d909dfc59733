/*
 * Builds the header strip and wires each button either to the processor (A/B, copy, undo, redo,
 * Init) or to a callback the editor hands in (size, fit, manual, Harmonics drawer). The preset and
 * size menus use integer item ids, which presetMenuChosen and scaleMenuChosen map back to actions.
 * The user preset items are recorded in userPresets when presetMenu builds the menu and looked up
 * again when a choice comes in, so a choice is always read against the menu built last. Menus and
 * file dialogs answer asynchronously behind SafePointer guards, and a failure message from a
 * preset file operation is shown through warn.
 */
#include "ui/HeaderBar.h"

#include "model/FactoryPresets.h"
#include "model/PresetFolder.h"
#include "ui/DetachedProcess.h"
#include "ui/Look.h"
#include "ui/PresetFiles.h"

#include <cmath>

namespace orlo::ui
{

namespace
{

// Where a button sits along the header, and its tooltip. All buttons share the same top and
// height.
struct ButtonPlace
{
    int x, width;
    juce::String tip;
};

// The size button's tip names the steps its menu offers, from the same list.
juce::String sizeTip()
{
    // A list holding 0.5 and 1.0, for example, reads "50%, 100%".
    juce::StringArray steps;
    for (const double step : kScalePresets)
        steps.add (scaleText (step));
    return "Window size: " + steps.joinIntoString (", ") + ", or fit to this screen. You can also drag the window corner.";
}

} // namespace

juce::String scaleText (double scale)
{
    // Rounds to a whole percent: 0.333 becomes "33%" and 1.5 becomes "150%".
    return juce::String (juce::roundToInt (scale * 100.0)) + "%";
}

HeaderBar::HeaderBar (KorvaneProcessor& p,
                      std::function<void (double)> setScale,
                      std::function<void()> fitToScreen,
                      std::function<double()> currentScale,
                      std::function<void()> showManual,
                      std::function<void()> toggleHarmonics)
    : processor (p),
      onSetScale (std::move (setScale)),
      onFitToScreen (std::move (fitToScreen)),
      onCurrentScale (std::move (currentScale)),
      onShowManual (std::move (showManual)),
      onToggleHarmonics (std::move (toggleHarmonics))
{
    // Fixed in the panel's design units: 28 in from the left, 1864 wide and 85 tall. paint draws
    // to these same numbers.
    setBounds (28, 0, 1864, 85);

    // One table gives each button its place and its tip. The three loops below add, tip and
    // position the buttons in table order.
    const std::array<std::pair<HeaderButton*, ButtonPlace>, 12> buttons { {
        { &harmonicsButton, { 1552, 150, "Open or close the Harmonics drawer: the live spectrum, and what Korvane is adding as the level rises." } },
        { &aButton, { 418, 52, "Settings A. Switching keeps both sets of settings; the first visit to B starts as a copy of what you hear now." } },
        { &bButton, { 478, 52, "Settings B." } },
        { &copyButton, { 538, 92, "Copy the settings you hear now into the other slot." } },
        { &presetButton, { 652, 300, "The loaded preset. A dot means the settings have changed since it was loaded or saved. Click for the factory presets or to load a preset file." } },
        { &undoButton, { 974, 82, "Undo the last change (one gesture, preset or Init)." } },
        { &redoButton, { 1064, 82, "Redo." } },
        { &initButton, { 1154, 76, "Set every control to its starting value. One undo step." } },
        { &loadButton, { 1252, 78, "Load a preset file." } },
        { &saveButton, { 1338, 78, "Save the current settings as a preset file." } },
        { &sizeButton, { 1438, 92, sizeTip() } },
        { &manualButton, { 1716, 124, "Open the manual: how every control works, the keyboard and mouse, presets, and your host." } },
    } };

    for (auto& [button, place] : buttons)
        addAndMakeVisible (*button);

    harmonicsButton.setChevron (+1);

    for (auto& [button, place] : buttons)
        button->setTooltip (place.tip);
    aButton.setToggleable (false);
    bButton.setToggleable (false);

    manualButton.setBookIcon (true);
    manualButton.setAccent (true);

    harmonicsButton.onClick = [this] { if (onToggleHarmonics) onToggleHarmonics(); };
    aButton.onClick = [this] { processor.abSwitch (AbSlot::A); };
    bButton.onClick = [this] { processor.abSwitch (AbSlot::B); };
    copyButton.onClick = [this] { processor.abCopy(); };
    presetButton.onClick = [this] { showPresetMenu(); };
    undoButton.onClick = [this] { processor.undo(); };
    redoButton.onClick = [this] { processor.redo(); };
    // Init goes through the same call as a factory preset, with the default set and the name
    // "Init".
    initButton.onClick = [this] { processor.applyUserSet (ParameterSet::defaults(), "Init"); };
    loadButton.onClick = [this] { chooseLoad(); };
    saveButton.onClick = [this] { chooseSave(); };
    sizeButton.onClick = [this] { showScaleMenu(); };
    manualButton.onClick = [this] { if (onShowManual) onShowManual(); };

    // Every button is 44 tall at y 20, which leaves 20 units above it and 21 below it in the
    // 85-tall strip.
    for (auto& [button, place] : buttons)
        button->setBounds (place.x, 20, place.width, 44);
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFFFFB447));
    g.setFont (look::serif (26.0f, true, 0.02f));
    g.drawText ("Pellorin", juce::Rectangle<float> (24.0f, 10.0f, 300.0f, 32.0f), juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xFFD9DEE8));
    g.setFont (look::sans (15.0f, true, 0.42f));
    g.drawText ("KORVANE", juce::Rectangle<float> (26.0f, 44.0f, 300.0f, 22.0f), juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0x738F9BB2));
    // A one-unit rule along the bottom row of the strip, across its full width.
    g.drawLine (0.0f, 84.0f, 1864.0f, 84.0f, 1.0f);
}

juce::PopupMenu HeaderBar::presetMenu() const
{
    const auto& presets = factoryPresets();
    const auto current = processor.stateMeta().presetName;

    juce::PopupMenu menu;
    // Factory items take ids 1 to N in list order. A section header opens each run of equal group
    // names, with a separator before every header but the first. For example, groups "Bass",
    // "Bass", "Keys" give header Bass, items 1 and 2, a separator, header Keys, then item 3.
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        if (i == 0 || juce::String (preset.group) != juce::String (presets[i - 1].group))
        {
            if (i > 0)
                menu.addSeparator();
            menu.addSectionHeader (juce::String::fromUTF8 (preset.group));
        }
        // An item is ticked when its name equals the loaded preset's name.
        menu.addItem (static_cast<int> (i) + 1, juce::String::fromUTF8 (preset.name), true, current == preset.name);
    }
    menu.addSeparator();
    // Also records what each user item stands for. userPresets is mutable so that this const
    // builder can do so.
    userPresets.addTo (menu, userpresets::folder(), current);
    menu.addSeparator();
    menu.addItem (kLoadFileItem, "Load a preset file...", true, false);
    menu.addItem (kShowFolderItem, "Show preset folder", true, false);
    return menu;
}

juce::PopupMenu HeaderBar::scaleMenu() const
{
    // With no callback the current scale is 0, so no positive step is ticked.
    const double current = onCurrentScale ? onCurrentScale() : 0.0;
    juce::PopupMenu menu;
    for (size_t i = 0; i < kScalePresets.size(); ++i)
    {
        const double p = kScalePresets[i];
        // A step is ticked within 0.005 of the current scale, so 0.7502 still ticks a 0.75 step
        // while 0.76 does not.
        menu.addItem (static_cast<int> (i) + 1, scaleText (p), true,
                      std::abs (current - p) < 0.005);
    }
    menu.addSeparator();
    menu.addItem (kFitToScreenItem, "Fit to screen", true, false);
    return menu;
}

void HeaderBar::presetMenuChosen (int result)
{
    const auto& presets = factoryPresets();
    // The ranges are tried in order: factory ids, then the two fixed items, then the user items. A
    // dismissed menu returns 0, which matches no factory id.
    if (result >= 1 && result <= static_cast<int> (presets.size()))
    {
        const auto& preset = presets[static_cast<size_t> (result - 1)];
        processor.applyUserSet (preset.values, preset.name);
    }
    else if (result == kLoadFileItem)
    {
        chooseLoad();
    }
    else if (result == kShowFolderItem)
    {
        showPresetFolder();
    }
    else if (const auto* choice = userPresets.choiceFor (result))
    {
        // A "more" item opens the Load dialog in its folder. Any other user item loads its file at
        // once and shows any failure.
        if (choice->kind == UserPresetMenu::Choice::Kind::more)
            chooseLoadIn (juce::File (juce::String::fromUTF8 (choice->path.c_str())));
        else if (const auto message = presetfile::load (processor, choice->path); message.isNotEmpty())
            warn (presetfile::kLoadFailedTitle, message);
    }
}

void HeaderBar::scaleMenuChosen (int result)
{
    // Ids 1 to N are the scale steps in order, so id 2 selects kScalePresets[1].
    if (result >= 1 && result <= static_cast<int> (kScalePresets.size()))
    {
        if (onSetScale)
            onSetScale (kScalePresets[static_cast<size_t> (result - 1)]);
    }
    else if (result == kFitToScreenItem)
    {
        if (onFitToScreen)
            onFitToScreen();
    }
}

// Shows the menu asynchronously in the header's look, placed against target. chosen is the member
// function that receives the result.
void HeaderBar::showMenu (juce::PopupMenu menu, juce::Component& target, void (HeaderBar::*chosen) (int))
{
    // The choice may come back after the header is gone.
    juce::Component::SafePointer<HeaderBar> self (this);
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [self, chosen] (int result) {
                            // If the header has already been deleted, the result is dropped.
                            if (self != nullptr)
                                (self.getComponent()->*chosen) (result);
                        });
}

void HeaderBar::showPresetMenu() { showMenu (presetMenu(), presetButton, &HeaderBar::presetMenuChosen); }

void HeaderBar::showScaleMenu() { showMenu (scaleMenu(), sizeButton, &HeaderBar::scaleMenuChosen); }

void HeaderBar::chooseLoad() { chooseLoadIn (presetfile::userFolder()); }

void HeaderBar::chooseLoadIn (const juce::File& folder)
{
    launchChooser ("Load a preset", folder, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   &HeaderBar::loadChosen);
}

void HeaderBar::chooseSave()
{
    const auto suggested = presetfile::suggestedFile (presetfile::userFolder(), processor.stateMeta().presetName);
    launchChooser ("Save the settings as a preset", suggested,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   &HeaderBar::saveChosen);
}

void HeaderBar::launchChooser (const juce::String& title, const juce::File& start, int chooserFlags,
                               void (HeaderBar::*chosen) (const juce::File&))
{
    // The answer may come back after the header is gone. A new dialog replaces one still open.
    chooser.reset();
    juce::Component::SafePointer<HeaderBar> self (this);
    // The file pattern is "*" followed by the preset extension.
    chooser = std::make_unique<FileDialog> (*this, title, start, juce::String ("*") + presetfile::kExtension, chooserFlags,
                                            [self, chosen] (const juce::File& file) {
                                                if (self != nullptr)
                                                    (self.getComponent()->*chosen) (file);
                                            });
}

void HeaderBar::loadChosen (const juce::File& file)
{
    // An empty message means the load succeeded. Any other message is shown as a warning.
    const auto message = presetfile::load (processor, file);
    if (message.isNotEmpty())
        warn (presetfile::kLoadFailedTitle, message);
}

void HeaderBar::saveChosen (const juce::File& file)
{
    const auto message = presetfile::save (processor, file);
    if (message.isNotEmpty())
        warn (presetfile::kSaveFailedTitle, message);
}

void HeaderBar::warn (const juce::String& title, const juce::String& message)
{
#if JUCE_MAC
    // On macOS the system's message box is used, anchored to this header.
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, this);
#else
    // In the panel's look and scale: the box takes both from the header it belongs to.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
#endif
}

void HeaderBar::showPresetFolder()
{
    // The folder goes to xdg-open as an argument of its own: its name may hold anything.
    const auto folder = presetfile::userFolder();
    // Returns false only when xdg-open could not be found or started. Whatever it does with the
    // folder afterwards is not reported back.
    if (! launchDetached ({ "xdg-open", folder.getFullPathName().toStdString() }))
        warn ("Could not show the preset folder", "xdg-open could not be started.");
}

} // namespace orlo::ui
