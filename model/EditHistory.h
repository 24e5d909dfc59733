#pragma once

#include "model/EditStep.h"

#include <cstddef>
#include <vector>

namespace orlo
{

enum class AbSlot : int { A = 0, B = 1 };

// Undo and redo stacks of finished edits. A plain value: whoever owns it guards it
// with its own lock and applies the steps it hands out.
struct EditHistory
{
    static constexpr std::size_t kMaxUndoSteps = 256;

    std::vector<EditStep> undoSteps; // oldest first
    std::vector<EditStep> redoSteps; // most recently undone last

    // Keeps only the changes that change something (NaN always does). A step that
    // changes nothing leaves the history, redo side included, as it was; any other
    // starts a new branch, so the redo side is dropped.
    void record (EditStep step) noexcept;

    // Moves the newest undo step to the redo side and hands it out for applying
    // its before-values. False, with nothing changed, when there is none.
    bool takeUndoStep (EditStep& step) noexcept;

    // Moves the newest redo step back to the undo side, keeping the rest of the
    // redo side, and hands it out for applying its after-values.
    bool takeRedoStep (EditStep& step) noexcept;

    bool canUndo() const noexcept { return ! undoSteps.empty(); }
    bool canRedo() const noexcept { return ! redoSteps.empty(); }

    void clear() noexcept;
};

} // namespace orlo
