#pragma once

// The "User" group of the preset menu: the user's preset folder read when the menu
// opens, subfolders as submenus, and what each of its items leads to.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace orlo::ui
{

class UserPresetMenu
{
public:
    static constexpr int kFirstItem = 2000;
    static constexpr const char* kTitle = "User";
    static constexpr const char* kNone = "No presets saved yet";
    static constexpr const char* kMore = "More\xE2\x80\xA6";

    struct Choice
    {
        enum class Kind
        {
            preset, // load the file at path
            more    // open the load dialog in the folder at path
        } kind;
        std::string path;
    };

    // Reads the folder and adds the group, ticking presets named currentName; the items
    // of an earlier menu are forgotten.
    void addTo (juce::PopupMenu& menu, const std::string& folder, const std::string& currentName);

    // What an item of the last menu stands for; null for any other id.
    const Choice* choiceFor (int itemId) const;

private:
    std::vector<Choice> choices;
};

} // namespace orlo::ui
