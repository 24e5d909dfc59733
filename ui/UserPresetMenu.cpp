/*
 * Fills the user group of a popup menu from the preset folder tree and maps item ids back to their
 * choices. Each preset or more item gets id kFirstItem plus its index in the shared choices
 * vector, and choiceFor reverses that mapping, so ids resolve only against the last menu built.
 */
#include "ui/UserPresetMenu.h"

#include "model/DisplayText.h"
#include "model/PresetFolder.h"

namespace orlo::ui
{

namespace
{

// Runs the raw name through displayText, then decodes the result as UTF-8 for JUCE.
juce::String shown (const std::string& raw) { return juce::String::fromUTF8 (displayText (raw).c_str()); }

} // namespace

void UserPresetMenu::addTo (juce::PopupMenu& menu, const std::string& folder, const std::string& currentName)
{
    // Clearing first restarts ids at kFirstItem, so ids from an earlier menu no longer resolve.
    choices.clear();
    menu.addSectionHeader (kTitle);

    const auto listed = userpresets::list (folder);
    if (listed.folders.empty() && listed.presets.empty())
    {
        // The disabled placeholder uses kFirstItem - 1, which lies outside the range choiceFor
        // maps, so it resolves to null.
        menu.addItem (kFirstItem - 1, kNone, false, false);
        return;
    }

    // Menus are filled bottom up: a submenu is added whole.
    const std::function<void (juce::PopupMenu&, const userpresets::Folder&)> fill =
        [this, &fill, &currentName] (juce::PopupMenu& into, const userpresets::Folder& f)
    {
        for (const auto& sub : f.folders)
        {
            juce::PopupMenu subMenu;
            fill (subMenu, sub);
            into.addSubMenu (shown (sub.name), subMenu);
        }
        for (const auto& preset : f.presets)
        {
            choices.push_back ({ Choice::Kind::preset, preset.path });
            // Ids run across all submenus through the shared vector, so the first preset gets 2000
            // and the next 2001. Every preset whose display name equals currentName is ticked.
            into.addItem (kFirstItem + static_cast<int> (choices.size()) - 1, shown (preset.name), true,
                          displayText (preset.name) == currentName);
        }
        if (f.more)
        {
            choices.push_back ({ Choice::Kind::more, f.path });
            into.addItem (kFirstItem + static_cast<int> (choices.size()) - 1, juce::String::fromUTF8 (kMore));
        }
    };
    fill (menu, listed);
}

const UserPresetMenu::Choice* UserPresetMenu::choiceFor (int itemId) const
{
    // Widened to long before subtracting; for example, id 2003 gives index 3, valid only when
    // there are at least four choices, while 1999 gives -1 and returns null.
    const auto index = static_cast<long> (itemId) - kFirstItem;
    return index >= 0 && index < static_cast<long> (choices.size()) ? &choices[static_cast<size_t> (index)] : nullptr;
}

} // namespace orlo::ui
