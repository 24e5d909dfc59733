#include "plugin/HostParameters.h"

#include "model/ValueCurves.h"
#include "model/ValueText.h"

#include <cmath>

namespace orlo::host
{

namespace
{
    // Entries appended after the first release carry a newer version hint, so hosts
    // that cache parameter lists notice them.
    constexpr int kFirstVersion2Index = 28;

    juce::ParameterID parameterId (int index, const ParamDef& d)
    {
        return { d.id, index >= kFirstVersion2Index ? 2 : 1 };
    }
} // namespace

std::unique_ptr<juce::RangedAudioParameter> makeParameter (int index)
{
    const ParamDef& d = def (static_cast<P> (index));
    const auto pid = parameterId (index, d);

    switch (d.kind)
    {
        case Kind::Toggle:
        {
            auto attributes = juce::AudioParameterBoolAttributes()
                                  .withStringFromValueFunction ([d] (bool on, int) {
                                      return juce::String::fromUTF8 (formatValue (d, on ? 1.0 : 0.0).c_str());
                                  })
                                  .withValueFromStringFunction ([d] (const juce::String& text) {
                                      // The host must read back what it shows: "Modern" is on, though
                                      // the framework's own reading knows only on/off words and numbers.
                                      double value = 0.0;
                                      if (parseValue (d, text.toStdString(), value))
                                          return value >= 0.5;
                                      return text.getIntValue() != 0;
                                  });
            return std::make_unique<juce::AudioParameterBool> (pid, d.name, d.defaultValue >= 0.5, attributes);
        }

        case Kind::Choice:
        {
            juce::StringArray choices;
            for (int i = 0; i < d.choiceCount; ++i)
                choices.add (juce::String::fromUTF8 (formatValue (d, i).c_str()));
            return std::make_unique<juce::AudioParameterChoice> (pid, d.name, choices, static_cast<int> (d.defaultValue));
        }

        case Kind::Continuous:
        default:
        {
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withStringFromValueFunction ([d] (float value, int) {
                                      return juce::String::fromUTF8 (formatValue (d, value).c_str());
                                  })
                                  .withValueFromStringFunction ([d] (const juce::String& text) {
                                      // Unreadable text falls back to the default rather than to 0.
                                      double value = d.defaultValue;
                                      parseValue (d, text.toStdString(), value);
                                      return static_cast<float> (value);
                                  });
            return std::make_unique<juce::AudioParameterFloat> (pid, d.name, juce::NormalisableRange<float> (0.0f, 1.0f),
                                                                static_cast<float> (d.defaultValue), attributes);
        }
    }
}

double storedToNormalised (const ParamDef& d, double stored) noexcept
{
    switch (d.kind)
    {
        case Kind::Toggle: return stored >= 0.5 ? 1.0 : 0.0;
        case Kind::Choice:
            return d.choiceCount < 2 ? 0.0 : map::clamp01 (stored / (d.choiceCount - 1));
        case Kind::Continuous:
        default: return map::clamp01 (stored);
    }
}

double normalisedToStored (const ParamDef& d, double normalised) noexcept
{
    const double v = map::clamp01 (normalised);

    switch (d.kind)
    {
        case Kind::Toggle: return v >= 0.5 ? 1.0 : 0.0;
        case Kind::Choice:
        {
            // Host values are floats; rounding them in float arithmetic lands on the same
            // index the host's own choice parameter shows (0.7f picks index 4 of 0..5).
            const float scaled = static_cast<float> (v) * static_cast<float> (d.choiceCount - 1);
            return std::floor (static_cast<double> (scaled) + 0.5);
        }
        case Kind::Continuous:
        default: return v;
    }
}

} // namespace orlo::host
