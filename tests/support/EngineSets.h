#pragma once

// Parameter sets that several engine tests start from.

#include "model/Registry.h"

namespace orlo::testing
{

// Defaults with the compressor, the saturator and the spatializer all disengaged: the engine
// then passes its input through, delayed.
inline ParameterSet sectionsOff()
{
    auto set = ParameterSet::defaults();
    set[P::compressorOn] = 0.0;
    set[P::saturatorOn] = 0.0;
    set[P::spatializerOn] = 0.0;
    return set;
}

} // namespace orlo::testing
