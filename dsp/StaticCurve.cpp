#include "dsp/StaticCurve.h"

#include <algorithm>
#include <cmath>

namespace orlo::curve
{

namespace
{
    // How close to the root an answer must be, in dB: ten times finer than a sample needs.
    constexpr double kAnswerTolerance = 1e-12;

    // Whether the Newton step to xn from x (with residual f and curve point p) is certainly within
    // kAnswerTolerance of the root, so that evaluating the curve there once more would be wasted.
    // Newton's error bound: |xn - root| <= M / (2 m) * |x - root|^2, with M bounding |f''| and m
    // bounding f' from below between x and the root.
    bool stepLandsOnRoot (double x, double xn, double f, const CurvePoint& p, double curvature) noexcept
    {
        const double slopeHere = 1.0 - p.slope;
        if (slopeHere < 0.05)
            return false;
        // The root lies within 2 |xn - x| of x as long as f' stays above half its value here;
        // across that span the reduction must stay clear of its limit, where the slope jumps.
        const double span = 2.0 * std::abs (xn - x);
        if (p.reductionDb + span >= kMaxReductionDb)
            return false;
        const double m = slopeHere - curvature * span;
        if (! (m >= 0.5 * slopeHere))
            return false;
        // curvature * (|f| / m)^2 / (2 m) < tolerance, without dividing.
        return curvature * f * f < 2.0 * kAnswerTolerance * m * m * m;
    }

    double search (double outputDb, double guess, InversionMemory& memory, const StaticCurve& c) noexcept
    {
        // Output level x - GR(x) rises with x (the slope of GR stays below 1), so the root lies
        // between the output level and the output level plus the largest reduction. The upper end
        // is itself the root where the reduction is limited, so a step may land on it.
        double lo = outputDb;
        double hi = outputDb + kMaxReductionDb;
        double x = std::isfinite (guess) ? std::clamp (guess, lo, hi) : lo;
        const double curvature = c.curvatureBound();
        for (int i = 0; i < 60; ++i)
        {
            const CurvePoint p = c.evaluate (x);
            memory.slope = p.slope;
            const double f = x - p.reductionDb - outputDb;
            if (f == 0.0)
                break;
            if (f < 0.0)
                lo = x;
            else
                hi = x;
            if (std::abs (f) < 1e-11)
                break;

            const double xn = x - f / std::max (0.05, 1.0 - p.slope);
            if (xn > lo && xn <= hi)
            {
                if (stepLandsOnRoot (x, xn, f, p, curvature))
                    return xn;
                x = xn;
            }
            else
            {
                x = 0.5 * (lo + hi);
            }
            if (hi - lo < 1e-11)
                break;
        }
        return x;
    }
} // namespace

double invertStaticCurve (double outputDb, double amount, double kneeDb, const Shape& shape) noexcept
{
    InversionMemory cold { outputDb, outputDb, 0.0 };
    return invertStaticCurveFrom (outputDb, cold, StaticCurve (amount, kneeDb, shape));
}

double invertStaticCurveFrom (double outputDb, InversionMemory& memory, const StaticCurve& c) noexcept
{
    double x = outputDb;
    // An output level the curve does not reach came in unreduced.
    if (! c.reducesAt (outputDb))
    {
        memory.slope = 0.0;
    }
    else
    {
        // The tangent at the last answer: a free first Newton step.
        const double guess = memory.inputDb + (outputDb - memory.outputDb) / std::max (0.05, 1.0 - memory.slope);
        x = search (outputDb, guess, memory, c);
    }
    memory.outputDb = outputDb;
    memory.inputDb = x;
    return x;
}

} // namespace orlo::curve
