#pragma once

#include "tools/render/FileFormats.h"

#include <string>
#include <vector>

namespace orlo::render
{

constexpr const char* kDemoName = "demo";
constexpr const char* kDemoFileName = "korvane-demo.wav";

struct PlannedRender
{
    std::string input;  // a path, or empty for the demo
    std::string output;
    FileFormat format = FileFormat::unknown; // unknown: the input's own, found on opening
    std::string error;  // set when this render is refused before it starts

    std::string name() const { return input.empty() ? kDemoName : input; }
};

// True when both name the same file: the same inode when both exist, otherwise the
// same absolute path once "." and ".." and links in the existing part are resolved.
bool samePath (const std::string& a, const std::string& b);

// One render per input (the demo when there is none), with its output path and any
// refusal: an output that is one of the protected files (every input, the key file,
// the state file), an output already taken by an earlier render, an -o name that
// says no format.
std::vector<PlannedRender> planRenders (const std::vector<std::string>& inputs, const std::string& outFile,
                                        const std::string& outDir, const std::vector<std::string>& protectedPaths);

// A file written beside the renders, named by its option (--save-state, --plot).
struct ExtraOutput
{
    std::string option;
    std::string path;
};

// Why one of the extra outputs would write over a protected file, a render's output or
// another extra output; empty when none would.
std::string checkExtraOutputs (const std::vector<ExtraOutput>& extras, const std::vector<PlannedRender>& plan,
                               const std::vector<std::string>& protectedPaths);

} // namespace orlo::render
