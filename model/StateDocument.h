#pragma once

#include "model/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orlo
{

// The document id written as "format"; a document without it is not ours.
constexpr const char* kStateFormatId = "pellorin.korvane.state";
constexpr int kStateSchema = 1;

struct StateMeta
{
    std::string presetName;
    double uiScale = 0.5;
    bool harmonicsOpen = false;
    // The user picked the window size (menu, corner, fit to screen). A new instance has
    // not, and opens at a size that suits its screen instead of at uiScale.
    bool uiScaleChosen = false;
};

enum class LoadStatus : std::int32_t
{
    Loaded = 0,      // a document of the schema this build writes
    NewerSchema = 1, // a later schema, read as far as this build understands it
    Rejected = 2     // not a usable document; nothing was taken from it
};

struct LoadResult
{
    LoadStatus status = LoadStatus::Rejected;
    std::int32_t schema = 0;
    ParameterSet values = ParameterSet::defaults();
    std::string presetName;
    double uiScale = 0.5;
    bool harmonicsOpen = false;
    // A document written before the flag existed: its scale was the user's, as it was then.
    bool uiScaleChosen = true;
    std::int32_t missingCount = 0;  // registry parameters absent from the document
    std::int32_t rejectedCount = 0; // present, but with an unusable value
    std::int32_t unknownCount = 0;  // "params" members whose key names no parameter
};

// The document for the host's saved state and for preset files. Returns an empty
// string only when memory runs out, which no valid document is.
std::string serialiseState (const ParameterSet& values, const StateMeta& meta) noexcept;

// Reads a document of `length` bytes at `data`. Never throws; anything that is not
// a readable document comes back Rejected with defaults in every field.
LoadResult parseState (const void* data, std::size_t length) noexcept;

// Parses and, unless the document is rejected, replaces the whole of `values` and
// every field of `meta`. On Rejected both stay exactly as they were.
LoadStatus loadState (const void* data, std::size_t length, ParameterSet& values, StateMeta& meta,
                      LoadResult* report = nullptr) noexcept;

// Drops control bytes and DEL and keeps at most 128 bytes, cut between characters.
std::string sanitisePresetName (const std::string& name) noexcept;

// 0.5 for a non-finite scale, otherwise the scale limited to 0.1..3.
double sanitiseUiScale (double x) noexcept;

} // namespace orlo
