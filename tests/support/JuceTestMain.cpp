#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

// JUCE's hosting and parameter classes expect a message manager on the test thread.
int main (int argc, char** argv)
{
    // The panel reads and creates the user's preset folder: tests get one of their own.
    const juce::TemporaryFile dataHome;
    dataHome.getFile().createDirectory();
    ::setenv ("XDG_DATA_HOME", dataHome.getFile().getFullPathName().toRawUTF8(), 1);

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    dataHome.getFile().deleteRecursively();
    return result;
}
