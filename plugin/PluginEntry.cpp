/*
 * Plugin entry point that gives the host a newly allocated KorvaneProcessor.
 */
#include "plugin/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaneProcessor();
}
