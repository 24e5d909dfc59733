/*
 * Builds the text of the two listing options. presetListing walks the factory presets in their
 * stored order and writes a group heading whenever a preset's group text differs from the one
 * before, then the preset's name indented by two spaces. parameterListing makes one row per
 * registry entry, with the default shown through formatValue and the accepted forms from
 * acceptedForms. It measures the widest text of the first three columns, header included, and pads
 * each of those columns to that width plus two spaces. The accepted forms come last and are not
 * padded.
 */
#include "tools/render/Listings.h"

#include "model/FactoryPresets.h"
#include "model/ValueText.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orlo::render
{

const char* acceptedForms (ValueFormat format) noexcept
{
    switch (format)
    {
        case ValueFormat::InputGain:   return "-32 to +12 dB (\"-6 dB\", \"+3\", \"-1.2e1\"), quieter fades to silence; \"mute\" or \"-inf\"; no decimal comma";
        case ValueFormat::Amount:      return "0 to 10 (\"3.5\")";
        case ValueFormat::TimeConstant:return "lever position 1 to 6";
        case ValueFormat::OutputGain:  return "-20 to +20 dB (\"-3 dB\", \"+1,5\")";
        case ValueFormat::WetDry:      return "0 (wet) to 10 (dry)";
        case ValueFormat::Unit:        return "0 to 1 (\"0.45\")";
        case ValueFormat::Knee:        return "0 to 24 dB (\"18 dB\")";
        case ValueFormat::Frequency:   return "20 to 500 Hz (\"120 Hz\"), or \"Off\"";
        case ValueFormat::ToneShift:   return "-6 to +6 dB";
        case ValueFormat::Width:       return "side level 0 to 199.5% (\"100%\" unchanged, \"0\" mono)";
        case ValueFormat::OnOff:       return "On or Off (also 1/0, yes/no, true/false)";
        case ValueFormat::Mode:        return "Classic or Modern (also 0/1)";
        case ValueFormat::Headroom:    return "4 to 28 dB";
        case ValueFormat::Balance:     return "-100 to +100% (\"-50%\"), \"Null\" at the centre";
        case ValueFormat::DcThreshold: return "-100 to +100% (\"+25%\"), \"CAL\" at the centre";
    }
    // Reached only for a format outside the listed cases; that row's last column is then blank.
    return "";
}

std::string presetListing()
{
    std::string out;
    // nullptr forces a heading for the first preset. Groups are compared by their text rather than
    // by pointer, so presets in groups A, A, B give "A", two names, "B", one name.
    const char* group = nullptr;
    for (const auto& preset : factoryPresets())
    {
        if (group == nullptr || std::strcmp (group, preset.group) != 0)
        {
            group = preset.group;
            out += std::string (group) + "\n";
        }
        out += "  " + std::string (preset.name) + "\n";
    }
    return out;
}

std::string parameterListing()
{
    struct Row
    {
        std::string id, name, shown, forms;
    };

    std::array<Row, kNumParams> rows;
    Row header { "id", "name", "default", "accepts" };
    // The widths start at the headings' widths, so no column is narrower than its heading.
    std::size_t w[3] { header.id.size(), header.name.size(), header.shown.size() };

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const ParamDef& d = registry()[i];
        rows[i] = { d.id, d.name, formatValue (d, d.defaultValue), acceptedForms (d.format) };
        w[0] = std::max (w[0], rows[i].id.size());
        w[1] = std::max (w[1], rows[i].name.size());
        w[2] = std::max (w[2], rows[i].shown.size());
    }

    auto line = [&w] (const Row& r)
    {
        // width is a maximum taken over every row, this one included, so width - s.size() cannot
        // wrap. For example, "id" in a column of width 9 gets 9 spaces: 7 to reach the width and 2
        // as the gap.
        auto pad = [] (const std::string& s, std::size_t width) { return s + std::string (width - s.size() + 2, ' '); };
        return pad (r.id, w[0]) + pad (r.name, w[1]) + pad (r.shown, w[2]) + r.forms + "\n";
    };

    std::string out = line (header);
    for (const auto& r : rows)
        out += line (r);
    out += "\nValues outside a range are limited to it. Except for Input Gain, a decimal comma is\n"
           "accepted; every value accepts the true minus sign. Quote texts with spaces: --set outGain_L=\"-3 dB\".\n"
           "While linkControls is On, the Right/Side channel plays with the Left/Mid settings.\n";
    return out;
}

} // namespace orlo::render
