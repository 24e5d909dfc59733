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
    return std::to_string (static_cast<long long> (std::llround (rate))) + " Hz";
}

OpenedInput openSource (const PlannedRender& plan, bool salvage)
{
    if (plan.input.empty())
    {
        auto demo = synthesiseDemoLoop();
        OpenedInput r;
        r.source = std::make_unique<MemorySource> (std::vector<std::vector<double>> { std::move (demo.left), std::move (demo.right) },
                                                   DemoLoop::kSampleRate, 24);
        return r;
    }
    return openAudioFile (plan.input, salvage);
}

void keepRemarks (const OpenedInput& opened, const std::string& prefix, FileReport& report)
{
    if (! opened.warning.empty())
        report.warnings.push_back (prefix + opened.warning);
    if (! opened.note.empty())
        report.notes.push_back (prefix + opened.note);
}

// Planar buffers of a fixed number of frames per channel.
struct Planar
{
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

FileReport fail (FileReport report, std::string error)
{
    report.ok = false;
    report.error = std::move (error);
    return report;
}

} // namespace

FileReport renderOne (const PlannedRender& plan, const JobSettings& settings, JobProgress& progress)
{
    FileReport report;
    report.input = plan.name();
    report.output = plan.output;
    progress.set (Phase::running);

    if (! plan.error.empty())
        return fail (report, plan.error);

    std::string error;
    auto opened = openSource (plan, settings.salvage);
    if (opened.source == nullptr)
        return fail (report, opened.error);
    keepRemarks (opened, {}, report);
    auto source = std::move (opened.source);

    std::unique_ptr<SampleSource> key;
    if (! settings.sidechain.empty())
    {
        auto openedKey = openAudioFile (settings.sidechain, settings.salvage);
        if (openedKey.source == nullptr)
            return fail (report, "--sidechain " + settings.sidechain + ": " + openedKey.error);
        keepRemarks (openedKey, "--sidechain " + settings.sidechain + ": ", report);
        key = std::move (openedKey.source);
        if (key->sampleRate() != source->sampleRate())
            return fail (report, "--sidechain " + settings.sidechain + " is at " + rateText (key->sampleRate())
                                               + ", the input at " + rateText (source->sampleRate()));
    }

    const FileFormat format = plan.format != FileFormat::unknown ? plan.format : source->format();
    const auto choice = chooseSampleFormat (format, settings.bits, source->bits(), source->isFloat());
    if (! choice.ok)
        return fail (report, plan.output + ": " + choice.error);

    const int channels = source->channels();
    auto writer = AudioFileWriter::create (plan.output, format, source->sampleRate(), channels, choice.format, error);
    if (writer == nullptr)
        return fail (report, plan.output + ": " + error);

    RenderSetup setup;
    setup.sampleRate = source->sampleRate();
    setup.channels = channels;
    setup.keyChannels = key != nullptr ? key->channels() : 0;
    setup.values = settings.values;
    setup.compensateLatency = ! settings.keepLatency;
    StreamRenderer renderer (setup);

    Planar in (channels, kChunk), out (channels, std::max (kChunk, StreamRenderer::kLatency)), keyBuffer (setup.keyChannels, kChunk);
    const std::int64_t total = source->frames();
    progress.total.store (std::max<std::int64_t> (total, 1), std::memory_order_relaxed);

    for (std::int64_t done = 0; done < total;)
    {
        if (settings.cancel != nullptr && settings.cancel->load (std::memory_order_relaxed))
            return fail (report, "interrupted; nothing written");

        const int n = static_cast<int> (std::min<std::int64_t> (kChunk, total - done));
        if (! source->read (in.get(), n))
            return fail (report, "read error after " + std::to_string (done) + " frames; nothing written");
        if (key != nullptr && ! key->read (keyBuffer.get(), n))
            return fail (report, "--sidechain " + settings.sidechain + ": read error; nothing written");

        const int produced = renderer.process (in.get(), key != nullptr ? keyBuffer.get() : nullptr, n, out.get());
        if (! writer->write (out.get(), produced))
            return fail (report, plan.output + ": write failed; nothing written");

        done += n;
        progress.done.store (done, std::memory_order_relaxed);
    }

    const int tail = renderer.finish (out.get());
    if (! writer->write (out.get(), tail))
        return fail (report, plan.output + ": write failed; nothing written");

    std::string png;
    if (! settings.plot.empty() && ! drawPlotPng (renderer.analysis().trace, setup.sampleRate, channels, settings.title, png))
        return fail (report, "--plot " + settings.plot + ": the picture could not be encoded");

    if (! writer->commit (error))
        return fail (report, plan.output + ": " + error);

    if (! settings.plot.empty())
    {
        if (! writeFileSafely (settings.plot, png, error))
            return fail (report, "--plot " + settings.plot + ": " + error);
        report.plot = settings.plot;
    }

    takeFigures (renderer.analysis(), report);
    report.format = std::string (formatName (format)) + ", " + sampleFormatName (choice.format);
    report.clipped = writer->limitedSamples();
    report.ok = true;
    return report;
}

} // namespace orlo::render
