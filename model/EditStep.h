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

// Whatever keeps the undo history receives finished edits through this.
class EditRecorder
{
public:
    virtual ~EditRecorder() = default;
    virtual void record (EditStep step) = 0;
};

} // namespace orlo
