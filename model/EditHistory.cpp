/*
 * Keeps edits on two stacks: record pushes a step onto the undo side. takeUndoStep and
 * takeRedoStep both go through moveLast, which copies the newest step to the other side before
 * moving it out to the caller.
 */
#include "model/EditHistory.h"

#include <algorithm>
#include <utility>

namespace orlo
{

namespace
{

bool moveLast (std::vector<EditStep>& from, std::vector<EditStep>& to, EditStep& step) noexcept
{
    if (from.empty())
        return false;

    try
    {
        // Copy first: if that fails, neither side has changed.
        to.push_back (from.back());
    }
    catch (...)
    {
        return false;
    }

    step = std::move (from.back());
    from.pop_back();
    return true;
}

} // namespace

void EditHistory::record (EditStep step) noexcept
{
    step.erase (std::remove_if (step.begin(), step.end(),
                                [] (const ParamChange& c) { return c.before == c.after; }),
                step.end());

    if (step.empty())
        return;

    try
    {
        undoSteps.push_back (std::move (step));
    }
    catch (...)
    {
        return; // out of memory: the edit stays applied, just not undoable
    }

    // Cleared only after the push succeeded, so a step that could not be stored also leaves redo
    // intact.
    redoSteps.clear();

    // Each call adds at most one step, so erasing only the oldest keeps the size at 256.
    if (undoSteps.size() > kMaxUndoSteps)
        undoSteps.erase (undoSteps.begin());
}

bool EditHistory::takeUndoStep (EditStep& step) noexcept
{
    return moveLast (undoSteps, redoSteps, step);
}

bool EditHistory::takeRedoStep (EditStep& step) noexcept
{
    return moveLast (redoSteps, undoSteps, step);
}

void EditHistory::clear() noexcept
{
    undoSteps.clear();
    redoSteps.clear();
}

} // namespace orlo
