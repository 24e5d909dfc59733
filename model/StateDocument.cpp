/*
 * Writes and reads the JSON state document used for host state and preset files: a format id, an
 * integer schema, one number per registry parameter under its id, and a meta object for the preset
 * name and window state. serialiseState writes every parameter in registry order, with finite
 * values only. parseState checks the header, then takes each parameter only if it passes the
 * registry's stored-value test, and counts missing, refused and unknown entries. loadState commits
 * a parse result to the caller's objects only when it was not rejected.
 */
#include "model/StateDocument.h"

#include "model/JsonReader.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <utility>

namespace orlo
{

namespace
{

constexpr std::size_t kMaxPresetNameBytes = 128;
constexpr double kMinUiScale = 0.1;
constexpr double kMaxUiScale = 3.0;
constexpr double kDefaultUiScale = 0.5;
// The highest schema accepted; it keeps the later cast to a 32-bit int exact.
constexpr double kMaxSchema = 1000000.0;

// A continuous value a rounding error past either end still means that end;
// anything further off was not written as a position on the control.
constexpr double kContinuousSlack = 0.000001;

// True for a UTF-8 continuation byte, bit pattern 10xxxxxx.
bool isContinuation (unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

void writeString (std::ostream& out, const std::string& s)
{
    static const char* const hex = "0123456789abcdef";

    out << '"';
    for (const char ch : s)
    {
        const auto c = static_cast<unsigned char> (ch);
        switch (c)
        {
            case '\t': out << "\\t"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            default:
                if (c < 0x20)
                    out << "\\u00" << hex[c >> 4] << hex[c & 0x0F];
                else
                    out << ch;
        }
    }
    out << '"';
}

LoadResult rejected()
{
    return LoadResult {};
}

} // namespace

std::string sanitisePresetName (const std::string& name) noexcept
{
    try
    {
        std::string out;
        out.reserve (name.size());
        for (const char ch : name)
        {
            const auto c = static_cast<unsigned char> (ch);
            if (c >= 0x20 && c != 0x7F)
                out.push_back (ch);
        }

        if (out.size() > kMaxPresetNameBytes)
        {
            // Step back to the start of the character that straddles the limit.
            // Bytes are not validated, so a run of stray continuation bytes may
            // reach the front: stop there rather than reading before the string.
            std::size_t n = kMaxPresetNameBytes;
            // out[n] is the first byte that would be dropped. If it continues a character, that
            // character's lead byte lies before it and is dropped too. For example, a two-byte
            // character at bytes 127 and 128 leaves a 127-byte name.
            while (n > 0 && isContinuation (static_cast<unsigned char> (out[n])))
                --n;
            out.resize (n);
        }
        return out;
    }
    catch (...)
    {
        return {};
    }
}

double sanitiseUiScale (double x) noexcept
{
    if (! std::isfinite (x))
        return kDefaultUiScale;
    return x < kMinUiScale ? kMinUiScale : (x > kMaxUiScale ? kMaxUiScale : x);
}

std::string serialiseState (const ParameterSet& values, const StateMeta& meta) noexcept
{
    try
    {
        // Documents must read the same in every locale: numbers always use the
        // classic point and no grouping, whatever the host process has set.
        std::ostringstream out;
        out.imbue (std::locale::classic());
        // Seventeen significant digits let every finite double read back as the same value.
        out.precision (17);

        out << "{\"format\":";
        writeString (out, kStateFormatId);
        out << ",\"schema\":" << kStateSchema << ",\"params\":{";

        const auto& reg = registry();
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& d = reg[static_cast<std::size_t> (i)];
            // A NaN or infinity has no JSON spelling and would make the whole
            // document unreadable; the parameter's default is what a reader would
            // fall back to for any other unusable value.
            const double x = std::isfinite (values[i]) ? values[i] : d.defaultValue;

            if (i > 0)
                out << ',';
            writeString (out, d.id);
            out << ':' << x;
        }

        out << "},\"meta\":{\"preset\":";
        writeString (out, sanitisePresetName (meta.presetName));
        out << ",\"uiScale\":" << sanitiseUiScale (meta.uiScale);
        out << ",\"harmonics\":" << (meta.harmonicsOpen ? "true" : "false");
        out << ",\"uiScaleChosen\":" << (meta.uiScaleChosen ? "true" : "false") << "}}";

        return out.str();
    }
    catch (...)
    {
        return {};
    }
}

LoadResult parseState (const void* data, std::size_t length) noexcept
{
    try
    {
        // Null, empty or over-long input is refused before any parsing.
        if (data == nullptr || length == 0 || length > json::kMaxDocumentBytes)
            return rejected();

        json::Value root;
        if (! json::parseDocument (static_cast<const char*> (data), length, root) || root.type != json::Type::Object)
            return rejected();

        const auto* format = json::find (root, "format");
        if (format == nullptr || format->type != json::Type::String || format->text != kStateFormatId)
            return rejected();

        const auto* schema = json::find (root, "schema");
        if (schema == nullptr || schema->type != json::Type::Number)
            return rejected();
        const double s = schema->number;
        // The schema must be a whole number from 1 to kMaxSchema; 1.5, 0 and 2e6 are all refused.
        if (! std::isfinite (s) || std::floor (s) != s || s < 1.0 || s > kMaxSchema)
            return rejected();

        const auto* params = json::find (root, "params");
        if (params == nullptr || params->type != json::Type::Object)
            return rejected();

        LoadResult r;
        r.schema = static_cast<std::int32_t> (s);

        // The first pass marks which registry parameters appear and counts each member whose key
        // names none of them. The second pass then reads the values by id.
        bool present[kNumParams] = {};
        for (const auto& member : params->members)
        {
            const int index = indexOfId (member.first);
            if (index < kNumParams)
                present[index] = true;
            else
                ++r.unknownCount;
        }

        const auto& reg = registry();
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& d = reg[static_cast<std::size_t> (i)];
            if (! present[i])
            {
                ++r.missingCount;
                continue;
            }

            const auto* v = json::find (*params, d.id);
            // A present entry that is not a finite number counts as refused, and the parameter
            // keeps its default.
            if (v == nullptr || v->type != json::Type::Number || ! std::isfinite (v->number))
            {
                ++r.rejectedCount;
                continue;
            }

            double x = v->number;
            // Only continuous values get the slack. For example, 1.0000005 reads as 1, while 1.01
            // or -0.1 go on to setIfValid and are refused there.
            if (d.kind == Kind::Continuous && x >= -kContinuousSlack && x <= 1.0 + kContinuousSlack)
                x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);

            // A refused value leaves the default that r.values started with.
            if (! r.values.setIfValid (static_cast<P> (i), x))
                ++r.rejectedCount;
        }

        // meta and each of its fields are optional, and an absent or mistyped one keeps its
        // LoadResult default. A document without uiScaleChosen therefore loads as chosen.
        if (const auto* meta = json::find (root, "meta"); meta != nullptr && meta->type == json::Type::Object)
        {
            if (const auto* name = json::find (*meta, "preset"); name != nullptr && name->type == json::Type::String)
                r.presetName = sanitisePresetName (name->text);
            if (const auto* scale = json::find (*meta, "uiScale"); scale != nullptr && scale->type == json::Type::Number)
                r.uiScale = sanitiseUiScale (scale->number);
            if (const auto* open = json::find (*meta, "harmonics"); open != nullptr && open->type == json::Type::Boolean)
                r.harmonicsOpen = open->boolean;
            if (const auto* chosen = json::find (*meta, "uiScaleChosen"); chosen != nullptr && chosen->type == json::Type::Boolean)
                r.uiScaleChosen = chosen->boolean;
        }

        // Schemas start at 1, which is this build's, so any other accepted schema is newer; its
        // values and meta are still returned.
        r.status = r.schema == kStateSchema ? LoadStatus::Loaded : LoadStatus::NewerSchema;
        return r;
    }
    catch (...)
    {
        return rejected();
    }
}

LoadStatus loadState (const void* data, std::size_t length, ParameterSet& values, StateMeta& meta,
                      LoadResult* report) noexcept
{
    LoadResult r = parseState (data, length);

    if (r.status != LoadStatus::Rejected)
    {
        try
        {
            // The name is copied before anything is assigned, so running out of
            // memory here leaves the caller's values and meta as they were.
            StateMeta next { r.presetName, r.uiScale, r.harmonicsOpen, r.uiScaleChosen };
            values = r.values;
            meta = std::move (next);
        }
        catch (...)
        {
            // If building the copy ran out of memory, nothing was assigned and the report says
            // Rejected.
            r = LoadResult {};
        }
    }

    const LoadStatus status = r.status;
    if (report != nullptr)
        *report = std::move (r);
    return status;
}

} // namespace orlo
