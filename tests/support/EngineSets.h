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

// Compressing at 5, saturating and widening: every section engaged and heard.
inline ParameterSet allEngaged()
{
    auto set = ParameterSet::defaults();
    set[P::compAmount_L] = 0.5;
    set[P::compAmount_R] = 0.5;
    set[P::saturatorOn] = 1.0;
    set[P::spatializerOn] = 1.0;
    set[P::air] = 0.6;
    set[P::width] = 0.7;
    set[P::monoBass] = 0.4;
    return set;
}

} // namespace orlo::testing
