#pragma once

#include "model/Registry.h"
#include "tools/render/Batch.h"
#include "tools/render/CommandLine.h"
#include "tools/render/LoudnessWorker.h"
#include "tools/render/OutputPlan.h"
#include "tools/render/Report.h"

#include <atomic>
#include <string>

namespace orlo::render
{

// What every render of a batch shares.
struct JobSettings
{
    ParameterSet values = ParameterSet::defaults();
    bool keepLatency = false;
    bool salvage = false; // render shortened files as far as they go
    BitDepth bits = BitDepth::followInput;
    bool matchLoudness = false; // render once to measure, then again with the matching gain
    LoudnessMeasuring loudness = LoudnessMeasuring::beside;
    std::string sidechain;
    std::string plot; // for a render of one input only
    std::string title; // heads the plot
    const std::atomic<bool>* cancel = nullptr;
};

// One input from start to finish: read, render (twice when matching loudness, the first
// time only to measure), write beside the target and rename, draw. On any failure nothing is left at the output path and the report says why.
// Moves the progress to running and along; the caller marks it done or failed once it
// has kept the report.
FileReport renderOne (const PlannedRender& plan, const JobSettings& settings, JobProgress& progress);

} // namespace orlo::render
