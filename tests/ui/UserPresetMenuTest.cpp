// The preset menu's "User" group: read from the user's preset folder when the menu
// opens, subfolders as submenus, names from disk shown safely, a chosen file checked
// and loaded as one step, the folder made when Load or Save needs it, and "Show preset
// folder" handing it to xdg-open.

#include "PanelHarness.h"

#include "model/FactoryPresets.h"
#include "model/PresetFolder.h"
#include "model/StateDocument.h"
#include "ui/HeaderBar.h"
#include "ui/PresetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;
using orlo::P;
using orlo::ParameterSet;
using orlo::ui::HeaderBar;
using orlo::ui::UserPresetMenu;

struct MenuEntry
{
    juce::String path; // submenu titles and the item text joined with "/"
    int id;
    bool enabled, ticked;
};

// The "User" header and every item after it, submenus flattened.
std::vector<MenuEntry> userEntries (const juce::PopupMenu& menu, const juce::String& prefix = {})
{
    std::vector<MenuEntry> out;
    bool inUserGroup = ! prefix.isEmpty();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader && item.text == UserPresetMenu::kTitle)
        {
            inUserGroup = true;
            out.push_back ({ "[" + item.text + "]", 0, false, false });
        }
        else if (! inUserGroup || item.isSeparator)
            continue;
        else if (item.subMenu != nullptr)
        {
            for (auto& e : userEntries (*item.subMenu, prefix + item.text + "/"))
                out.push_back (e);
        }
        else
            out.push_back ({ prefix + item.text, item.itemID, item.isEnabled, item.isTicked });
    }
    return out;
}

juce::String texts (const std::vector<MenuEntry>& entries)
{
    juce::StringArray out;
    for (const auto& e : entries)
        out.add (e.path);
    return out.joinIntoString ("|");
}

class UserPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* before = std::getenv ("XDG_DATA_HOME");
        savedDataHome = before != nullptr ? before : "";
        ASSERT_TRUE (dataHome.createDirectory());
        ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
        folder = fs::path (orlo::userpresets::folder());
        mine[P::knee] = 0.9;
    }

    void TearDown() override
    {
        ::setenv ("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        dataHome.deleteRecursively();
    }

    void write (const std::string& name, const std::string& bytes)
    {
        fs::create_directories ((folder / name).parent_path());
        std::ofstream (folder / name, std::ios::binary) << bytes;
    }

    void writePreset (const std::string& name) { write (name, orlo::serialiseState (mine, {})); }

    // The title of the warning box the header opened, once it shows; the box is closed
    // here, before the header goes. Empty when no box came.
    juce::String closeWarning()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        // A loaded machine can take seconds to map the box; waiting longer costs nothing once it is up.
        if (! orlo::test::pumpUntil ([&modal] { return modal.getNumModalComponents() > 0; }, 15000))
            return {};
        auto* box = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0));
        const auto title = box != nullptr ? box->getName() : juce::String();
        modal.cancelAllModalComponents();
        orlo::test::pumpUntil ([&modal] { return modal.getNumModalComponents() == 0; });
        orlo::test::settle();
        return title;
    }

    juce::File dataHome { juce::File::createTempFile ("korvane-data") };
    std::string savedDataHome;
    fs::path folder;
    ParameterSet mine = ParameterSet::defaults();
    KorvaneProcessor processor;
    HeaderBar header { processor, {}, {}, {}, {}, {} };
};

TEST_F (UserPresets, FollowTheFactoryGroupsAndLoadAsOneStep)
{
    writePreset ("Mine/Bar Glue.korvane");
    writePreset ("Mine/Drums/Room.korvane");
    writePreset ("Alpha.korvane");
    writePreset ("Tab\tand \xFF.korvane");
    write ("readme.txt", "not a preset");

    const auto entries = userEntries (header.presetMenu());
    EXPECT_EQ (texts (entries), "[User]|Mine/Drums/Room|Mine/Bar Glue|Alpha|Tab\xEF\xBF\xBD" "and \xEF\xBF\xBD"
                                "|Load a preset file...|Show preset folder");

    const auto& barGlue = entries[2];
    processor.applyUserSet (orlo::factoryPresets()[0].values, "Gentle Glue");
    header.presetMenuChosen (barGlue.id);
    EXPECT_EQ (processor.currentValues(), mine);
    EXPECT_EQ (processor.stateMeta().presetName, "Bar Glue");
    EXPECT_FALSE (processor.isModified());
    processor.undo();
    EXPECT_EQ (processor.currentValues(), orlo::factoryPresets()[0].values);

    // The chosen name is ticked the next time the menu opens.
    processor.redo();
    for (const auto& e : userEntries (header.presetMenu()))
        EXPECT_EQ (e.ticked, e.path == "Mine/Bar Glue") << e.path;

    // A name that is no valid text still reaches its file, and names the preset safely.
    header.presetMenuChosen (entries[4].id);
    EXPECT_EQ (processor.stateMeta().presetName, "Tab\xEF\xBF\xBD" "and \xEF\xBF\xBD");
}

TEST_F (UserPresets, AFileSpoiledAfterTheMenuOpenedChangesNothing)
{
    writePreset ("Alpha.korvane");
    const auto entries = userEntries (header.presetMenu());
    ASSERT_EQ (entries[1].path, "Alpha");
    write ("Alpha.korvane", "spoiled");

    processor.applyUserSet (orlo::factoryPresets()[0].values, "Gentle Glue");
    header.presetMenuChosen (entries[1].id);
    EXPECT_EQ (processor.currentValues(), orlo::factoryPresets()[0].values);
    EXPECT_EQ (processor.stateMeta().presetName, "Gentle Glue");

    // It says why, in a box of its own.
    EXPECT_EQ (closeWarning(), orlo::ui::presetfile::kLoadFailedTitle);
}

TEST_F (UserPresets, AnEmptyOrUnusableFolderStillOpensTheMenu)
{
    const auto none = "[User]|No presets saved yet|Load a preset file...|Show preset folder";
    EXPECT_EQ (texts (userEntries (header.presetMenu())), none);

    fs::create_directories (folder.parent_path());
    std::ofstream (folder) << "a file where the folder should be";
    ASSERT_TRUE (fs::is_regular_file (folder));
    EXPECT_EQ (texts (userEntries (header.presetMenu())), none);
    EXPECT_EQ (orlo::ui::presetfile::userFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (UserPresets, AFullFolderEndsInMoreWhichLoadsFromThere)
{
    for (size_t i = 0; i <= orlo::userpresets::kMostEntries; ++i)
        writePreset ("Many/p" + std::to_string (1000 + i) + ".korvane");

    UserPresetMenu group;
    juce::PopupMenu menu;
    group.addTo (menu, folder.string(), {});
    const auto entries = userEntries (menu);
    ASSERT_EQ (entries.size(), orlo::userpresets::kMostEntries + 2);
    EXPECT_EQ (entries[1].path, "Many/p1000");
    const auto& more = entries.back();
    EXPECT_EQ (more.path, "Many/More\xE2\x80\xA6");

    const auto* choice = group.choiceFor (more.id);
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->kind, UserPresetMenu::Choice::Kind::more);
    EXPECT_EQ (choice->path, (folder / "Many").string());
    EXPECT_EQ (group.choiceFor (more.id + 1), nullptr);
}

TEST_F (UserPresets, LoadAndSaveMakeTheFolder)
{
    ASSERT_FALSE (fs::exists (folder));
    const auto made = orlo::ui::presetfile::userFolder();
    EXPECT_EQ (made.getFullPathName().toStdString(), folder.string());
    EXPECT_TRUE (fs::is_directory (folder));
}

// "Show preset folder" as the menu runs it: the folder is made first and reaches
// xdg-open as one argument, byte for byte, with nothing a shell would act on acted on.
TEST_F (UserPresets, ShowPresetFolderHandsTheFolderToXdgOpenAsOneArgument)
{
    const auto bin = dataHome.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto record = dataHome.getChildFile ("argv");
    const auto xdgOpen = bin.getChildFile ("xdg-open");
    // It writes how many arguments it got, each of them, and whether the first was a
    // folder by the time it ran.
    ASSERT_TRUE (xdgOpen.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".tmp'\n"
                                          "[ -d \"$1\" ] && echo folder >> '" + record.getFullPathName() + ".tmp'\n"
                                          "mv '" + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n",
                                          false, false, "\n"));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));

    const char* pathBefore = std::getenv ("PATH");
    const std::string savedPath = pathBefore != nullptr ? pathBefore : "";
    ::setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + savedPath).c_str(), 1);

    // The data folder's name holds what a shell would split, substitute or run.
    const auto strange = dataHome.getChildFile ("it's \"my\" $(touch pwned); touch pwned2 `touch pwned3`");
    ::setenv ("XDG_DATA_HOME", strange.getFullPathName().toRawUTF8(), 1);
    const auto presets = fs::path (orlo::userpresets::folder());
    ASSERT_FALSE (fs::exists (presets));

    header.presetMenuChosen (HeaderBar::kShowFolderItem);
    EXPECT_TRUE (fs::is_directory (presets));
    EXPECT_TRUE (orlo::test::pumpUntil ([&record] { return record.existsAsFile(); }, 10000));
    EXPECT_EQ (record.loadFileAsString().toStdString(), "1\n" + presets.string() + "\nfolder\n");

    // A missing xdg-open is said in a box; nothing else happens.
    ::setenv ("PATH", dataHome.getChildFile ("nowhere").getFullPathName().toRawUTF8(), 1);
    header.presetMenuChosen (HeaderBar::kShowFolderItem);
    ::setenv ("PATH", savedPath.c_str(), 1);
    EXPECT_EQ (closeWarning(), "Could not show the preset folder");

    for (const auto* made : { "pwned", "pwned2", "pwned3" })
    {
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (made).exists()) << made;
        EXPECT_FALSE (dataHome.getChildFile (made).exists()) << made;
    }
}

} // namespace
