/*
 * Sets up and closes the measurement of one render: prepare resets every meter and sizes the plot
 * window from the sample rate, and finish writes out the partly filled windows left after the last
 * frame, then closes the loudness measurement.
 */
#include "tools/render/Analysis.h"

namespace orlo::render
{

void Analysis::prepare (double sampleRate, int channels, LoudnessMeasuring loudnessWhere, LoudnessMeter* measuredInput)
{
    *this = {};
    rate = sampleRate;
    numChannels = channels > 1 ? 2 : 1;
    // At 48000 Hz, 0.01 s gives 480 frames per window; the floor of one frame keeps a very low
    // rate from giving empty windows.
    trace.window = std::max (1, static_cast<int> (std::lround (kTraceSeconds * sampleRate)));
    loudness.prepare (sampleRate, numChannels, loudnessWhere, measuredInput);
}

void Analysis::flushReduction()
{
    trace.reduction1.push_back (static_cast<float> (grWindow[0]));
    trace.reduction2.push_back (static_cast<float> (grWindow[1]));
    grWindow[0] = grWindow[1] = 0.0;
    grFrames = 0;
}

void Analysis::finish()
{
    if (inWindow.frames > 0)
        inWindow.flushInto (trace.inPeak, trace.inRms);
    if (outWindow.frames > 0)
        outWindow.flushInto (trace.outPeak, trace.outRms);
    if (grFrames > 0)
        flushReduction();
    loudness.finish();
}

} // namespace orlo::render
