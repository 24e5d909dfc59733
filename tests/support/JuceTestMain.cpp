#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's hosting and parameter classes expect a message manager on the test thread.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
