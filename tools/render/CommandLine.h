#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orlo::render
{

enum class BitDepth
{
    followInput,
    int16,
    int24,
    float32
};

struct Options
{
    std::vector<std::string> inputs; // empty: the built-in demo
    std::string outFile;             // -o
    std::string outDir;              // --out-dir
    bool keepLatency = false;
    BitDepth bits = BitDepth::followInput;
    bool matchLoudness = false;

    std::string preset;
    std::string stateFile;
    std::vector<std::pair<std::string, std::string>> sets; // id, text, in command-line order
    std::string saveState;

    std::string sidechain;
    int jobs = 0; // 0: one per core
    bool quiet = false;
    bool json = false;
    std::string plot;

    bool listPresets = false;
    bool listParams = false;
    bool help = false;

    // Settings only: nothing to render, --save-state is the whole job.
    bool settingsOnly() const noexcept
    {
        return inputs.empty() && outFile.empty() && outDir.empty() && ! saveState.empty();
    }
};

struct ParseOutcome
{
    bool ok = false;
    std::string error; // one line naming the argument at fault
    Options options;
};

// argv without the program name. Long options take their value either as the next
// argument or after "="; "--" ends the options.
ParseOutcome parseCommandLine (const std::vector<std::string>& args);

std::string usageText();

} // namespace orlo::render
