#include "model/EditHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orlo
{
namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

EditStep stepOn (P p, double before, double after)
{
    return { ParamChange { p, before, after } };
}

// The after-value identifies a step in these tests.
double tag (const EditStep& s)
{
    return s.empty() ? -1.0 : s.front().after;
}

TEST (EditHistory, RecordDropsChangesThatChangeNothing)
{
    EditHistory h;
    h.record ({ { P::knee, 0.5, 0.5 }, { P::tone, 0.1, 0.2 }, { P::air, 0.0, -0.0 } });
    ASSERT_EQ (h.undoSteps.size(), 1u);
    ASSERT_EQ (h.undoSteps[0].size(), 1u);
    EXPECT_EQ (h.undoSteps[0][0].param, P::tone);

    // A NaN never equals itself, so a change to or from NaN is kept.
    h.record ({ { P::knee, kNaN, kNaN } });
    h.record ({ { P::width, kNaN, 0.5 } });
    EXPECT_EQ (h.undoSteps.size(), 3u);
}

TEST (EditHistory, AStepThatChangesNothingKeepsTheRedoSide)
{
    EditHistory h;
    h.record (stepOn (P::knee, 0.5, 0.6));
    EditStep s;
    ASSERT_TRUE (h.takeUndoStep (s));

    h.record ({});
    h.record (stepOn (P::knee, 0.4, 0.4));
    EXPECT_TRUE (h.canRedo());
    EXPECT_FALSE (h.canUndo());

    h.record (stepOn (P::tone, 0.5, 0.7));
    EXPECT_FALSE (h.canRedo());
    EXPECT_TRUE (h.canUndo());
}

TEST (EditHistory, KeepsTheNewest256Steps)
{
    EditHistory h;
    for (int i = 0; i < 300; ++i)
        h.record (stepOn (P::knee, -1.0, i));

    ASSERT_EQ (h.undoSteps.size(), EditHistory::kMaxUndoSteps);
    EXPECT_EQ (EditHistory::kMaxUndoSteps, 256u);
    EXPECT_EQ (tag (h.undoSteps.front()), 44.0);
    EXPECT_EQ (tag (h.undoSteps.back()), 299.0);
}

TEST (EditHistory, UndoAndRedoMoveStepsBetweenTheSides)
{
    EditHistory h;
    EditStep s = stepOn (P::air, 7.0, 7.5);
    EXPECT_FALSE (h.takeUndoStep (s));
    EXPECT_FALSE (h.takeRedoStep (s));
    EXPECT_EQ (tag (s), 7.5); // untouched when there is nothing to take

    h.record (stepOn (P::knee, 0.0, 1.0));
    h.record (stepOn (P::knee, 1.0, 2.0));
    h.record (stepOn (P::knee, 2.0, 3.0));

    ASSERT_TRUE (h.takeUndoStep (s));
    EXPECT_EQ (tag (s), 3.0);
    ASSERT_TRUE (h.takeUndoStep (s));
    EXPECT_EQ (tag (s), 2.0);
    ASSERT_EQ (h.undoSteps.size(), 1u);
    ASSERT_EQ (h.redoSteps.size(), 2u);
    EXPECT_EQ (tag (h.redoSteps.back()), 2.0); // most recently undone last

    // Redo goes back directly, leaving the rest of the redo side in place.
    ASSERT_TRUE (h.takeRedoStep (s));
    EXPECT_EQ (tag (s), 2.0);
    EXPECT_EQ (tag (h.undoSteps.back()), 2.0);
    ASSERT_EQ (h.redoSteps.size(), 1u);
    EXPECT_EQ (tag (h.redoSteps.back()), 3.0);

    // A new edit abandons what was undone.
    h.record (stepOn (P::tone, 0.5, 0.9));
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (h.undoSteps.size(), 3u);

    h.clear();
    EXPECT_FALSE (h.canUndo());
    EXPECT_FALSE (h.canRedo());
}

} // namespace
} // namespace orlo
