// Preset files from and to plain paths: every refusal leaves the processor untouched,
// a good file is one undo step named after the file, and a save writes the document and
// marks the settings saved.

#include "model/FactoryPresets.h"
#include "model/StateDocument.h"
#include "plugin/PluginProcessor.h"
#include "ui/PresetFiles.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace
{

using orlo::P;
using orlo::ParameterSet;
namespace presetfile = orlo::ui::presetfile;

// Each test gets its own processor and its own temporary folder. SetUp turns the folder's path
// into a directory and stops the test if that fails. TearDown deletes the folder with everything
// in it, including files a test left behind.
class PresetFiles : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // Only names a child of the folder. Nothing is created, so the "missing" case below gets a
    // path with no file behind it.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // A processor edited away from its defaults, with a name and a window state.
    void editProcessor()
    {
        // Leaves a known starting point that later checks go back to: knee at 0.8 under the name
        // "Before" as one user step, window scale 0.75 and the drawer closed. A load must keep
        // these window values, and undo must bring the knee back.
        auto set = ParameterSet::defaults();
        set[P::knee] = 0.8;
        processor.applyUserSet (set, "Before");
        auto meta = processor.stateMeta();
        meta.uiScale = 0.75;
        meta.harmonicsOpen = false;
        processor.setStateMeta (meta);
    }

    KorvaneProcessor processor;
    juce::File folder { juce::File::createTempFile ("korvane-presets") };

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
};

TEST_F (PresetFiles, AValidFileIsOneUndoStepNamedAfterItAndIgnoresItsWindowState)
{
    editProcessor();
    const auto& warm = orlo::factoryPresets()[3];
    // The file's own metadata differs on every field that a load must ignore: name, scale 2.0 and
    // drawer open.
    orlo::StateMeta fileMeta;
    fileMeta.presetName = "Something else";
    fileMeta.uiScale = 2.0;
    fileMeta.harmonicsOpen = true;
    const auto text = orlo::serialiseState (warm.values, fileMeta);
    ASSERT_TRUE (file ("Warm.korvane").replaceWithText (text));

    // An empty message means the load was accepted.
    EXPECT_EQ (presetfile::load (processor, file ("Warm.korvane")), "");

    EXPECT_EQ (processor.currentValues(), warm.values);
    const auto meta = processor.stateMeta();
    // The name comes from the file name without its extension, not from the presetName stored
    // inside the file.
    EXPECT_EQ (meta.presetName, "Warm");
    EXPECT_EQ (meta.uiScale, 0.75);
    EXPECT_FALSE (meta.harmonicsOpen);
    // A preset that has just been loaded does not count as modified.
    EXPECT_FALSE (processor.isModified());

    // One undo reaching the edited knee shows that the whole load was a single undo step.
    processor.undo();
    EXPECT_EQ (processor.currentValues()[P::knee], 0.8);
}

TEST_F (PresetFiles, RefusedFilesChangeNothingAndSayWhy)
{
    struct Case
    {
        const char* name;
        std::function<juce::File (juce::File)> make;
        const char* message;
    };
    // Builds a case maker that fills the file with n copies of c. For n == 0, create() alone
    // leaves an empty file.
    const auto withBytes = [] (size_t n, char c) {
        return [n, c] (juce::File f) {
            f.create();
            if (n == 0)
                return f;
            juce::MemoryBlock block (n);
            block.fillWith (static_cast<juce::uint8> (c));
            f.replaceWithData (block.getData(), block.getSize());
            return f;
        };
    };
    // A folder is reported the same way as a missing file. Anything that is empty, too large, cut
    // short or from another format gets one common message. The 1048577-byte case expects the size
    // limit to be exceeded at one byte past 1 MiB.
    const Case cases[] = {
        { "missing", [] (juce::File f) { return f; }, "The file does not exist." },
        { "a folder", [] (juce::File f) { f.createDirectory(); return f; }, "The file does not exist." },
        { "empty", withBytes (0, ' '), "This is not a Korvane preset." },
        { "2 MiB", withBytes (2 * 1048576, ' '), "This is not a Korvane preset." },
        { "one byte over 1 MiB", withBytes (1048577, ' '), "This is not a Korvane preset." },
        { "malformed", [] (juce::File f) { f.replaceWithText ("{\"format\": \"pellorin.korvane.state\", "); return f; },
          "This is not a Korvane preset." },
        { "another product", [] (juce::File f) { f.replaceWithText ("{\"format\": \"someone.else\", \"schema\": 1}"); return f; },
          "This is not a Korvane preset." },
    };

    editProcessor();
    const auto values = processor.currentValues();
    const auto meta = processor.stateMeta();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = c.make (file (juce::String (c.name) + ".korvane"));
        // After each refusal the values and name must be unchanged. Undo must then move off the
        // snapshot, because it undoes editProcessor's own step and not a refused load. Redo
        // restores the snapshot for the next case.
        EXPECT_EQ (presetfile::load (processor, f), c.message);
        EXPECT_EQ (processor.currentValues(), values);
        EXPECT_EQ (processor.stateMeta().presetName, meta.presetName);
        processor.undo();
        EXPECT_NE (processor.currentValues(), values) << "a refused load added an undo step";
        processor.redo();
    }
}

#if JUCE_LINUX || JUCE_MAC
TEST_F (PresetFiles, AnUnreadableFileSaysSo)
{
    const auto f = file ("Locked.korvane");
    ASSERT_TRUE (f.replaceWithText (orlo::serialiseState (ParameterSet::defaults(), {})));
    // Permission bits 0 stop a normal user from opening the file. A process that can read it
    // anyway, such as one running as root, cannot test this, hence the skip.
    ASSERT_EQ (chmod (f.getFullPathName().toRawUTF8(), 0), 0);
    if (juce::FileInputStream (f).openedOk())
        GTEST_SKIP() << "running with permission to read any file";

    editProcessor();
    const auto values = processor.currentValues();
    EXPECT_EQ (presetfile::load (processor, f), "The file could not be read.");
    EXPECT_EQ (processor.currentValues(), values);
    // Gives the owner read and write access again once the checks are done.
    chmod (f.getFullPathName().toRawUTF8(), 0600);
}
#endif

// A name with no extension, or with another extension, is written as ".korvane". One that already
// ends in that extension, in any letter case, is written as given.
TEST_F (PresetFiles, SaveWritesTheDocumentUnderAKorvaneNameAndMarksSaved)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        { "Mix", "Mix.korvane" },
        { "Mix.txt", "Mix.korvane" },
        { "Mix.KORVANE", "Mix.KORVANE" },
        { "Mix.korvane", "Mix.korvane" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        // Each case starts from a fresh modified state: applyStoredSet with true must leave
        // isModified set, or the save's effect could not be seen.
        editProcessor();
        auto set = processor.currentValues();
        set[P::width] = 0.3;
        processor.applyStoredSet (set, true);
        ASSERT_TRUE (processor.isModified());

        EXPECT_EQ (presetfile::save (processor, file (c.chosen)), "");
        const auto written = file (c.written);
        ASSERT_TRUE (written.existsAsFile());
        EXPECT_FALSE (processor.isModified());
        // After a save the preset is named after the file actually written, e.g. "Mix" for
        // "Mix.txt" written as "Mix.korvane".
        EXPECT_EQ (processor.stateMeta().presetName, written.getFileNameWithoutExtension().toStdString());

        juce::MemoryBlock data;
        ASSERT_TRUE (written.loadFileAsData (data));
        auto values = ParameterSet::defaults();
        orlo::StateMeta meta;
        // Any status except Rejected is accepted. The document must then carry the saved values,
        // the 0.75 window scale and the new name.
        ASSERT_NE (orlo::loadState (data.getData(), data.getSize(), values, meta), orlo::LoadStatus::Rejected);
        EXPECT_EQ (values, set);
        EXPECT_EQ (meta.uiScale, 0.75);
        EXPECT_EQ (meta.presetName, processor.stateMeta().presetName);
        // Removed so the next case, which may write the same file name, is checked against a new
        // write.
        written.deleteFile();
    }
}

TEST_F (PresetFiles, AFailedSaveSaysSoAndLeavesTheProcessorAlone)
{
    editProcessor();
    auto set = processor.currentValues();
    set[P::width] = 0.3;
    processor.applyStoredSet (set, true);

    // The parent folder does not exist, so the write cannot succeed.
    EXPECT_EQ (presetfile::save (processor, file ("no such folder").getChildFile ("Mix")), "The file could not be written.");
    EXPECT_TRUE (processor.isModified());
    // The name also stays "Before", as set by editProcessor.
    EXPECT_EQ (processor.stateMeta().presetName, "Before");
}

TEST_F (PresetFiles, SuggestedNameStaysInTheFolder)
{
    struct Case
    {
        std::string name;
        const char* expected;
    };
    // Dots and slashes are dropped, so "../../etc/passwd" becomes "etcpasswd". A name that ends up
    // empty, as "" or "..", falls back to "Init". Each result must sit directly in the given
    // folder.
    const Case cases[] = {
        { "", "Init.korvane" },
        { "Warm", "Warm.korvane" },
        { "../../etc/passwd", "etcpasswd.korvane" },
        { "..", "Init.korvane" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto suggested = presetfile::suggestedFile (folder, c.name);
        EXPECT_EQ (suggested.getParentDirectory(), folder);
        EXPECT_EQ (suggested.getFileName(), c.expected);
    }
}

} // namespace
