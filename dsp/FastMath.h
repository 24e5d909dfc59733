#pragma once

#include <cmath>

namespace orlo::fastmath
{

// The engine's transcendentals through the library's exponential and logarithm, which are
// several times quicker than its expm1, tanh and log10. Every caller scales the result by
// modest factors, so an absolute error of a few 1e-16 is what matters, not a relative one.

// exp(x) - 1 to within about 2e-16 absolute for x <= 0.
inline double expMinusOne (double x) noexcept { return std::exp (x) - 1.0; }

// tanh(x) to within about 3e-16 absolute.
inline double tanh (double x) noexcept
{
    const double a = std::fabs (x);
    // Beyond 22 tanh is 1 to double precision.
    if (a >= 22.0)
        return std::copysign (1.0, x);
    const double t = 1.0 - 2.0 / (std::exp (2.0 * a) + 1.0);
    return std::copysign (t, x);
}

// 20 log10(x) for x > 0.
inline double decibels (double x) noexcept
{
    constexpr double kDbPerNeper = 8.6858896380650365530; // 20 / ln(10)
    return kDbPerNeper * std::log (x);
}

} // namespace orlo::fastmath
