#pragma once

#include "model/Registry.h"

#include <vector>

namespace orlo
{

struct ParamChange
{
    P param;
    double before;
    double after;
};

// One undoable edit: at most one change per parameter.
using EditStep = std::vector<ParamChange>;

} // namespace orlo
