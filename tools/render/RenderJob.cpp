/*
 * Renders one planned file end to end. renderOne opens the input (a synthesised demo loop when the
 * plan has none) and any sidechain key, then picks the file and sample formats and creates the
 * writer. renderPass then streams the input through a StreamRenderer in chunks of kChunk frames.
 * With loudness matching, a first pass without a writer measures the render and sets the output
 * gain, and the inputs are reopened for a second pass that writes. Any failure returns the report
 * with ok false and the message.
 */
#include "tools/render/RenderJob.h"

#include "tools/render/AudioFiles.h"
#include "tools/render/AudioInput.h"
#include "tools/render/DemoLoop.h"
#include "tools/render/Plot.h"
#include "tools/render/StreamRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orlo::render
{

namespace
{

constexpr int kChunk = 8192;

std::string rateText (double rate)
{
    // The rate is rounded to whole hertz: 44100.4 gives "44100 Hz".
    return std::to_string (static_cast<long long> (std::llround (rate))) + " Hz";
}

OpenedInput openSource (const PlannedRender& plan, bool salvage)
{
    if (plan.input.empty())
    {
        auto demo = synthesiseDemoLoop();
        OpenedInput r;
        // The demo goes into memory as two channels, left and right, at DemoLoop::kSampleRate,
        // described as 24-bit.
        r.source = std::make_unique<MemorySource> (std::vector<std::vector<double>> { std::move (demo.left), std::move (demo.right) },
                                                   DemoLoop::kSampleRate, 24);
        return r;
    }
    return openAudioFile (plan.input, salvage);
}

void keepRemarks (const OpenedInput& opened, const std::string& prefix, FileReport* report)
{
    if (report == nullptr)
        return;
    if (! opened.warning.empty())
        report->inputWarnings.push_back (prefix + opened.warning);
    if (! opened.note.empty())
        report->inputNotes.push_back (prefix + opened.note);
}

// Planar buffers of a fixed number of frames per channel.
struct Planar
{
    // There is always at least one channel buffer, so get() returns a usable array even for zero
    // channels. A job without a key still gets one unused key buffer.
    Planar (int channels, int frames)
        : data (static_cast<std::size_t> (std::max (channels, 1)), std::vector<double> (static_cast<std::size_t> (frames))),
          pointers (data.size())
    {
        for (std::size_t c = 0; c < data.size(); ++c)
            pointers[c] = data[c].data();
    }

    double* const* get() noexcept { return pointers.data(); }

    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;
};

// The report is taken by value and returned with its fields and the remarks gathered so far kept.
FileReport fail (FileReport report, std::string error)
{
    report.ok = false;
    report.error = std::move (error);
    return report;
}

// The files one render reads, opened afresh for each pass.
struct Inputs
{
    std::unique_ptr<SampleSource> source, key;
};

// What reading the files had to say goes into `remarks`, when given: once per render.
std::string openInputs (const PlannedRender& plan, const JobSettings& settings, Inputs& inputs, FileReport* remarks)
{
    auto opened = openSource (plan, settings.salvage);
    if (opened.source == nullptr)
        return opened.error;
    keepRemarks (opened, {}, remarks);
    inputs.source = std::move (opened.source);

    if (! settings.sidechain.empty())
    {
        const std::string prefix = "--sidechain " + settings.sidechain + ": ";
        auto openedKey = openAudioFile (settings.sidechain, settings.salvage);
        if (openedKey.source == nullptr)
            return prefix + openedKey.error;
        keepRemarks (openedKey, prefix, remarks);
        inputs.key = std::move (openedKey.source);
        if (inputs.key->sampleRate() != inputs.source->sampleRate())
            return "--sidechain " + settings.sidechain + " is at " + rateText (inputs.key->sampleRate()) + ", the input at "
                   + rateText (inputs.source->sampleRate());
    }
    return {};
}

// Every frame of the input through the renderer and, when there is one, into the writer.
// Progress counts on from the frames earlier passes did. Returns why it stopped, if it did.
std::string renderPass (Inputs& inputs, StreamRenderer& renderer, AudioFileWriter* writer, const PlannedRender& plan,
                        const JobSettings& settings, JobProgress& progress, std::int64_t progressBefore)
{
    SampleSource& source = *inputs.source;
    const int channels = source.channels();
    const int keyChannels = inputs.key != nullptr ? inputs.key->channels() : 0;
    // out holds the larger of a chunk and StreamRenderer::kLatency frames. The same buffer takes
    // finish's output at the end.
    Planar in (channels, kChunk), out (channels, std::max (kChunk, StreamRenderer::kLatency)), keyBuffer (keyChannels, kChunk);
    // Without a writer (the measuring pass), every write counts as a success.
    auto write = [&] (int n) { return writer == nullptr || writer->write (out.get(), n); };

    const std::int64_t total = source.frames();
    for (std::int64_t done = 0; done < total;)
    {
        // Cancellation is checked once per chunk, so it takes effect within kChunk frames.
        if (settings.cancel != nullptr && settings.cancel->load (std::memory_order_relaxed))
            return "interrupted; nothing written";

        // Chunks are full except the last: 20000 frames read as 8192, 8192 and 3616.
        const int n = static_cast<int> (std::min<std::int64_t> (kChunk, total - done));
        if (! source.read (in.get(), n))
            return "read error after " + std::to_string (done) + " frames; nothing written";
        if (inputs.key != nullptr && ! inputs.key->read (keyBuffer.get(), n))
            return "--sidechain " + settings.sidechain + ": read error; nothing written";

        // produced may differ from n; only produced frames are written.
        const int produced = renderer.process (in.get(), inputs.key != nullptr ? keyBuffer.get() : nullptr, n, out.get());
        if (! write (produced))
            return plan.output + ": write failed; nothing written";

        done += n;
        // Progress stays absolute across passes: the writing pass starts counting from the frames
        // the measuring pass did.
        progress.done.store (progressBefore + done, std::memory_order_relaxed);
    }

    // finish's frames are written after the last chunk.
    if (! write (renderer.finish (out.get())))
        return plan.output + ": write failed; nothing written";
    return {};
}

} // namespace

FileReport renderOne (const PlannedRender& plan, const JobSettings& settings, JobProgress& progress)
{
    FileReport report;
    report.input = plan.name();
    report.output = plan.output;
    // running is set even for a plan refused in advance.
    progress.set (Phase::running);

    if (! plan.error.empty())
        return fail (report, plan.error);

    Inputs inputs;
    if (auto error = openInputs (plan, settings, inputs, &report); ! error.empty())
        return fail (report, error);
    // Each pass reopens the inputs; what the writer and the engine need is the same every time.
    const double rate = inputs.source->sampleRate();
    const int channels = inputs.source->channels();
    const std::int64_t total = inputs.source->frames();

    // An unknown planned format takes the input's own.
    const FileFormat format = plan.format != FileFormat::unknown ? plan.format : inputs.source->format();
    const auto choice = chooseSampleFormat (format, settings.bits, inputs.source->bits(), inputs.source->isFloat());
    if (! choice.ok)
        return fail (report, plan.output + ": " + choice.error);

    std::string error;
    // The writer is created before any pass, so a writer failure stops the job before any
    // rendering.
    auto writer = AudioFileWriter::create (plan.output, format, rate, channels, choice.format, error);
    if (writer == nullptr)
        return fail (report, plan.output + ": " + error);

    RenderSetup setup;
    setup.sampleRate = rate;
    setup.channels = channels;
    setup.keyChannels = inputs.key != nullptr ? inputs.key->channels() : 0;
    setup.values = settings.values;
    setup.compensateLatency = ! settings.keepLatency;
    setup.loudness = settings.loudness;

    // Progress covers both passes, with a minimum of 1 so a zero-frame input still has a nonzero
    // total.
    const int passes = settings.matchLoudness ? 2 : 1;
    progress.total.store (std::max<std::int64_t> (passes * total, 1), std::memory_order_relaxed);

    LoudnessMeter measuredInput;
    if (settings.matchLoudness)
    {
        StreamRenderer measuring (setup);
        if (auto stopped = renderPass (inputs, measuring, nullptr, plan, settings, progress, 0); ! stopped.empty())
            return fail (report, stopped);
        // The gain comes from the first pass's input and output loudness figures and is applied
        // through setup to the second pass.
        report.match = matchLoudness (measuring.analysis().loudness.input().figures(), measuring.analysis().loudness.output().figures());
        setup.outputGain = report.match.gain();
        // The second pass reads the same input: its loudness is the first pass's.
        measuredInput = measuring.takeInputLoudness();
        setup.measuredInput = &measuredInput;
        // The first pass read the inputs to their end. Opening them again with remarks off keeps
        // the remarks from being recorded twice.
        if (auto reopened = openInputs (plan, settings, inputs, nullptr); ! reopened.empty())
            return fail (report, reopened);
    }

    StreamRenderer renderer (setup);
    // progressBefore is 0 for one pass, or total when the measuring pass has already run.
    if (auto stopped = renderPass (inputs, renderer, writer.get(), plan, settings, progress, (passes - 1) * total); ! stopped.empty())
        return fail (report, stopped);

    std::string png;
    // The plot is encoded before commit, so an encoding failure stops the job before the output is
    // committed.
    if (! settings.plot.empty() && ! drawPlotPng (renderer.analysis(), settings.title, png))
        return fail (report, "--plot " + settings.plot + ": the picture could not be encoded");

    if (! writer->commit (error))
        return fail (report, plan.output + ": " + error);

    // The plot is written after commit, so a failure here leaves the audio committed while the
    // report fails.
    if (! settings.plot.empty())
    {
        if (! writeFileSafely (settings.plot, png, error))
            return fail (report, "--plot " + settings.plot + ": " + error);
        report.plot = settings.plot;
    }

    takeFigures (renderer.analysis(), report);
    report.format = std::string (formatName (format)) + ", " + sampleFormatName (choice.format);
    report.floatOutput = choice.format == SampleFormat::float32;
    // The writer's count of limited samples becomes the clipped figure.
    report.clipped = writer->limitedSamples();
    report.ok = true;
    return report;
}

} // namespace orlo::render
