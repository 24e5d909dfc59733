#pragma once

// Which compiled-in instruction set the vector kernels run. Each kernel file takes its functions
// from Highway's dispatch table once, so audio pays no dispatch per sample.

#include "hwy/targets.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlo::targets
{

// The index into a dispatch table of the best instruction set this machine runs.
inline std::size_t best() noexcept
{
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    return hwy::GetChosenTarget().GetIndex();
}

// For tests: the instruction sets compiled in that this machine runs (Highway's target bits).
inline std::vector<std::int64_t> available()
{
    return hwy::SupportedAndGeneratedTargets();
}

// For tests: what `choose` picks while the machine seems to run only `target` (0: everything it
// runs). Highway code elsewhere goes on choosing from everything.
template <typename Choose>
auto chooseFor (std::int64_t target, Choose choose)
{
    hwy::SetSupportedTargetsForTest (target);
    const auto chosen = choose();
    hwy::SetSupportedTargetsForTest (0);
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
    return chosen;
}

} // namespace orlo::targets
