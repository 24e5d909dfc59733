/*
 * Checks how the 33 registry controls are exposed to a JUCE host. Each control gets one parameter
 * object, in registry order, of the JUCE class that matches its kind. Stored and host-normalised
 * values convert according to kind, and the host's text and text-to-value paths agree with the
 * panel formatting.
 */
#include "plugin/HostParameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using orlo::P;

TEST (HostParameters, AreTheRegistryInOrderWithTheirIdsAndVersionHints)
{
    KorvaneProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 33);

    for (int i = 0; i < 33; ++i)
    {
        const auto& d = orlo::def (static_cast<P> (i));
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), d.id);
        EXPECT_EQ (withId->getName (1024), d.name);
        // Controls from index 28 on, starting with headroom, carry version hint 2; the earlier
        // ones carry 1.
        EXPECT_EQ (withId->getVersionHint(), i >= 28 ? 2 : 1) << d.id;
        EXPECT_EQ (withId->getLabel(), "");
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FLOAT_EQ (withId->getValue(), static_cast<float> (orlo::host::storedToNormalised (d, d.defaultValue)));
    }
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[28])->getParameterID(), "headroom");
}

TEST (HostParameters, KindsUseTheMatchingHostClass)
{
    KorvaneProcessor processor;
    // Continuous controls use AudioParameterFloat, toggles such as compMode use
    // AudioParameterBool, and choices use AudioParameterChoice with their shown texts. timeConst_L
    // starts at index 1, which is shown as 2.
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&processor.parameter (P::knee)), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&processor.parameter (P::compMode)), nullptr);
    auto* tc = dynamic_cast<juce::AudioParameterChoice*> (&processor.parameter (P::timeConst_L));
    ASSERT_NE (tc, nullptr);
    EXPECT_EQ (tc->choices, juce::StringArray ({ "1", "2", "3", "4", "5", "6" }));
    EXPECT_EQ (tc->getIndex(), 1);
}

TEST (HostParameters, StoredAndNormalisedDomainsConvertByKind)
{
    struct Case
    {
        P param;
        double stored;
        double normalised;
    };
    // Stored to normalised: continuous values clamp to [0, 1], and toggles become 1 from 0.5 up. A
    // choice index is divided by 5, the last index, and clamped, so 2 gives 0.4 and 9 gives 1.
    const Case toNormalised[] {
        { P::knee, 0.3, 0.3 }, { P::knee, 1.7, 1.0 }, { P::knee, -2.0, 0.0 },
        { P::linkControls, 0.5, 1.0 }, { P::linkControls, 0.49, 0.0 },
        { P::timeConst_L, 2.0, 0.4 }, { P::timeConst_L, 9.0, 1.0 },
    };
    for (const auto& c : toNormalised)
        EXPECT_DOUBLE_EQ (orlo::host::storedToNormalised (orlo::def (c.param), c.stored), c.normalised) << orlo::def (c.param).id;

    // Normalised to stored, with exact results. knee at 1.5 clamps to 1, and a toggle reads as 1
    // only from 0.5 up. A choice takes the normalised value times 5, rounded half up: 0.7 gives
    // 3.5 and so index 4, 0.09 gives 0, and 0.1 gives 1.
    const Case toStored[] {
        { P::knee, 0.3, 0.3 }, { P::knee, 1.0, 1.5 },
        { P::linkControls, 0.0, 0.4 }, { P::linkControls, 1.0, 0.5 },
        { P::timeConst_L, 4.0, 0.7 }, { P::timeConst_L, 0.0, 0.09 }, { P::timeConst_L, 1.0, 0.1 },
    };
    for (const auto& c : toStored)
        EXPECT_EQ (orlo::host::normalisedToStored (orlo::def (c.param), c.normalised), c.stored) << orlo::def (c.param).id;
}

TEST (HostParameters, ShowTheirValuesAsThePanelDoes)
{
    KorvaneProcessor processor;
    struct Case
    {
        P param;
        float normalised;
        const char* text;
    };
    // getText renders a normalised value with the panel's text; for example, timeConst_R at 1.0 is
    // index 5, shown as 6.
    const Case cases[] {
        { P::inGain_L, 0.0f, "-inf dB" },
        { P::compMode, 1.0f, "Modern" },
        { P::compMode, 0.0f, "Classic" },
        { P::saturatorOn, 1.0f, "On" },
        { P::timeConst_R, 1.0f, "6" },
        { P::dcThresh_L, 0.5f, "CAL" },
        { P::scLowCut, 0.0f, "Off" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.parameter (c.param).getText (c.normalised, 16), c.text) << orlo::def (c.param).id;
}

TEST (HostParameters, ReadBackTheTextTheyShow)
{
    KorvaneProcessor processor;
    struct Case
    {
        P param;
        const char* text;
        float normalised;
    };
    // getValueForText accepts words in any case, and numbers for toggles. compMode reads on as 1,
    // but compressorOn does not take compMode's word Modern. Unreadable text gives 0 for a toggle
    // and the stored default for outGain.
    const Case cases[] {
        { P::compMode, "Modern", 1.0f },
        { P::compMode, "classic", 0.0f },
        { P::compMode, "on", 1.0f },
        { P::saturatorOn, "On", 1.0f },
        { P::saturatorOn, "Off", 0.0f },
        { P::saturatorOn, "2", 1.0f },
        { P::saturatorOn, "garbage", 0.0f },
        { P::compressorOn, "Modern", 0.0f },
        { P::outGain_L, "garbage", static_cast<float> (orlo::def (P::outGain_L).defaultValue) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.parameter (c.param).getValueForText (c.text), c.normalised)
            << orlo::def (c.param).id << " " << c.text;
}

} // namespace
