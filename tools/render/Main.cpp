/*
 * Serves as the command-line entry of the renderer. main parses the arguments and answers help and
 * the listings directly. Otherwise it installs a SIGINT and SIGTERM handler that only raises a
 * flag, then calls run. run resolves the settings, and before any render it checks the output
 * folder, the planned outputs, any extra outputs and the sidechain, and writes any saved state. It
 * then renders the files through runBatch, with a progress view on stderr, and prints a text or
 * JSON report on stdout. The exit status is 0 for success, 2 for a refusal or any failed file, and
 * 130 after an interruption.
 */
#include "tools/render/AudioInput.h"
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
#include "tools/render/TerminalText.h"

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
// 130 follows the shell's 128 plus the signal number, with SIGINT being 2.
constexpr int kExitInterrupted = 130;

std::atomic<bool> interrupted { false };

extern "C" void onInterrupt (int)
{
    // The handler only stores the flag; job.cancel points at it, so running renders can see it.
    interrupted.store (true);
}

int refuse (const std::string& message)
{
    // Messages can carry file names, so they pass through terminalSafe before reaching the
    // terminal.
    std::fprintf (stderr, "korvane-render: %s\n", terminalSafe (message).c_str());
    return kExitFailed;
}

void note (const std::string& message)
{
    std::fprintf (stderr, "korvane-render: note: %s\n", terminalSafe (message).c_str());
}

int terminalColumns()
{
    struct winsize ws {};
    // When stderr is not a terminal, or it reports no width, the width falls back to 80 columns.
    if (::ioctl (STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

int run (const Options& o)
{
    const auto resolved = resolveSettings ({ o.preset, orlo::userpresets::folder(), o.stateFile, o.sets });
    if (! resolved.ok)
        return refuse (resolved.error);
    for (const auto& n : resolved.settings.notes)
        note (n);

    // Everything read is protected from being written over.
    std::vector<std::string> protectedPaths = o.inputs;
    protectedPaths.push_back (o.sidechain);
    protectedPaths.push_back (o.stateFile);

    if (! o.outDir.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories (o.outDir, ec);
        // The is_directory test also refuses a path that exists but is not a folder, which
        // create_directories may report without an error code.
        if (ec || ! std::filesystem::is_directory (o.outDir))
            return refuse ("--out-dir " + o.outDir + ": " + (ec ? ec.message() : std::string ("not a folder")));
    }

    // A settings-only run plans no renders.
    const auto plan = o.settingsOnly() ? std::vector<PlannedRender> {} : planRenders (o.inputs, o.outFile, o.outDir, protectedPaths);

    // Every path is checked before anything is written: a clash found later would leave
    // one file written over by another.
    std::vector<ExtraOutput> extras;
    if (! o.saveState.empty())
        extras.push_back ({ "--save-state", o.saveState });
    if (! o.plot.empty())
        extras.push_back ({ "--plot", o.plot });
    if (const auto clash = checkExtraOutputs (extras, plan, protectedPaths); ! clash.empty())
        return refuse (clash);

    if (! o.sidechain.empty())
    {
        // Checked once here rather than failing every file of the batch alike.
        const auto key = openAudioFile (o.sidechain, o.salvage);
        if (key.source == nullptr)
            return refuse ("--sidechain " + o.sidechain + ": " + key.error);
    }

    if (! o.saveState.empty())
    {
        std::string error;
        // The state is written before any render starts; for a settings-only run the program ends
        // here with success.
        if (! writeFileSafely (o.saveState, orlo::serialiseState (resolved.settings.values, resolved.settings.meta), error))
            return refuse ("--save-state " + o.saveState + ": " + error);
        if (o.settingsOnly())
            return kExitOk;
    }

    // Parameter values are numbers, and an on/off value below 0.5 reads as Off.
    if (! o.sidechain.empty() && resolved.settings.values[orlo::P::scExternal] < 0.5)
        note ("External Sidechain is Off, so the compressor does not hear " + o.sidechain + " (add --set scExternal=On)");

    JobSettings job;
    job.values = resolved.settings.values;
    job.keepLatency = o.keepLatency;
    job.salvage = o.salvage;
    job.bits = o.bits;
    job.matchLoudness = o.matchLoudness;
    job.sidechain = o.sidechain;
    job.plot = o.plot;
    job.cancel = &interrupted;
    const std::string settingsName = resolved.settings.meta.presetName.empty() ? std::string ("default settings") : resolved.settings.meta.presetName;
    job.title = "Korvane: " + plan.front().name() + " (" + settingsName + ")";

    const std::size_t count = plan.size();
    // There is one progress slot per planned render; the view reads the same slots through a
    // pointer while the workers write them.
    std::unique_ptr<JobProgress[]> progress (new JobProgress[count]);
    std::vector<FileReport> reports (count);
    std::vector<std::string> errors (count);
    std::vector<std::string> names;
    for (const auto& r : plan)
        names.push_back (terminalSafe (r.name()));

    // Quiet shows nothing, a terminal is redrawn in place, and any other stderr gets plain lines.
    const auto mode = o.quiet ? ProgressView::Mode::none
                    : ::isatty (STDERR_FILENO) ? ProgressView::Mode::terminal
                                               : ProgressView::Mode::lines;
    ProgressView view (mode, stderr, terminalColumns(), names, progress.get(), &errors);

    const auto cores = static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    const int workers = o.jobs > 0 ? o.jobs : cores;
    // A render's two meters take a fraction of its time: a core beside each render is
    // room enough for them. Where the renders running at once leave no such core, the
    // meters run inside the renders and take less processor time in all.
    const auto atOnce = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (workers), count));
    // For example, 8 cores with 3 workers over 10 files gives atOnce 3, and since 8 >= 6 the
    // meters run beside the renders. 8 workers would give atOnce 8, and since 8 < 16 the meters
    // run inside the renders.
    job.loudness = cores >= 2 * atOnce ? LoudnessMeasuring::beside : LoudnessMeasuring::inRender;
    // The view is redrawn every 100 ms on a terminal and every 250 ms otherwise, while the workers
    // render.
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
    // The progress view is closed before the report goes to stdout.
    view.finish();

    const std::string report = o.json ? jsonReport (reports, resolved.settings.meta.presetName)
                                      : textReport (reports, resolved.settings.meta.presetName);
    std::fputs (report.c_str(), stdout);
    std::fflush (stdout);

    // An interruption is reported ahead of any failed file, so the status is 130 even when some
    // renders failed.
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
    // Both listings may be asked for at once; a blank line then separates them.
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
    // The handler is installed only for real runs; help and the listings keep the default signal
    // behaviour.
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    return run (o);
}
