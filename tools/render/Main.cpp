#include "tools/render/AudioFiles.h"
#include "tools/render/Batch.h"
#include "tools/render/CommandLine.h"
#include "tools/render/Listings.h"
#include "tools/render/OutputPlan.h"
#include "tools/render/PresetLookup.h"
#include "tools/render/Progress.h"
#include "tools/render/RenderJob.h"
#include "tools/render/Report.h"
#include "tools/render/Settings.h"
#include "tools/render/TempFile.h"

#include "model/PresetFolder.h"
#include "model/StateDocument.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace orlo::render;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 2;
constexpr int kExitInterrupted = 130;

std::atomic<bool> interrupted { false };

extern "C" void onInterrupt (int)
{
    interrupted.store (true);
}

int refuse (const std::string& message)
{
    std::fprintf (stderr, "korvane-render: %s\n", message.c_str());
    return kExitFailed;
}

int terminalColumns()
{
    struct winsize ws {};
    if (::ioctl (STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

int run (const Options& o)
{
    const auto resolved = resolveSettings ({ o.preset, orlo::userpresets::folder(), o.stateFile, o.sets });
    if (! resolved.ok)
        return refuse (resolved.error);
    for (const auto& note : resolved.settings.notes)
        std::fprintf (stderr, "korvane-render: note: %s\n", note.c_str());

    // Everything read is protected from being written over.
    std::vector<std::string> protectedPaths = o.inputs;
    protectedPaths.push_back (o.sidechain);
    protectedPaths.push_back (o.stateFile);

    if (! o.saveState.empty())
    {
        for (const auto& p : protectedPaths)
            if (! p.empty() && samePath (o.saveState, p))
                return refuse ("--save-state " + o.saveState + ": refusing to write over an input");
        std::string error;
        if (! writeFileSafely (o.saveState, orlo::serialiseState (resolved.settings.values, resolved.settings.meta), error))
            return refuse ("--save-state " + o.saveState + ": " + error);
        if (o.settingsOnly())
            return kExitOk;
    }

    if (! o.outDir.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories (o.outDir, ec);
        if (ec || ! std::filesystem::is_directory (o.outDir))
            return refuse ("--out-dir " + o.outDir + ": " + (ec ? ec.message() : std::string ("not a folder")));
    }

    const auto plan = planRenders (o.inputs, o.outFile, o.outDir, protectedPaths);

    if (! o.plot.empty())
    {
        std::vector<std::string> taken = protectedPaths;
        taken.push_back (plan.front().output);
        taken.push_back (o.saveState);
        for (const auto& p : taken)
            if (! p.empty() && samePath (o.plot, p))
                return refuse ("--plot " + o.plot + ": refusing to write over " + p);
    }

    if (! o.sidechain.empty())
    {
        // Checked once here rather than failing every file of the batch alike.
        std::string error;
        if (openAudioFile (o.sidechain, error) == nullptr)
            return refuse ("--sidechain " + o.sidechain + ": " + error);
    }

    if (! o.sidechain.empty() && resolved.settings.values[orlo::P::scExternal] < 0.5)
        std::fprintf (stderr, "korvane-render: note: External Sidechain is Off, so the compressor does not hear %s"
                              " (add --set scExternal=On)\n", o.sidechain.c_str());

    JobSettings job;
    job.values = resolved.settings.values;
    job.keepLatency = o.keepLatency;
    job.bits = o.bits;
    job.matchLoudness = o.matchLoudness;
    job.sidechain = o.sidechain;
    job.plot = o.plot;
    job.cancel = &interrupted;
    const std::string settingsName = resolved.settings.meta.presetName.empty() ? std::string ("default settings") : resolved.settings.meta.presetName;
    job.title = "Korvane: " + plan.front().name() + " (" + settingsName + ")";

    const std::size_t count = plan.size();
    std::unique_ptr<JobProgress[]> progress (new JobProgress[count]);
    std::vector<FileReport> reports (count);
    std::vector<std::string> errors (count);
    std::vector<std::string> names;
    for (const auto& r : plan)
        names.push_back (r.name());

    const auto mode = o.quiet ? ProgressView::Mode::none
                    : ::isatty (STDERR_FILENO) ? ProgressView::Mode::terminal
                                               : ProgressView::Mode::lines;
    ProgressView view (mode, stderr, terminalColumns(), names, progress.get(), &errors);

    const int workers = o.jobs > 0 ? o.jobs : static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    runBatch (
        count, workers,
        [&] (std::size_t i)
        {
            reports[i] = renderOne (plan[i], job, progress[i]);
            errors[i] = reports[i].error;
            // Published after the error text, which the display reads once it sees the phase.
            progress[i].set (reports[i].ok ? Phase::done : Phase::failed);
        },
        [&] { view.update(); },
        std::chrono::milliseconds (mode == ProgressView::Mode::terminal ? 100 : 250));
    view.finish();

    const std::string report = o.json ? jsonReport (reports, resolved.settings.meta.presetName)
                                      : textReport (reports, resolved.settings.meta.presetName);
    std::fputs (report.c_str(), stdout);
    std::fflush (stdout);

    if (interrupted.load())
        return kExitInterrupted;
    for (const auto& r : reports)
        if (! r.ok)
            return kExitFailed;
    return kExitOk;
}

} // namespace

int main (int argc, char** argv)
{
    TempFile::captureUmask();

    std::vector<std::string> args (argv + 1, argv + argc);
    const auto parsed = parseCommandLine (args);
    if (! parsed.ok)
        return refuse (parsed.error + " (see --help)");

    const Options& o = parsed.options;
    if (o.help)
    {
        std::fputs (usageText().c_str(), stdout);
        return kExitOk;
    }
    if (o.listPresets || o.listParams)
    {
        if (o.listPresets)
            std::fputs ((presetListing() + "\n" + userPresetListing (orlo::userpresets::folder())).c_str(), stdout);
        if (o.listParams)
            std::fputs ((o.listPresets ? "\n" + parameterListing() : parameterListing()).c_str(), stdout);
        return kExitOk;
    }

    // Renders in progress notice and remove their temporary files before the exit.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    return run (o);
}
