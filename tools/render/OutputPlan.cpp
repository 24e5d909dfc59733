/*
 * Decides, before anything is rendered, where each render writes and which writes to refuse.
 * planRenders builds one PlannedRender per input, or one for the demo when there are none, taking
 * the output from -o or from outDir plus the input's file name. It then checks that output against
 * the protected paths and against every earlier render that was not refused, both through
 * samePath. checkExtraOutputs runs the same samePath comparisons for side files against the
 * protected paths, the finished plan and the extras listed before each one, and returns the first
 * clash as text.
 */
#include "tools/render/OutputPlan.h"

#include <filesystem>
#include <system_error>

namespace orlo::render
{

namespace fs = std::filesystem;

// Errors from exists count as "does not exist" and drop to the path comparison. If either path
// cannot be made absolute or weakly canonical, the answer is false, so two unresolvable paths
// never match.
bool samePath (const std::string& a, const std::string& b)
{
    std::error_code ea, eb;
    if (fs::exists (a, ea) && fs::exists (b, eb))
    {
        std::error_code e;
        const bool same = fs::equivalent (a, b, e);
        if (! e)
            return same;
    }

    auto resolved = [] (const std::string& p, bool& ok)
    {
        std::error_code e1, e2;
        const auto abs = fs::absolute (p, e1);
        const auto canonical = fs::weakly_canonical (abs, e2);
        ok = ! e1 && ! e2;
        return canonical;
    };
    bool okA = false, okB = false;
    const auto ca = resolved (a, okA);
    const auto cb = resolved (b, okB);
    return okA && okB && ca == cb;
}

std::vector<PlannedRender> planRenders (const std::vector<std::string>& inputs, const std::string& outFile,
                                        const std::string& outDir, const std::vector<std::string>& protectedPaths)
{
    std::vector<PlannedRender> plan;
    // An empty input list becomes one empty string, which the loop below treats as the demo.
    const std::vector<std::string> sources = inputs.empty() ? std::vector<std::string> { std::string() } : inputs;

    for (const auto& input : sources)
    {
        PlannedRender r;
        r.input = input;

        // Every input gets the same -o path, so with several inputs the duplicate check below
        // refuses each one after the first.
        if (! outFile.empty())
        {
            r.output = outFile;
            r.format = formatFromName (outFile);
            if (r.format == FileFormat::unknown)
                r.error = "-o " + outFile + ": name the output .wav, .aiff or .flac";
        }
        else
        {
            // With input "/a/b/song.flac" and outDir "out", the output is "out/song.flac". An
            // input ending in a separator has an empty file name and is refused here. A real input
            // keeps the unknown format, to be settled when the file is opened.
            const std::string fileName = input.empty() ? std::string (kDemoFileName) : fs::path (input).filename().string();
            if (fileName.empty() || fileName == "." || fileName == "..")
                r.error = "not a file name";
            // The output is set even on a refusal, so messages and reports can still name it.
            r.output = (fs::path (outDir) / fileName).string();
            if (input.empty())
                r.format = FileFormat::wav;
        }

        if (r.error.empty())
            for (const auto& p : protectedPaths)
                if (! p.empty() && samePath (r.output, p))
                {
                    r.error = "refusing to write " + r.output + ": it is an input";
                    break;
                }

        // Only earlier renders without an error take a path, so a refused render does not block a
        // later one from writing there.
        if (r.error.empty())
            for (const auto& earlier : plan)
                if (earlier.error.empty() && samePath (r.output, earlier.output))
                {
                    r.error = "refusing to write " + r.output + " twice: it is already the output of " + earlier.name();
                    break;
                }

        plan.push_back (std::move (r));
    }
    return plan;
}

std::string checkExtraOutputs (const std::vector<ExtraOutput>& extras, const std::vector<PlannedRender>& plan,
                               const std::vector<std::string>& protectedPaths)
{
    for (std::size_t i = 0; i < extras.size(); ++i)
    {
        const auto& e = extras[i];
        const std::string refusal = e.option + " " + e.path + ": refusing to write over ";
        for (const auto& p : protectedPaths)
            if (! p.empty() && samePath (e.path, p))
                return refusal + "an input, " + p;
        // This compares against every planned output, refused renders included.
        for (const auto& r : plan)
            if (samePath (e.path, r.output))
                return refusal + "the output of " + r.name();
        // Only earlier extras are checked, so a clashing pair is reported once, on the later
        // option.
        for (std::size_t j = 0; j < i; ++j)
            if (samePath (e.path, extras[j].path))
                return refusal + "the file of " + extras[j].option;
    }
    return {};
}

} // namespace orlo::render
