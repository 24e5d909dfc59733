#pragma once

#include "tools/render/Analysis.h"

#include <string>

namespace orlo::render
{

// A PNG of the input and output levels over time, the gain reduction of both channels
// underneath and the short-term loudness of input and output at the bottom, with their
// integrated loudness marked; drawn in software: no display is needed.
bool drawPlotPng (const Analysis& analysis, const std::string& title, std::string& png);

} // namespace orlo::render
