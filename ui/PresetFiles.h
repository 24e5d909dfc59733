#pragma once

// Preset files: the ".korvane" state documents that the header loads and saves. The
// checks and messages live here, apart from the native dialogs, so that every outcome
// can be exercised with a plain file path.

#include "plugin/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <string>

namespace orlo::ui::presetfile
{

inline constexpr const char* kExtension = ".korvane";
inline constexpr juce::int64 kLargestFile = 1048576;

inline constexpr const char* kLoadFailedTitle = "Could not load the preset";
inline constexpr const char* kSaveFailedTitle = "Could not save the preset";
inline constexpr const char* kNoFile = "The file does not exist.";
inline constexpr const char* kNotAPreset = "This is not a Korvane preset.";
inline constexpr const char* kUnreadable = "The file could not be read.";
inline constexpr const char* kUnwritable = "The file could not be written.";

// Applies the file's values as one undo step named after the file. Returns the message
// to show, or an empty string on success; on failure nothing changes.
juce::String load (KorvaneProcessor& processor, const juce::File& file);
// The same for a path as the file system gave it, whatever its bytes: the preset takes
// its file name made safe to show.
juce::String load (KorvaneProcessor& processor, const std::string& path);

// The file the save goes to: the chosen one with its extension forced to ".korvane".
juce::File saveTarget (const juce::File& chosen);

// Writes the current values to saveTarget(chosen) and marks them saved under its name.
// Returns the message to show, or an empty string on success.
juce::String save (KorvaneProcessor& processor, const juce::File& chosen);

// The user's preset folder, created when missing; the home folder when there is none
// and it cannot be made.
juce::File userFolder();

// The save dialog's starting file for a preset name ("Init" when the name is empty).
juce::File suggestedFile (const juce::File& folder, const std::string& presetName);

} // namespace orlo::ui::presetfile
