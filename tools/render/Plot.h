#pragma once

#include "tools/render/Analysis.h"

#include <string>

namespace orlo::render
{

// A PNG of the input and output levels over time with the gain reduction of both
// channels underneath, drawn in software: no display is needed.
bool drawPlotPng (const Trace& trace, double sampleRate, int channels, const std::string& title, std::string& png);

} // namespace orlo::render
