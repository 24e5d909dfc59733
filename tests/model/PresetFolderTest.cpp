// The user's preset folder: where it is, what the menu and --list-presets read from it
// within their limits, what --preset finds, and names from disk made safe to show.

#include "model/DisplayText.h"
#include "model/PresetFolder.h"
#include "tests/render/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
namespace up = orlo::userpresets;
using orlo::testing::TempDir;

// Creates any parent folders of a nested name first, then writes a minimal "{}" file; the content
// only has to exist.
void touch (const TempDir& dir, const std::string& name)
{
    fs::create_directories (fs::path (dir / name).parent_path());
    dir.write (name, "{}");
}

TEST (PresetFolder, FollowsTheXdgDataHome)
{
    struct Case
    {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // A trailing slash on the data-home value is dropped. An unset, empty or relative value falls
    // back to the home folder plus .local/share. Without an absolute home, the result is an empty
    // string.
    const Case cases[] = {
        { "/data", "/home/u", "/data/Korvane/Presets" },
        { "/data/", "/home/u", "/data/Korvane/Presets" },
        { nullptr, "/home/u", "/home/u/.local/share/Korvane/Presets" },
        { "", "/home/u", "/home/u/.local/share/Korvane/Presets" },
        { "relative/data", "/home/u", "/home/u/.local/share/Korvane/Presets" },
        { nullptr, nullptr, "" },
        { "", "relative/home", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ (up::folderFor (c.xdg, c.home), c.expected);
    }
}

// A folder as people leave them: mixed case, other files, hidden files, empty and
// linked folders, a linked preset.
struct PresetTree : ::testing::Test
{
    void SetUp() override
    {
        // "Deep" sits four folders down and "Too deep" five. Only "Deep" is listed or found, which
        // bounds how far below the root the search goes.
        for (const char* name : { "b.korvane", "A.korvane", "Mix.KORVANE", "notes.txt", ".hidden.korvane",
                                  "Mine/Bar Glue.korvane", "Mine/Drums/Room.korvane", "a/b/c/d/Deep.korvane",
                                  "a/b/c/d/e/Too deep.korvane" })
            touch (root, name);
        fs::create_directories (root / "Empty");
        fs::create_directories (root / "folder.korvane");
        // Linked points at Mine, and Mine/Loop points back at the root, a cycle that following
        // folder links would never leave.
        fs::create_directory_symlink (root / "Mine", root / "Linked");
        fs::create_directory_symlink (root.path(), root / "Mine/Loop");
        fs::create_symlink (root / "Mine/Bar Glue.korvane", root / "link.korvane");
    }

    TempDir root;
};

TEST_F (PresetTree, ListsPresetsAndFoldersWithoutFollowingLinkedFolders)
{
    const auto listed = up::list (root.path());
    // Presets in subfolders come before those in the folder itself, and names are compared without
    // regard to case. The uppercase extension counts, and so does the file link. The hidden file,
    // notes.txt, the folder named like a preset and anything reached through Linked are left out.
    const std::vector<std::string> expected { "a/b/c/d/Deep", "Mine/Drums/Room", "Mine/Bar Glue", "A", "b", "link", "Mix" };
    EXPECT_EQ (up::names (listed), expected);
    EXPECT_FALSE (listed.more);
    // Only two folders are recorded: Empty, the linked ones and folder.korvane are not among them,
    // and Mine is the second.
    ASSERT_EQ (listed.folders.size(), 2u);
    EXPECT_EQ (listed.folders[1].path, root / "Mine");
    EXPECT_EQ (listed.presets[0].path, root / "A.korvane");
}

TEST_F (PresetTree, FindsByPathUnderTheFolderAndRefusesEscapes)
{
    struct Case
    {
        const char* name;
        const char* path; // under the root; "" for none
        bool refused;
    };
    // The extension is matched without regard to case, and a linked preset file resolves. Doubled
    // slashes, hidden files, other file types and paths through a linked folder find nothing. Only
    // names that climb out with ".." or are absolute set an error; other misses leave both the
    // path and the error empty.
    const Case cases[] = {
        { "Mine/Bar Glue", "Mine/Bar Glue.korvane", false },
        { "A", "A.korvane", false },
        { "Mix", "Mix.KORVANE", false },
        { "link", "link.korvane", false },
        { "a/b/c/d/Deep", "a/b/c/d/Deep.korvane", false },
        { "a/b/c/d/e/Too deep", "", false },
        { "Linked/Bar Glue", "", false },
        { "Mine//Bar Glue", "", false },
        { ".hidden", "", false },
        { "notes", "", false },
        { "Nothing", "", false },
        { "../A", "", true },
        { "Mine/../A", "", true },
        { "..", "", true },
        { "/etc/passwd", "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = up::find (root.path(), c.name);
        EXPECT_EQ (found.path, *c.path ? root / c.path : std::string());
        EXPECT_EQ (! found.error.empty(), c.refused);
    }
}

TEST (PresetFolder, KeepsToTheEntryLimitPerFolder)
{
    // Both runs hold exactly kMostEntries presets, ending at p0499, which makes that limit 500.
    // more is set only in the run that has one file over.
    for (std::size_t count : { up::kMostEntries, up::kMostEntries + 1 })
    {
        SCOPED_TRACE (count);
        TempDir root;
        char name[32];
        for (std::size_t i = 0; i < count; ++i)
        {
            // Zero padding to four digits makes text order match number order.
            std::snprintf (name, sizeof name, "p%04zu.korvane", i);
            touch (root, name);
        }
        const auto listed = up::list (root.path());
        ASSERT_EQ (listed.presets.size(), up::kMostEntries);
        EXPECT_EQ (listed.presets.front().name, "p0000");
        EXPECT_EQ (listed.presets.back().name, "p0499");
        EXPECT_EQ (listed.more, count > up::kMostEntries);
        // --preset still reaches what the menu leaves out.
        EXPECT_EQ (up::find (root.path(), "p0500").path.empty(), count == up::kMostEntries);
    }
}

TEST (PresetFolder, UnusableFoldersListNothing)
{
    TempDir dir;
    dir.write ("a file", "x");
    // Two problems are staged here: "a file" is a file, not a folder, and "locked" is a folder
    // that will become unreadable.
    fs::create_directories (dir / "locked/Inside");
    dir.write ("locked/Inside/P.korvane", "{}");
    ::chmod ((dir / "locked").c_str(), 0);
    const bool lockedIsReadable = ::access ((dir / "locked").c_str(), R_OK) == 0;

    // Roots tried: a missing path, a plain file, the empty string and an unreadable folder.
    for (const std::string& root : { dir / "missing", dir / "a file", std::string(), dir / "locked" })
    {
        if (root == dir / "locked" && lockedIsReadable)
            continue; // running with permission to read any folder
        SCOPED_TRACE (root);
        const auto listed = up::list (root);
        EXPECT_TRUE (listed.presets.empty() && listed.folders.empty());
        EXPECT_TRUE (up::find (root, "P").path.empty());
    }
    ::chmod ((dir / "locked").c_str(), 0700);
}

TEST (DisplayText, ReplacesControlsAndInvalidUtf8)
{
    struct Case
    {
        std::string raw;
        std::string shown;
    };
    const std::string r = "\xEF\xBF\xBD";
    // Each control byte is replaced by the sequence r: tab, newline, escape, NUL, DEL and the
    // two-byte C1 control. In the escape case only the escape byte changes. Each byte of an
    // invalid sequence gets its own r: two for a truncated three-byte form, two for an overlong
    // form, three for a surrogate and four for a value beyond the UTF-8 range. Valid multi-byte
    // text passes through unchanged.
    const Case cases[] = {
        { "Bar Glue", "Bar Glue" },
        { "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x8E\x9B", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x8E\x9B" },
        { "Bar\tGlue\n", "Bar" + r + "Glue" + r },
        { "\x1B[31mRed", r + "[31mRed" },
        { std::string ("a\0b", 3), "a" + r + "b" },
        { "del\x7F", "del" + r },
        { "c1\xC2\x85", "c1" + r },
        { "bad\xFF", "bad" + r },
        { "cut\xE2\x82", "cut" + r + r },
        { "overlong\xC0\xAF", "overlong" + r + r },
        { "surrogate\xED\xA0\x80", "surrogate" + r + r + r },
        { "beyond\xF4\x90\x80\x80", "beyond" + r + r + r + r },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        EXPECT_EQ (orlo::displayText (c.raw), c.shown);
    }
}

} // namespace
