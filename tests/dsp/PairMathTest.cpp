#include "dsp/PairMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using orlo::pair::Pair;

// Each lane gets its own argument, so a lane mix-up shows as a wrong value.
TEST (PairMath, ExpMatchesTheLibraryToAboutOneUlp)
{
    for (double x = 0.0; x <= 700.0; x += 0.0137)
    {
        const Pair e = orlo::pair::expNonNegative (Pair { x, 0.5 * x });
        EXPECT_NEAR (e[0], std::exp (x), 2.5e-16 * std::exp (x)) << x;
        EXPECT_NEAR (e[1], std::exp (0.5 * x), 2.5e-16 * std::exp (0.5 * x)) << x;
    }
    EXPECT_EQ (orlo::pair::expNonNegative (Pair { 0.0, 0.0 })[0], 1.0);
}

TEST (PairMath, TanhIsOddAndWithinAFewUnitsOfTheLibrary)
{
    // Dense over the curved part, sparse far out where it must be exactly 1.
    for (double x = 1.0e-300; x < 40.0; x = x < 1.0e-3 ? x * 10.0 : x + 0.00173)
    {
        const Pair t = orlo::pair::tanh (Pair { x, -x });
        EXPECT_NEAR (t[0], std::tanh (x), 4.0e-16) << x;
        EXPECT_EQ (t[1], -t[0]) << x;
    }
    for (double x : { 22.0, 23.5, 700.0, 1.0e6, 1.0e300 })
        EXPECT_EQ (orlo::pair::tanh (Pair { x, -x })[1], -1.0) << x;
}

} // namespace
