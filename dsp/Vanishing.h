#pragma once

#include <cmath>

namespace orlo
{

// Zero where |x| < 1e-30 (-600 dB). Such values are silence to any listener, but their products
// underflow, and every underflowing operation costs the processor a slow assist: a decaying tail
// would otherwise run slower than the music before it.
inline constexpr double kVanishingLevel = 1.0e-30;

inline double flushVanishing (double x) noexcept { return std::fabs (x) < kVanishingLevel ? 0.0 : x; }

} // namespace orlo
