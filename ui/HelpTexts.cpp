/*
 * Decides, for each parameter, which parameter its control edits, whether the control is inactive
 * and why, and what its help and tooltip say. Every rule reads only the parameter set passed in,
 * and a switch counts as on at 0.5 or more. tooltipText builds on helpText, which builds on
 * inactiveReason, so a change to a reason shows in all three.
 */
#include "ui/HelpTexts.h"

#include "model/ValueText.h"
#include "ui/Layout.h"

namespace orlo::ui
{

namespace
{

// The reasons a control can be inactive. inactiveReason returns one of these pointers and never a
// built string.
constexpr const char* kBothOff = "The compressor and the saturator are both switched off. This setting is kept and applies when either is switched on again.";
constexpr const char* kCompressorOff = "The compressor is switched off. This setting is kept and applies when it is switched on again.";
constexpr const char* kSaturatorOff = "The saturator is switched off. This setting is kept and applies when it is switched on again.";
constexpr const char* kSpatializerOff = "The spatializer is switched off. This setting is kept and applies when it is switched on again.";
constexpr const char* kModernMode = "Modern mode has no crossover coloration, so Calibration is inactive. Its value is kept and applies in Classic mode.";

// The link note starts on a new line. The Mid/Side note starts with a space and runs on from the
// base text.
constexpr const char* kLinkNote = "\nLink Controls is on: this control moves together with its Left/Mid twin.";
constexpr const char* kMidSideNote = " In Mid/Side mode a fully linked detector applies one common gain to Mid and Side.";

// Stereo Link counts as full a hair below 1 so that a knob turned to its end qualifies.
constexpr double kFullyLinked = 0.999;

// Rejects values of P outside the registry before anything indexes with them.
bool isParam (P p) noexcept
{
    const int i = toIndex (p);
    return i >= 0 && i < kNumParams;
}

bool isOn (const ParameterSet& s, P p) noexcept
{
    // Switches are stored as values, and 0.5 or above counts as on.
    return s[p] >= 0.5;
}

} // namespace

bool isRightChannelControl (P p) noexcept
{
    switch (p)
    {
        case P::inGain_R:
        case P::compAmount_R:
        case P::timeConst_R:
        case P::outGain_R:
        case P::balance_R:
        case P::dcThresh_R:
            return true;
        default:
            return false;
    }
}

P editTarget (P p, const ParameterSet& s) noexcept
{
    // Every Right/Side twin directly follows its Left/Mid parameter in the registry.
    if (isRightChannelControl (p) && isOn (s, P::linkControls))
        return static_cast<P> (toIndex (p) - 1);
    return p;
}

const char* inactiveReason (P p, const ParameterSet& s) noexcept
{
    if (! isParam (p))
        return nullptr;

    const Section section = def (p).section;
    const bool compressorOn = isOn (s, P::compressorOn);
    // The engagement switches themselves are never reported as inactive.
    if (section == Section::Engagement)
        return nullptr;
    // Headroom drives both the compressor and the saturator, so only both off silences it.
    if (p == P::headroom)
        return ! compressorOn && ! isOn (s, P::saturatorOn) ? kBothOff : nullptr;

    // A section that is switched off is reported before the mode check below, so at most one
    // reason is returned.
    switch (section)
    {
        case Section::LeftMid:
        case Section::RightSide:
        case Section::CommonCompressor:
        case Section::Sidechain:
            if (! compressorOn)
                return kCompressorOff;
            break;
        case Section::Saturator:
            if (! isOn (s, P::saturatorOn))
                return kSaturatorOff;
            break;
        case Section::Spatializer:
            if (! isOn (s, P::spatializerOn))
                return kSpatializerOff;
            break;
        case Section::Engagement:
        default:
            break;
    }

    // Calibration is inactive whenever compMode is on, even with its section switched on.
    if (p == P::calibration && isOn (s, P::compMode))
        return kModernMode;
    return nullptr;
}

bool controlInactive (P p, const ParameterSet& s) noexcept
{
    return inactiveReason (p, s) != nullptr;
}

std::string helpText (P p, const ParameterSet& s)
{
    if (! isParam (p))
        return {};

    std::string text = controls()[static_cast<std::size_t> (toIndex (p))].help;
    // The link note and the Mid/Side note never appear together, and the link note takes
    // precedence. The Mid/Side note needs msMode on and Stereo Link at 0.999 or more: 0.9995 gets
    // the note, 0.998 does not.
    if (isRightChannelControl (p) && isOn (s, P::linkControls))
        text += kLinkNote;
    else if (p == P::scStereoLink && isOn (s, P::msMode) && s[P::scStereoLink] >= kFullyLinked)
        text += kMidSideNote;

    // The inactive reason goes on its own line, after any note.
    if (const char* reason = inactiveReason (p, s))
    {
        text += '\n';
        text += reason;
    }
    return text;
}

std::string tooltipText (P p, double currentStored, const ParameterSet& s)
{
    if (! isParam (p))
        return {};
    const ParamDef& d = def (p);
    // An invalid index gives an empty string rather than a partial tooltip.
    return std::string (d.name) + ": " + formatValue (d, currentStored) + "\n" + helpText (p, s);
}

} // namespace orlo::ui
