// Feeds arbitrary bytes to the state reader. Beyond the sanitizers' own checks it
// holds the reader and writer to their contract:
//  - a rejected document yields nothing but defaults, and loadState leaves the
//    caller's values and meta exactly as they were;
//  - an accepted document holds only valid stored values and already-sanitised
//    meta, loadState hands over exactly what parseState reported, and writing it
//    back out and reading that again gives the same values bit for bit, the same
//    meta and a clean, current-schema result whose own rewrite is byte-identical.

#include "model/Registry.h"
#include "model/StateDocument.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

using namespace orlo;

[[noreturn]] void fail (const char* what, const std::uint8_t* data, std::size_t size)
{
    std::fprintf (stderr, "\nStateFuzzer: %s (input of %zu bytes)\n", what, size);
    if (size <= 4096)
        std::fprintf (stderr, "input: %.*s\n", static_cast<int> (size), reinterpret_cast<const char*> (data));
    std::abort();
}

bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

bool sameBits (const ParameterSet& a, const ParameterSet& b) noexcept
{
    return std::memcmp (a.values.data(), b.values.data(), sizeof (double) * kNumParams) == 0;
}

// Distinct from every default and from anything a document can produce, so that
// any write to the caller's state on a rejected load shows.
ParameterSet sentinelValues() noexcept
{
    ParameterSet s {};
    for (int i = 0; i < kNumParams; ++i)
        s[i] = -1000.0 - i;
    return s;
}

StateMeta sentinelMeta()
{
    return { "\x01sentinel", 99.0, true };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const LoadResult r = parseState (data, size);

    ParameterSet loadedValues = sentinelValues();
    StateMeta loadedMeta = sentinelMeta();
    LoadResult report;
    report.schema = -7; // overwritten by any report
    const LoadStatus loaded = loadState (data, size, loadedValues, loadedMeta, &report);

    if (loaded != r.status || report.status != r.status || report.schema != r.schema
        || ! sameBits (report.values, r.values) || report.presetName != r.presetName
        || ! sameBits (report.uiScale, r.uiScale) || report.harmonicsOpen != r.harmonicsOpen
        || report.uiScaleChosen != r.uiScaleChosen
        || report.missingCount != r.missingCount || report.rejectedCount != r.rejectedCount
        || report.unknownCount != r.unknownCount)
        fail ("loadState's report differs from parseState", data, size);

    if (r.status == LoadStatus::Rejected)
    {
        if (r.schema != 0 || ! sameBits (r.values, ParameterSet::defaults()) || ! r.presetName.empty()
            || ! sameBits (r.uiScale, 0.5) || r.harmonicsOpen || r.missingCount != 0 || r.rejectedCount != 0
            || r.unknownCount != 0)
            fail ("a rejected result carries something other than defaults", data, size);

        const StateMeta untouched = sentinelMeta();
        if (! sameBits (loadedValues, sentinelValues()) || loadedMeta.presetName != untouched.presetName
            || ! sameBits (loadedMeta.uiScale, untouched.uiScale) || loadedMeta.harmonicsOpen != untouched.harmonicsOpen)
            fail ("a rejected load changed the caller's state", data, size);
        return 0;
    }

    if (r.status != LoadStatus::Loaded && r.status != LoadStatus::NewerSchema)
        fail ("status outside the three known ones", data, size);
    if ((r.status == LoadStatus::Loaded) != (r.schema == 1) || r.schema < 1 || r.schema > 1000000)
        fail ("status and schema disagree", data, size);
    if (r.missingCount < 0 || r.rejectedCount < 0 || r.unknownCount < 0
        || r.missingCount + r.rejectedCount > kNumParams)
        fail ("impossible counts", data, size);

    for (int i = 0; i < kNumParams; ++i)
        if (! isValidStored (registry()[static_cast<std::size_t> (i)], r.values[i]))
            fail ("an accepted value is not a valid stored value", data, size);

    if (sanitisePresetName (r.presetName) != r.presetName)
        fail ("the preset name came back unsanitised", data, size);
    if (! sameBits (sanitiseUiScale (r.uiScale), r.uiScale))
        fail ("the scale came back unsanitised", data, size);

    if (! sameBits (loadedValues, r.values) || loadedMeta.presetName != r.presetName
        || ! sameBits (loadedMeta.uiScale, r.uiScale) || loadedMeta.harmonicsOpen != r.harmonicsOpen
        || loadedMeta.uiScaleChosen != r.uiScaleChosen)
        fail ("loadState did not hand over what parseState read", data, size);

    const std::string written = serialiseState (r.values, { r.presetName, r.uiScale, r.harmonicsOpen, r.uiScaleChosen });
    if (written.empty())
        fail ("serialiseState wrote nothing", data, size);

    const LoadResult again = parseState (written.data(), written.size());
    if (again.status != LoadStatus::Loaded || again.schema != 1)
        fail ("a written document does not load as the current schema", data, size);
    if (again.missingCount != 0 || again.rejectedCount != 0 || again.unknownCount != 0)
        fail ("a written document reads with missing, rejected or unknown parameters", data, size);
    if (! sameBits (again.values, r.values))
        fail ("values changed through a write and read", data, size);
    if (again.presetName != r.presetName || ! sameBits (again.uiScale, r.uiScale)
        || again.harmonicsOpen != r.harmonicsOpen || again.uiScaleChosen != r.uiScaleChosen)
        fail ("meta changed through a write and read", data, size);

    if (serialiseState (again.values, { again.presetName, again.uiScale, again.harmonicsOpen, again.uiScaleChosen }) != written)
        fail ("rewriting a written document changed its bytes", data, size);

    return 0;
}
