/*
 * Builds the render settings from the command line in a fixed order: a named preset, factory or
 * user, then a saved state file, then each --set override, each layer on top of the last. Files
 * are read through readStateFile with a size cap and parsed by loadState. What a loaded document
 * lacked or did not recognise becomes notes. Any hard failure stops resolution with a message
 * naming the option that caused it.
 */
#include "tools/render/Settings.h"

#include "model/ValueText.h"
#include "tools/render/PresetLookup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orlo::render
{

namespace
{

// One byte more than the reader takes, so an oversized document is refused by it.
constexpr std::size_t kStateReadLimit = 1048576 + 1;

// Only A to Z are folded; all other bytes, including non-ASCII ones, must match exactly.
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
    // Suggests the first registry id that differs from the typed one only in letter case.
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
    // Only a rejected document is an error; a newer schema or partly unusable values still load,
    // and their counts become notes.
    if (loadState (bytes.data(), bytes.size(), s.values, s.meta, &report) == LoadStatus::Rejected)
    {
        error = label + ": not a Korvane state document";
        return false;
    }
    addLoadNotes (path, report, s.notes);
    return true;
}

} // namespace

const FactoryPreset* findFactoryPreset (const std::string& name) noexcept
{
    // Preset names match regardless of ASCII case, and the first match in factoryPresets wins.
    for (const auto& preset : factoryPresets())
        if (equalIgnoringAsciiCase (preset.name, name))
            return &preset;
    return nullptr;
}

bool readStateFile (const std::string& path, std::string& bytes, std::string& error)
{
    std::unique_ptr<std::FILE, int (*) (std::FILE*)> file (std::fopen (path.c_str(), "rb"), &std::fclose);
    if (file == nullptr)
    {
        // The message comes from errno after the failed open.
        error = std::strerror (errno);
        return false;
    }

    bytes.clear();
    char buffer[65536];
    // Stops once the limit is held or a short read ends the file: a 65536-byte file fills the
    // buffer once, then a read of zero bytes breaks the loop.
    while (bytes.size() < kStateReadLimit)
    {
        const std::size_t want = std::min (sizeof (buffer), kStateReadLimit - bytes.size());
        const std::size_t got = std::fread (buffer, 1, want, file.get());
        bytes.append (buffer, got);
        if (got < want)
        {
            // A short read is an error only if the stream reports one; otherwise it is the end of
            // the file.
            if (std::ferror (file.get()) != 0)
            {
                error = "read error";
                return false;
            }
            break;
        }
    }
    return true;
}

SettingsOutcome resolveSettings (const SettingsRequest& request)
{
    SettingsOutcome out;
    Settings& s = out.settings;

    if (! request.preset.empty())
    {
        // findPreset reports its own failure through error, and any notes it returns start the
        // settings' notes.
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
        // Set after either branch, using the name findPreset returns rather than the text of the
        // request.
        s.meta.presetName = found.name;
    }

    if (! request.stateFile.empty() && ! loadDocument ("--state " + request.stateFile, request.stateFile, s, out.error))
        return out;

    for (const auto& [id, text] : request.sets)
    {
        // indexOfId answers kNumParams or more for an id not in the registry.
        const int index = indexOfId (id);
        if (index >= kNumParams)
        {
            out.error = unknownIdMessage (id, text);
            return out;
        }

        const ParamDef& d = registry()[static_cast<std::size_t> (index)];
        // parseValue receives the value so far, and the result is written back only after a
        // successful parse.
        double x = s.values[index];
        if (! parseValue (d, text, x))
        {
            // The message offers the parameter's default, formatted, as an example of text it
            // accepts.
            out.error = "--set " + id + "=" + text + ": " + d.name + " cannot read " + quoted (text)
                        + " (for example " + quoted (formatValue (d, d.defaultValue)) + "; see --list-params)";
            return out;
        }
        s.values[index] = x;
    }

    // ok is set only after every --set has applied; each early return leaves it false with error
    // filled.
    out.ok = true;
    return out;
}

} // namespace orlo::render
