#include "tools/render/Settings.h"

#include "model/ValueText.h"
#include "tools/render/InputFile.h"
#include "tools/render/PresetLookup.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orlo::render
{

namespace
{

// One byte more than the reader takes, so an oversized document is refused by it.
constexpr std::size_t kStateReadLimit = 1048576 + 1;

bool equalIgnoringAsciiCase (const std::string& a, const std::string& b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        auto lower = [] (char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c; };
        if (lower (a[i]) != lower (b[i]))
            return false;
    }
    return true;
}

std::string quoted (const std::string& s) { return "\"" + s + "\""; }

std::string unknownIdMessage (const std::string& id, const std::string& text)
{
    std::string message = "--set " + id + "=" + text + ": no parameter has the id " + quoted (id);
    for (const auto& d : registry())
        if (equalIgnoringAsciiCase (d.id, id))
            return message + " (ids are case-sensitive: did you mean " + d.id + "?)";
    return message + " (see --list-params)";
}

// "knee, tone": the ids of the parameters whose bit is set.
std::string idsOf (std::uint64_t bits)
{
    std::string list;
    for (int i = 0; i < kNumParams; ++i)
        if ((bits >> i) & 1u)
            list += (list.empty() ? "" : ", ") + std::string (registry()[static_cast<std::size_t> (i)].id);
    return list;
}

void addLoadNotes (const std::string& path, const LoadResult& r, std::vector<std::string>& notes)
{
    if (r.status == LoadStatus::NewerSchema)
        notes.push_back (path + ": written by a newer version (schema " + std::to_string (r.schema) + "); read what this version knows");
    if (r.unknownCount > 0)
        notes.push_back (path + ": ignored " + std::to_string (r.unknownCount) + " unknown parameter(s)");
    if (r.rejectedParams != 0)
        notes.push_back (path + ": unusable values, which took their defaults: " + idsOf (r.rejectedParams));
    if (r.missingParams != 0)
        notes.push_back (path + ": missing parameters, which took their defaults: " + idsOf (r.missingParams));
}

// The first number in a text as typed in the panel (a decimal comma and the true minus
// sign allowed), and how many decimals it was written with.
bool leadingNumber (std::string text, double& value, int& decimals)
{
    for (std::size_t at; (at = text.find ("\xe2\x88\x92")) != std::string::npos;)
        text.replace (at, 3, "-");
    std::replace (text.begin(), text.end(), ',', '.');

    std::size_t start = text.find_first_not_of (" \t+");
    if (start == std::string::npos)
        return false;
    const char* first = text.data() + start;
    const auto result = std::from_chars (first, text.data() + text.size(), value);
    if (result.ec != std::errc())
        return false;
    const std::string digits (first, result.ptr);
    const auto point = digits.find ('.');
    decimals = point == std::string::npos ? 0 : static_cast<int> (digits.size() - point - 1);
    return true;
}

// A typed value beyond the parameter's range lands on one of its ends; say so, with the
// range, unless the text was that end give or take its display's rounding.
std::string limitNote (const ParamDef& d, const std::string& id, const std::string& typed, double stored)
{
    if (d.kind == Kind::Toggle)
        return {};
    const double top = d.kind == Kind::Choice ? static_cast<double> (d.choiceCount - 1) : 1.0;
    if (stored != 0.0 && stored != top)
        return {};

    const std::string endText = formatValue (d, stored);
    double asTyped = 0.0, end = 0.0;
    int typedDecimals = 0, endDecimals = 0;
    if (! leadingNumber (typed, asTyped, typedDecimals) || ! leadingNumber (endText, end, endDecimals))
        return {};
    if (std::abs (asTyped - end) <= 0.5 * std::pow (10.0, -endDecimals) + 1e-9)
        return {};

    // Low to high, whichever way the stored value runs.
    std::string low = formatValue (d, 0.0), high = formatValue (d, top);
    double lowNumber = 0.0, highNumber = 0.0;
    int unused = 0;
    if (leadingNumber (low, lowNumber, unused) && leadingNumber (high, highNumber, unused) && lowNumber > highNumber)
        std::swap (low, high);
    return "--set " + id + "=" + typed + ": " + d.name + " goes from " + low + " to " + high + "; took " + endText;
}

// A preset file or saved state on top of the settings so far; what it lacked or did not
// know becomes notes.
bool loadDocument (const std::string& label, const std::string& path, Settings& s, std::string& error)
{
    std::string bytes, readError;
    if (! readStateFile (path, bytes, readError))
    {
        error = label + ": " + readError;
        return false;
    }

    LoadResult report;
    if (loadState (bytes.data(), bytes.size(), s.values, s.meta, &report) == LoadStatus::Rejected)
    {
        error = label + ": " + refusalText (report);
        return false;
    }
    addLoadNotes (path, report, s.notes);
    return true;
}

} // namespace

const FactoryPreset* findFactoryPreset (const std::string& name) noexcept
{
    for (const auto& preset : factoryPresets())
        if (equalIgnoringAsciiCase (preset.name, name))
            return &preset;
    return nullptr;
}

bool readStateFile (const std::string& path, std::string& bytes, std::string& error)
{
    const auto file = InputFile::open (path, error);
    return file != nullptr && file->readAll (kStateReadLimit - 1, bytes, error);
}

SettingsOutcome resolveSettings (const SettingsRequest& request)
{
    SettingsOutcome out;
    Settings& s = out.settings;

    if (! request.preset.empty())
    {
        const auto found = findPreset (request.preset, request.userPresetFolder);
        const std::string label = "--preset " + quoted (request.preset);
        if (! found.error.empty())
        {
            out.error = label + ": " + found.error;
            return out;
        }
        s.notes = found.notes;
        if (found.factory != nullptr)
            s.values = found.factory->values;
        else
        {
            // A preset carries values only, as in the panel: the window state it was
            // saved with stays behind.
            const StateMeta meta = s.meta;
            if (! loadDocument (label, found.userPath, s, out.error))
                return out;
            s.meta = meta;
        }
        s.meta.presetName = found.name;
    }

    if (! request.stateFile.empty() && ! loadDocument ("--state " + request.stateFile, request.stateFile, s, out.error))
        return out;

    for (const auto& [id, text] : request.sets)
    {
        const int index = indexOfId (id);
        if (index >= kNumParams)
        {
            out.error = unknownIdMessage (id, text);
            return out;
        }

        const ParamDef& d = registry()[static_cast<std::size_t> (index)];
        double x = s.values[index];
        if (! parseValue (d, text, x))
        {
            out.error = "--set " + id + "=" + text + ": " + d.name + " cannot read " + quoted (text)
                        + " (for example " + quoted (formatValue (d, d.defaultValue)) + "; see --list-params)";
            return out;
        }
        s.values[index] = x;
        if (auto note = limitNote (d, id, text, x); ! note.empty())
            s.notes.push_back (std::move (note));
    }

    out.ok = true;
    return out;
}

} // namespace orlo::render
