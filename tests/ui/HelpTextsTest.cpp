/*
 * Checks the help layer built on the controls table: which control a click edits while Link
 * Controls is on, why a control is dimmed, and how help and tooltip texts are put together. Each
 * test starts from ParameterSet::defaults(), changes a few values through with(), and compares
 * whole strings with the constants below. Any change of wording in the help layer must be copied
 * here. Out-of-range parameter indices are passed to every entry point to fix the neutral result
 * each one returns for them.
 */
#include "ui/HelpTexts.h"

#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace orlo::ui
{
namespace
{

// Used to check that switch and link values which are not numbers read as off.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expected reasons are compared exactly, so every word and full stop must match the help
// layer's text.
const std::string kBothOff = "The compressor and the saturator are both switched off. This setting is kept and applies when either is switched on again.";
const std::string kCompressorOff = "The compressor is switched off. This setting is kept and applies when it is switched on again.";
const std::string kSaturatorOff = "The saturator is switched off. This setting is kept and applies when it is switched on again.";
const std::string kSpatializerOff = "The spatializer is switched off. This setting is kept and applies when it is switched on again.";
const std::string kModernMode = "Modern mode has no crossover coloration, so Calibration is inactive. Its value is kept and applies in Classic mode.";
// Begins with a newline, so the note sits on its own line right after the base help; the Mid/Side
// note below begins with a space and continues the same line instead.
const std::string kLinkNote = "\nLink Controls is on: this control moves together with its Left/Mid twin.";
const std::string kMidSideNote = " In Mid/Side mode a fully linked detector applies one common gain to Mid and Side.";

// Indices of the six right-channel parameters. The twin table in
// LinkedRightControlsEditTheirLeftTwin names the same six, because every index outside this set
// must edit itself.
const std::set<int> kRightChannel { 1, 3, 5, 7, 30, 32 };

// Indexes the table directly; LayoutTest's EntryPDescribesParameterP checks that entry p belongs
// to parameter p.
std::string base (P p)
{
    return controls()[static_cast<std::size_t> (p)].help;
}

// inactiveReason returns nullptr for an active control. Mapping that to "(active)" lets the
// expected values be plain strings and keeps failure output readable.
std::string reasonOf (P p, const ParameterSet& s)
{
    const char* r = inactiveReason (p, s);
    return r == nullptr ? std::string ("(active)") : std::string (r);
}

// Starts from the defaults and overrides only the listed parameters. The pairs are applied in
// order, so a later pair for the same parameter wins.
ParameterSet with (std::initializer_list<std::pair<P, double>> changes)
{
    auto s = ParameterSet::defaults();
    for (const auto& [p, v] : changes)
        s[p] = v;
    return s;
}

// ---- Edit targets -----------------------------------------------------------------

TEST (HelpEditTarget, RightChannelControls)
{
    // Each valid index is checked against the set. An index just past the end, one far past it and
    // a negative one must not count as right-channel controls.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (isRightChannelControl (static_cast<P> (i)), kRightChannel.count (i) == 1) << i;
    for (int bad : { kNumParams, 500, -1 })
        EXPECT_FALSE (isRightChannelControl (static_cast<P> (bad))) << bad;
}

TEST (HelpEditTarget, LinkedRightControlsEditTheirLeftTwin)
{
    const auto linked = ParameterSet::defaults();
    // The twin mapping applies only while Link Controls is on, so the test depends on the defaults
    // having it at 0.5 or more.
    ASSERT_GE (linked[P::linkControls], 0.5);
    const std::pair<P, P> twins[] = { { P::inGain_R, P::inGain_L }, { P::compAmount_R, P::compAmount_L },
                                      { P::timeConst_R, P::timeConst_L }, { P::outGain_R, P::outGain_L },
                                      { P::balance_R, P::balance_L }, { P::dcThresh_R, P::dcThresh_L } };
    for (const auto& [right, left] : twins)
        EXPECT_EQ (editTarget (right, linked), left) << toIndex (right);

    // With linking on, every left, common and section control still edits itself.
    for (int i = 0; i < kNumParams; ++i)
        if (kRightChannel.count (i) == 0)
        {
            EXPECT_EQ (editTarget (static_cast<P> (i), linked), static_cast<P> (i)) << i;
        }
}

TEST (HelpEditTarget, UnlinkedOrOutOfRangeIsUnchanged)
{
    // 0.49 is just below the on threshold and NaN reads as off, so in all three states every
    // control edits itself.
    for (double link : { 0.0, 0.49, kNaN })
    {
        const auto s = with ({ { P::linkControls, link } });
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ (editTarget (static_cast<P> (i), s), static_cast<P> (i)) << i << " link " << link;
    }
    // Out-of-range values come back unchanged, not clamped or mapped to a twin.
    for (int bad : { kNumParams, 34, -1 })
        EXPECT_EQ (editTarget (static_cast<P> (bad), ParameterSet::defaults()), static_cast<P> (bad));
}

// ---- Dimming --------------------------------------------------------------------------

TEST (HelpDimming, Scenarios)
{
    // Expected reason for every parameter by section, under four engage and mode states.
    struct Scenario
    {
        const char* name;
        ParameterSet s;
        std::string channelAndCommon, sidechain, saturator, spatializer, headroom, calibration;
    };
    const std::string active = "(active)";
    // Reading the rows: the defaults have the compressor on, the saturator and spatializer off,
    // and Classic mode. The compressor switch dims the channel, common and sidechain controls.
    // Headroom is dimmed only when the compressor and the saturator are both off. When the
    // compressor is off and Modern mode is on, calibration reports the compressor reason rather
    // than the Modern one.
    const Scenario scenarios[] = {
        { "defaults", ParameterSet::defaults(), active, active, kSaturatorOff, kSpatializerOff, active, active },
        { "compressor off, saturator on", with ({ { P::compressorOn, 0 }, { P::saturatorOn, 1 } }),
          kCompressorOff, kCompressorOff, active, kSpatializerOff, active, kCompressorOff },
        { "both off", with ({ { P::compressorOn, 0 }, { P::spatializerOn, 1 } }),
          kCompressorOff, kCompressorOff, kSaturatorOff, active, kBothOff, kCompressorOff },
        { "all on, Modern", with ({ { P::saturatorOn, 1 }, { P::spatializerOn, 1 }, { P::compMode, 1 } }),
          active, active, active, active, active, kModernMode },
        { "Modern, compressor off", with ({ { P::compressorOn, 0 }, { P::compMode, 1 } }),
          kCompressorOff, kCompressorOff, kSaturatorOff, kSpatializerOff, kBothOff, kCompressorOff },
    };
    for (const auto& sc : scenarios)
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto p = static_cast<P> (i);
            std::string expected;
            // Headroom and calibration are checked apart from their sections because they follow
            // their own rules, given in the last two columns.
            if (p == P::headroom)
                expected = sc.headroom;
            else if (p == P::calibration)
                expected = sc.calibration;
            else
                switch (def (p).section)
                {
                    case Section::Engagement: expected = active; break;  // never dimmed
                    case Section::Sidechain: expected = sc.sidechain; break;
                    case Section::Saturator: expected = sc.saturator; break;
                    case Section::Spatializer: expected = sc.spatializer; break;
                    case Section::LeftMid:
                    case Section::RightSide:
                    case Section::CommonCompressor:
                    // Left/Mid, Right/Side, the common compressor controls and any other section
                    // all follow the compressor switch.
                    default: expected = sc.channelAndCommon; break;
                }
            EXPECT_EQ (reasonOf (p, sc.s), expected) << sc.name << ", " << def (p).id;
            // controlInactive must agree with inactiveReason: a control is inactive exactly when
            // it has a reason.
            EXPECT_EQ (controlInactive (p, sc.s), expected != active) << sc.name << ", " << def (p).id;
        }
}

TEST (HelpDimming, SwitchesReadAsOnFromHalf)
{
    // Switches count as on from exactly 0.5. Both 0.4999 and NaN read as off, so the spatializer's
    // Air control is dimmed.
    EXPECT_EQ (reasonOf (P::air, with ({ { P::spatializerOn, 0.5 } })), "(active)");
    EXPECT_EQ (reasonOf (P::air, with ({ { P::spatializerOn, 0.4999 } })), kSpatializerOff);
    EXPECT_EQ (reasonOf (P::air, with ({ { P::spatializerOn, kNaN } })), kSpatializerOff);
}

TEST (HelpDimming, ParameterOutOfRange)
{
    const auto s = with ({ { P::compressorOn, 0 } });
    for (int bad : { kNumParams, 99, -1 })
    {
        // Even with the compressor off, an out-of-range index has no reason and is not inactive.
        EXPECT_EQ (inactiveReason (static_cast<P> (bad), s), nullptr) << bad;
        EXPECT_FALSE (controlInactive (static_cast<P> (bad), s)) << bad;
    }
}

// ---- Help texts -------------------------------------------------------------------------

TEST (HelpTexts, Composition)
{
    struct Case { const char* name; P p; ParameterSet s; std::string expected; };
    // The composed text runs: base help, then the link note, then the Mid/Side note, then a
    // newline and the dimming reason. The Mid/Side note appears only for S/C Stereo Link while
    // Mid/Side is on and the link is at 0.999 or above. At 0.998 there is no note. The defaults
    // already sit at the linked end. The Mid/Side button itself gets no note.
    const Case cases[] = {
        { "left control", P::inGain_L, ParameterSet::defaults(), base (P::inGain_L) },
        { "linked right control", P::inGain_R, ParameterSet::defaults(), base (P::inGain_R) + kLinkNote },
        { "unlinked right control", P::outGain_R, with ({ { P::linkControls, 0 } }), base (P::outGain_R) },
        { "linked and dimmed", P::dcThresh_R, with ({ { P::compressorOn, 0 } }),
          base (P::dcThresh_R) + kLinkNote + "\n" + kCompressorOff },
        { "dimmed", P::tone, ParameterSet::defaults(), base (P::tone) + "\n" + kSaturatorOff },
        { "Modern", P::calibration, with ({ { P::compMode, 1 } }), base (P::calibration) + "\n" + kModernMode },
        { "headroom, both off", P::headroom, with ({ { P::compressorOn, 0 } }), base (P::headroom) + "\n" + kBothOff },
        { "fully linked in Mid/Side", P::scStereoLink, with ({ { P::msMode, 1 }, { P::scStereoLink, 0.999 } }),
          base (P::scStereoLink) + kMidSideNote },
        { "at the end in Mid/Side", P::scStereoLink, with ({ { P::msMode, 1 } }), base (P::scStereoLink) + kMidSideNote },
        { "nearly linked in Mid/Side", P::scStereoLink, with ({ { P::msMode, 1 }, { P::scStereoLink, 0.998 } }),
          base (P::scStereoLink) },
        { "linked, Mid/Side off", P::scStereoLink, ParameterSet::defaults(), base (P::scStereoLink) },
        { "Mid/Side note and reason", P::scStereoLink, with ({ { P::msMode, 1 }, { P::compressorOn, 0 } }),
          base (P::scStereoLink) + kMidSideNote + "\n" + kCompressorOff },
        { "the Mid/Side button itself", P::msMode, with ({ { P::msMode, 1 } }), base (P::msMode) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (helpText (c.p, c.s), c.expected) << c.name;
}

TEST (HelpTexts, NoLinkNoteWhileUnlinked)
{
    const auto s = with ({ { P::linkControls, 0 } });
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (helpText (static_cast<P> (i), s).find ("Link Controls is on"), std::string::npos) << i;
}

TEST (HelpTexts, ParameterOutOfRange)
{
    for (int bad : { kNumParams, 1000, -1 })
    {
        // Both help and tooltip give an empty string for an index outside the table.
        EXPECT_EQ (helpText (static_cast<P> (bad), ParameterSet::defaults()), "") << bad;
        EXPECT_EQ (tooltipText (static_cast<P> (bad), 0.5, ParameterSet::defaults()), "") << bad;
    }
}

TEST (HelpTexts, Tooltip)
{
    // The right Input Gain with the compressor off and the controls linked: the name and
    // value, the help, the link note and the reason, each on a line of its own.
    const auto s = with ({ { P::compressorOn, 0 } });
    // A tooltip is the control's name with its channel, a colon and the formatted value, then a
    // newline and the full help text. For the right Input Gain, 0.7 formats as 0.0 dB.
    EXPECT_EQ (tooltipText (P::inGain_R, 0.7, s),
               "Input Gain (Right/Side): 0.0 dB\n" + base (P::inGain_R) + kLinkNote + "\n" + kCompressorOff);
    // A Low Cut at 0.0 formats as Off. With nothing linked or dimmed, the tooltip is only the name
    // line and the base help.
    EXPECT_EQ (tooltipText (P::scLowCut, 0.0, ParameterSet::defaults()), "S/C Low Cut: Off\n" + base (P::scLowCut));
}

} // namespace
} // namespace orlo::ui
