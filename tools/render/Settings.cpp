#include "tools/render/Settings.h"

#include "model/ValueText.h"
#include "tools/render/InputFile.h"

#include <algorithm>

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

void addLoadNotes (const std::string& path, const LoadResult& r, std::vector<std::string>& notes)
{
    if (r.status == LoadStatus::NewerSchema)
        notes.push_back (path + ": written by a newer version (schema " + std::to_string (r.schema) + "); read what this version knows");
    if (r.unknownCount > 0)
        notes.push_back (path + ": ignored " + std::to_string (r.unknownCount) + " unknown parameter(s)");
    if (r.rejectedCount > 0)
        notes.push_back (path + ": " + std::to_string (r.rejectedCount) + " unusable value(s) took their defaults");
    if (r.missingCount > 0)
        notes.push_back (path + ": " + std::to_string (r.missingCount) + " missing parameter(s) took their defaults");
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
        const FactoryPreset* preset = findFactoryPreset (request.preset);
        if (preset == nullptr)
        {
            out.error = "--preset " + quoted (request.preset) + ": no factory preset has that name (see --list-presets)";
            return out;
        }
        s.values = preset->values;
        s.meta.presetName = preset->name;
    }

    if (! request.stateFile.empty())
    {
        std::string bytes, readError;
        if (! readStateFile (request.stateFile, bytes, readError))
        {
            out.error = "--state " + request.stateFile + ": " + readError;
            return out;
        }

        LoadResult report;
        if (loadState (bytes.data(), bytes.size(), s.values, s.meta, &report) == LoadStatus::Rejected)
        {
            out.error = "--state " + request.stateFile + ": not a Korvane state document";
            return out;
        }
        addLoadNotes (request.stateFile, report, s.notes);
    }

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
    }

    out.ok = true;
    return out;
}

} // namespace orlo::render
